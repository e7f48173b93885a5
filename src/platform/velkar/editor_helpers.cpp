/*
 * Derives editor aids from rope text: fold ranges, bracket partners, indentation guides and a word
 * list. Folds and words take one pass over the rope's chunks, while guides copy a bounded window
 * of lines and walk them with a stack. The coroutines that take a Rope run the plain functions on
 * a worker, and those that take a RopeBridge pass the call on to it. Bracket matching and guides
 * read the bridge and finish on the calling thread. Nothing is kept between calls.
 */
#include "platform/velkar/editor_helpers.h"

#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace kolven::velkar {

namespace {

// Indentation in columns, a tab reaching the next multiple of tabSize; nothing for a blank line.
std::optional<int> indentOf(std::string_view line, int tabSize)
{
    // A tab size of zero or less counts as 1, which keeps the division below defined.
    const int tab = std::max(1, tabSize);
    int columns = 0;
    for (char c : line) {
        // With a tab size of 4, a tab at column 2 moves to 4 and a tab at column 4 moves to 8.
        if (c == ' ')
            ++columns;
        else if (c == '\t')
            columns = (columns / tab + 1) * tab;
        else if (c == '\r')
            continue;
        else
            return columns;
    }
    return std::nullopt;
}

// One header line with the deeper lines below it. level is the number of blocks open around it, 0
// for the outermost, and columns is the indentation of the header, not of the body.
struct IndentBlock {
    std::int64_t startLine;
    std::int64_t lastLine; // last non-blank line inside, inclusive
    int level;
    int columns;
};

// Stack walk over the lines: each line closes the open blocks that are not shallower than it.
template<typename Sink>
void walkIndentBlocks(const std::vector<std::string>& lines, std::int64_t firstIndex, int tabSize, Sink sink)
{
    struct Open {
        std::int64_t line;
        int columns;
    };
    // Columns grow strictly from bottom to top, because a line is pushed only after every entry at
    // its depth or deeper is gone. The top is therefore the innermost open block.
    std::vector<Open> stack;
    std::int64_t prevNonBlank = -1;
    // Runs after the pop, so the stack size is the count of enclosing blocks. A line with nothing
    // deeper below it still has prevNonBlank equal to its own line and gives no block.
    const auto close = [&](const Open& o) {
        if (prevNonBlank > o.line)
            sink(IndentBlock{o.line, prevNonBlank, static_cast<int>(stack.size()), o.columns});
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto indent = indentOf(lines[i], tabSize);
        if (!indent)
            continue;
        const std::int64_t line = firstIndex + static_cast<std::int64_t>(i);
        while (!stack.empty() && stack.back().columns >= *indent) {
            const Open top = stack.back();
            stack.pop_back();
            close(top);
        }
        stack.push_back({line, *indent});
        // Set only after the closing loop, which needs the last non-blank line before this one.
        prevNonBlank = line;
    }
    // The end of the text closes what is still open, innermost first, so the levels stay right.
    while (!stack.empty()) {
        const Open top = stack.back();
        stack.pop_back();
        close(top);
    }
}

bool isOpening(char c) { return c == '{' || c == '[' || c == '('; }
// Maps both ways, and its 0 for other characters also serves as the test for a bracket.
char partnerOf(char c)
{
    switch (c) {
    case '{': return '}';
    case '[': return ']';
    case '(': return ')';
    case '}': return '{';
    case ']': return '[';
    case ')': return '(';
    default: return 0;
    }
}

bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-'; }

} // namespace

std::vector<NativeFoldRange> computeFolds(const Rope& rope, int tabSize)
{
    // One pass over the rope's own chunks: no line is copied. Indentation blocks and bracket
    // pairs are tracked together, and the longest end per start line lands in a flat table
    // (0 means none, since no range ends on line 0).
    const int tab = std::max(1, tabSize);
    std::vector<std::int32_t> ends(rope.lenLines(), 0);
    const auto keep = [&ends](std::int64_t start, std::int64_t end) {
        if (end > start && ends[static_cast<std::size_t>(start)] < end)
            ends[static_cast<std::size_t>(start)] = static_cast<std::int32_t>(end);
    };

    struct OpenIndent {
        std::int64_t line;
        int columns;
    };
    std::vector<OpenIndent> indents;
    std::int64_t prevNonBlank = -1;
    // The closing rule of walkIndentBlocks without levels. It must run before the current line is
    // pushed and before prevNonBlank moves on to it.
    const auto closeIndents = [&](int columns) {
        while (!indents.empty() && indents.back().columns >= columns) {
            if (prevNonBlank > indents.back().line)
                keep(indents.back().line, prevNonBlank);
            indents.pop_back();
        }
    };

    struct OpenBracket {
        char c;
        std::int64_t line;
    };
    std::vector<OpenBracket> open;
    // Open brackets per kind, so a closer with no partner is skipped without a scan.
    std::array<std::int64_t, 3> openOfKind{};
    const auto kindOf = [](char opener) { return opener == '{' ? 0 : opener == '[' ? 1 : 2; };

    // These three live outside the callback because a line, or its indentation, may continue in
    // the next chunk.
    std::int64_t line = 0;
    int columns = 0;
    bool inIndent = true;
    rope.forEachChunk(0, rope.lenChars(), [&](std::string_view piece) {
        for (const char c : piece) {
            if (inIndent) {
                if (c == ' ') {
                    ++columns;
                    continue;
                }
                if (c == '\t') {
                    columns = (columns / tab + 1) * tab;
                    continue;
                }
                if (c == '\r')
                    continue;
                // A newline reached while still in the indentation means a blank line, which
                // leaves the open blocks and prevNonBlank alone. Any other character falls through
                // to the switch, so a bracket that starts a line is counted too.
                if (c != '\n') {
                    // First non-blank character: this line closes the blocks not shallower than it.
                    inIndent = false;
                    closeIndents(columns);
                    indents.push_back({line, columns});
                    prevNonBlank = line;
                }
            }
            switch (c) {
            case '\n':
                ++line;
                columns = 0;
                inIndent = true;
                break;
            case '{':
            case '[':
            case '(':
                open.push_back({c, line});
                ++openOfKind[static_cast<std::size_t>(kindOf(c))];
                break;
            case '}':
            case ']':
            case ')': {
                // Unbalanced closers are skipped rather than unwinding unrelated openers.
                const char want = partnerOf(c);
                if (openOfKind[static_cast<std::size_t>(kindOf(want))] == 0)
                    break;
                // The count above shows that a matching opener is in the stack, so the loop ends
                // before open runs empty. Openers above it are discarded without a range: in "([)"
                // the "[" is dropped and "(" is paired.
                for (;;) {
                    const OpenBracket top = open.back();
                    open.pop_back();
                    --openOfKind[static_cast<std::size_t>(kindOf(top.c))];
                    if (top.c == want) {
                        keep(top.line, line);
                        break;
                    }
                }
                break;
            }
            default:
                break;
            }
        }
    });
    // No column is below this value, so it closes all remaining blocks. Brackets still open here
    // give no range.
    closeIndents(std::numeric_limits<int>::min());

    std::vector<NativeFoldRange> out;
    for (std::size_t start = 0; start < ends.size(); ++start) {
        if (ends[start] != 0)
            out.push_back({static_cast<std::int32_t>(start), ends[start]});
    }
    return out;
}

QCoro::Task<std::vector<NativeFoldRange>> foldsComputeAll(std::shared_ptr<RopeBridge> rope, int tabSize)
{
    return rope->foldsComputeAll(tabSize);
}

QCoro::Task<std::vector<NativeFoldRange>> foldsComputeAll(Rope text, int tabSize)
{
    VelkarLib::requireInitialized();
    // The worker owns its rope through the capture and does not depend on the caller's.
    auto task = runtime::runInWorker([text = std::move(text), tabSize] { return computeFolds(text, tabSize); });
    co_return co_await std::move(task);
}

std::optional<std::uint64_t> foldsFindMatchingBracket(const RopeBridge& bridge, std::uint64_t offset)
{
    VelkarLib::requireInitialized();
    // The bounds check, the slice and the scan all use this one local rope, so they agree on the
    // text.
    const Rope rope = bridge.read();
    if (offset >= rope.lenChars())
        return std::nullopt;
    const std::string at = rope.slice(offset, offset + 1);
    // The slice is one character; more than one byte means it is not ASCII and cannot be a
    // bracket.
    if (at.size() != 1 || partnerOf(at[0]) == 0)
        return std::nullopt;
    const char self = at[0];
    const char partner = partnerOf(self);

    // Collected first so that the search for an opener can take the pieces in reverse. The views
    // refer to the rope's text, so rope must stay alive and unchanged during the scan.
    std::vector<std::string_view> pieces;
    int depth = 0;
    if (isOpening(self)) {
        rope.forEachChunk(offset + 1, rope.lenChars(), [&pieces](std::string_view p) { pieces.push_back(p); });
        std::uint64_t pos = offset + 1;
        for (std::string_view p : pieces) {
            for (char c : p) {
                // The depth is tested before it is lowered. In "(a(b)c)" from offset 0, the "(" at
                // 2 raises it to 1, the ")" at 4 finds 1 and lowers it to 0, and the ")" at 6
                // finds 0 and is returned.
                if (c == self)
                    ++depth;
                else if (c == partner && depth-- == 0)
                    return pos;
                // Offsets count code points, so UTF-8 continuation bytes add nothing: a two-byte
                // character moves pos by one.
                pos += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }
        }
        return std::nullopt;
    }
    rope.forEachChunk(0, offset, [&pieces](std::string_view p) { pieces.push_back(p); });
    std::uint64_t pos = offset; // code points before the current byte, counted down
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        // Here pos drops before the comparison, since it starts just past the character to be
        // read. From the ")" at 3 in "a(b)", "b" brings it to 2 and "(" to 1, the offset returned.
        // In a multi-byte character only the lead byte, met last, lowers it.
        for (auto c = piece->rbegin(); c != piece->rend(); ++c) {
            if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80)
                --pos;
            if (*c == self)
                ++depth;
            else if (*c == partner && depth-- == 0)
                return pos;
        }
    }
    return std::nullopt;
}

std::vector<GuideBlock> guidesComputeViewport(const RopeBridge& bridge, std::uint64_t firstLine, std::uint64_t lastLine,
                                              int tabSize)
{
    VelkarLib::requireInitialized();
    const Rope rope = bridge.read();
    const std::uint64_t count = rope.lenLines();
    if (firstLine >= count || firstLine > lastLine)
        return {};
    lastLine = std::min(lastLine, count - 1);

    // Start above the viewport at a line with no indentation, so enclosing blocks are known.
    std::uint64_t from = firstLine;
    const std::uint64_t floor = firstLine > kGuideContextLines ? firstLine - kGuideContextLines : 0;
    while (from > floor) {
        // Lines are fetched in batches of up to 256, so a nearby unindented line is found without
        // copying the whole context. If none turns up, from ends at floor and levels are counted
        // from there.
        const std::uint64_t blockStart = from > 256 ? std::max(floor, from - 256) : floor;
        const auto above = rope.lines(blockStart, from);
        bool found = false;
        for (std::size_t i = above.size(); i-- > 0;) {
            const auto indent = indentOf(above[i], tabSize);
            if (indent && *indent == 0) {
                from = blockStart + i;
                found = true;
                break;
            }
        }
        if (found)
            break;
        from = blockStart;
    }
    // The extra lines let blocks that leave the viewport find their real end; one that runs past
    // them ends at the last non-blank line read.
    const std::uint64_t to = std::min(count, lastLine + 1 + kGuideContextLines);
    const std::vector<std::string> lines = rope.lines(from, to);

    std::vector<GuideBlock> out;
    // A block whose header opens a bracket takes in the line that closes it, so a guide drawn
    // down to the line above the block's end reaches that closing line.
    const auto closingLineAfter = [&](const IndentBlock& b) -> std::optional<std::int64_t> {
        // Block lines are numbered in the whole text, while lines starts at from, hence the
        // subtraction.
        const std::string& header = lines[static_cast<std::size_t>(b.startLine - static_cast<std::int64_t>(from))];
        const auto last = header.find_last_not_of(" \t\r");
        if (last == std::string::npos || !isOpening(header[last]))
            return std::nullopt;
        // Only the first non-blank line after the block can close it; anything else there leaves
        // the block as it was.
        for (auto i = static_cast<std::size_t>(b.lastLine + 1 - static_cast<std::int64_t>(from)); i < lines.size(); ++i) {
            const auto first = lines[i].find_first_not_of(" \t\r");
            if (first == std::string::npos)
                continue;
            if (lines[i][first] != partnerOf(header[last]))
                return std::nullopt;
            return static_cast<std::int64_t>(from + i);
        }
        return std::nullopt;
    };
    walkIndentBlocks(lines, static_cast<std::int64_t>(from), tabSize, [&](const IndentBlock& b) {
        const std::int64_t end = closingLineAfter(b).value_or(b.lastLine) + 1;
        if (b.startLine <= static_cast<std::int64_t>(lastLine) && end > static_cast<std::int64_t>(firstLine))
            out.push_back({static_cast<std::int32_t>(b.startLine), static_cast<std::int32_t>(end), b.level, b.columns});
    });
    // The walk reports a block when it closes, so inner blocks arrive before the one around them.
    std::sort(out.begin(), out.end(), [](const GuideBlock& a, const GuideBlock& b) {
        return a.startLine != b.startLine ? a.startLine < b.startLine : a.indentLevel < b.indentLevel;
    });
    return out;
}

QStringList extractWords(const Rope& rope)
{
    QStringList out;
    QSet<QString> seen;
    QString current;
    // Ends the current word, keeping it only if it is long enough and new. The set answers the
    // lookup, while the list keeps the order of appearance.
    const auto flush = [&] {
        if (current.size() >= 2 && !seen.contains(current)) {
            seen.insert(current);
            out.append(current);
        }
        current.clear();
    };
    // Chunks end on character boundaries, so each decodes on its own.
    rope.forEachChunk(0, rope.lenChars(), [&](std::string_view piece) {
        const QString text = QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
        for (QChar c : text) {
            // current survives from chunk to chunk, so a word split between two is joined. "9ab-c
            // x" gives only "ab-c": the digit cannot start a word and "x" is too short.
            if (current.isEmpty() ? isWordStart(c) : isWordPart(c))
                current.append(c);
            else
                flush();
        }
    });
    // A word that reaches the end of the text has no character after it to end it.
    flush();
    return out;
}

QCoro::Task<QStringList> wordsExtract(std::shared_ptr<RopeBridge> rope)
{
    return rope->wordsExtract();
}

QCoro::Task<QStringList> wordsExtract(Rope text)
{
    VelkarLib::requireInitialized();
    auto task = runtime::runInWorker([text = std::move(text)] { return extractWords(text); });
    co_return co_await std::move(task);
}

} // namespace kolven::velkar
