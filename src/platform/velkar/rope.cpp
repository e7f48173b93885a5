#include "platform/velkar/rope.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kolven::velkar {

namespace {

constexpr std::size_t kMaxLeaf = 512;
constexpr std::size_t kMinLeaf = 128;
constexpr std::size_t kBuildLeaf = 480;
constexpr std::size_t kMaxKids = 32;
constexpr std::size_t kMinKids = 8;

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Continuation bytes (10xxxxxx) among eight bytes, one high bit each.
std::uint64_t continuationMask(std::uint64_t w) { return w & ~(w << 1) & 0x8080808080808080ULL; }

std::size_t countChars(std::string_view s)
{
    std::size_t n = s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        n -= static_cast<std::size_t>(__builtin_popcountll(continuationMask(w)));
    }
    for (; i < s.size(); ++i)
        n -= isContinuation(s[i]);
    return n;
}

std::size_t countNewlines(std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// "\n" bytes among eight bytes, one high bit each (exact: no borrow between bytes).
std::uint64_t newlineMask(std::uint64_t w)
{
    const std::uint64_t x = w ^ 0x0A0A0A0A0A0A0A0AULL;
    return ~(((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x | 0x7F7F7F7F7F7F7F7FULL);
}

// Code points of s up to and including its target-th line break (target >= 1), in one pass;
// nullopt when s has fewer breaks.
std::optional<std::size_t> charsThroughNewline(std::string_view s, std::size_t target)
{
    std::size_t chars = 0;
    std::size_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        const std::size_t breaks = static_cast<std::size_t>(__builtin_popcountll(newlineMask(w)));
        if (seen + breaks >= target)
            break;
        seen += breaks;
        chars += 8 - static_cast<std::size_t>(__builtin_popcountll(continuationMask(w)));
    }
    for (; i < s.size(); ++i) {
        chars += !isContinuation(s[i]);
        if (s[i] == '\n' && ++seen == target)
            return chars;
    }
    return std::nullopt;
}

// Byte position of code point c in s (s.size() when c is at or past the end). passed(word) sees
// each whole eight-byte word before it, passedByte(byte) each byte after the last such word.
template <class Word, class Byte>
std::size_t byteOfCharSeeing(std::string_view s, std::size_t c, Word passed, Byte passedByte)
{
    std::size_t n = 0;
    std::size_t i = 0;
    // Whole words whose character starts all lie before c are skipped at once.
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        const std::size_t starts = 8 - static_cast<std::size_t>(__builtin_popcountll(continuationMask(w)));
        if (n + starts > c)
            break;
        n += starts;
        passed(w);
    }
    for (; i < s.size(); ++i) {
        if (!isContinuation(s[i])) {
            if (n == c)
                return i;
            ++n;
        }
        passedByte(s[i]);
    }
    return s.size();
}

std::size_t byteOfChar(std::string_view s, std::size_t c)
{
    return byteOfCharSeeing(s, c, [](std::uint64_t) {}, [](char) {});
}

// Line breaks before code point c of s, in the same one pass.
std::size_t newlinesBeforeChar(std::string_view s, std::size_t c)
{
    std::size_t lines = 0;
    byteOfCharSeeing(
        s, c, [&](std::uint64_t w) { lines += static_cast<std::size_t>(__builtin_popcountll(newlineMask(w))); },
        [&](char b) { lines += b == '\n'; });
    return lines;
}

// Cut position near want that does not split a character.
std::size_t charBoundaryBefore(std::string_view s, std::size_t want)
{
    std::size_t at = std::min(want, s.size());
    while (at > 0 && at < s.size() && isContinuation(s[at]))
        --at;
    return at;
}

} // namespace

struct Rope::Node {
    static_assert(kMaxLeaf * 4 < UINT32_MAX);
    std::size_t bytes = 0;
    std::size_t chars = 0;
    std::size_t newlines = 0;
    bool leaf = true;
    std::string text;
    std::vector<std::shared_ptr<Node>> kids;
    // The kids' counts, kept beside the pointers so a descent reads one array per level.
    // 32 bytes, two to a cache line: a descent's scan of one level reads as few lines as it can.
    struct Counts {
        std::size_t chars;
        std::size_t newlines;
        // The kid's own kidCounts, or a leaf kid's bytes, so a descent skips loading the kid.
        const void* down;
        std::uint32_t size; // entries of kidCounts, or bytes of the leaf's text
        bool leaf;
    };
    std::vector<Counts> kidCounts;

    void recount()
    {
        if (leaf) {
            bytes = text.size();
            chars = countChars(text);
            newlines = countNewlines(text);
            return;
        }
        bytes = chars = newlines = 0;
        kidCounts.clear();
        for (const auto& k : kids) {
            bytes += k->bytes;
            chars += k->chars;
            newlines += k->newlines;
            kidCounts.push_back(countsOf(*k));
        }
    }
    static Counts countsOf(const Node& k)
    {
        if (k.leaf)
            return {k.chars, k.newlines, k.text.data(), static_cast<std::uint32_t>(k.text.size()), true};
        return {k.chars, k.newlines, k.kidCounts.data(), static_cast<std::uint32_t>(k.kidCounts.size()), false};
    }
    [[nodiscard]] bool underfull() const { return leaf ? text.size() < kMinLeaf : kids.size() < kMinKids; }
};

namespace {

using Node = Rope::Node;
using NodePtr = std::shared_ptr<Node>;

// Copy-on-write: a node shared with a snapshot is copied before it is edited.
Node& mut(NodePtr& p)
{
    if (p.use_count() > 1)
        p = std::make_shared<Node>(*p);
    return *p;
}

NodePtr makeLeaf(std::string text)
{
    auto n = std::make_shared<Node>();
    n->text = std::move(text);
    n->recount();
    return n;
}

NodePtr makeInner(std::vector<NodePtr> kids)
{
    auto n = std::make_shared<Node>();
    n->leaf = false;
    n->kids = std::move(kids);
    n->recount();
    return n;
}

// Splits text into leaves of at most `piece` bytes, never inside a character.
std::vector<NodePtr> leavesOf(std::string_view text, std::size_t piece)
{
    std::vector<NodePtr> out;
    std::size_t pos = 0;
    do {
        std::size_t end = pos + piece >= text.size() ? text.size() : charBoundaryBefore(text, pos + piece);
        if (end <= pos)
            end = std::min(text.size(), pos + piece); // cannot happen with valid UTF-8
        out.push_back(makeLeaf(std::string(text.substr(pos, end - pos))));
        pos = end;
    } while (pos < text.size());
    return out;
}

// Groups same-height nodes into parents of at most kMaxKids, spreading them evenly.
std::vector<NodePtr> groupUp(std::vector<NodePtr> nodes)
{
    std::vector<NodePtr> out;
    const std::size_t groups = (nodes.size() + kMaxKids - 1) / kMaxKids;
    std::size_t pos = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t take = (nodes.size() - pos) / (groups - g);
        std::vector<NodePtr> kids(nodes.begin() + static_cast<std::ptrdiff_t>(pos),
                                  nodes.begin() + static_cast<std::ptrdiff_t>(pos + take));
        pos += take;
        out.push_back(makeInner(std::move(kids)));
    }
    return out;
}

NodePtr buildTree(std::vector<NodePtr> level)
{
    while (level.size() > 1)
        level = groupUp(std::move(level));
    return level.front();
}

// Inserts into node; returns the siblings that overflowed out of it, to follow it.
std::vector<NodePtr> insertInto(NodePtr& node, std::size_t c, std::string_view text)
{
    Node& n = mut(node);
    if (n.leaf) {
        n.text.insert(byteOfChar(n.text, c), text);
        if (n.text.size() <= kMaxLeaf) {
            n.bytes = n.text.size();
            n.chars += countChars(text);
            n.newlines += countNewlines(text);
            return {};
        }
        const std::size_t pieces = (n.text.size() + kBuildLeaf - 1) / kBuildLeaf;
        auto leaves = leavesOf(n.text, (n.text.size() + pieces - 1) / pieces);
        node = leaves.front();
        return {leaves.begin() + 1, leaves.end()};
    }
    std::size_t i = 0;
    for (; i + 1 < n.kids.size(); ++i) {
        if (c <= n.kidCounts[i].chars)
            break;
        c -= n.kidCounts[i].chars;
    }
    auto extra = insertInto(n.kids[i], c, text);
    if (extra.empty()) {
        const std::size_t chars = countChars(text);
        const std::size_t newlines = countNewlines(text);
        n.bytes += text.size();
        n.chars += chars;
        n.newlines += newlines;
        // The kid may have been copied on write or its counts moved.
        n.kidCounts[i] = Node::countsOf(*n.kids[i]);
        return {};
    }
    n.kids.insert(n.kids.begin() + static_cast<std::ptrdiff_t>(i) + 1, extra.begin(), extra.end());
    if (n.kids.size() <= kMaxKids) {
        n.recount();
        return {};
    }
    auto parts = groupUp(std::move(n.kids));
    node = parts.front();
    return {parts.begin() + 1, parts.end()};
}

// Joins two neighbours of one height; gives one node, or two when the join is too big.
std::vector<NodePtr> joinNodes(const NodePtr& a, const NodePtr& b)
{
    if (a->leaf) {
        std::string text = a->text + b->text;
        if (text.size() <= kMaxLeaf)
            return {makeLeaf(std::move(text))};
        const std::size_t cut = charBoundaryBefore(text, text.size() / 2);
        return {makeLeaf(text.substr(0, cut)), makeLeaf(text.substr(cut))};
    }
    std::vector<NodePtr> kids = a->kids;
    kids.insert(kids.end(), b->kids.begin(), b->kids.end());
    if (kids.size() <= kMaxKids)
        return {makeInner(std::move(kids))};
    const auto half = static_cast<std::ptrdiff_t>(kids.size() / 2);
    return {makeInner({kids.begin(), kids.begin() + half}), makeInner({kids.begin() + half, kids.end()})};
}

void rebalanceKids(Node& n)
{
    for (std::size_t i = 0; i < n.kids.size() && n.kids.size() > 1;) {
        if (!n.kids[i]->underfull()) {
            ++i;
            continue;
        }
        const std::size_t left = i + 1 < n.kids.size() ? i : i - 1;
        auto joined = joinNodes(n.kids[left], n.kids[left + 1]);
        const bool merged = joined.size() == 1;
        n.kids.erase(n.kids.begin() + static_cast<std::ptrdiff_t>(left), n.kids.begin() + static_cast<std::ptrdiff_t>(left) + 2);
        n.kids.insert(n.kids.begin() + static_cast<std::ptrdiff_t>(left), joined.begin(), joined.end());
        // A split join leaves both halves at least half full; move on past them.
        i = merged ? left : left + 2;
    }
}

void removeFrom(NodePtr& node, std::size_t s, std::size_t e)
{
    Node& n = mut(node);
    if (n.leaf) {
        const std::size_t bs = byteOfChar(n.text, s);
        const std::size_t be = bs + byteOfChar(std::string_view(n.text).substr(bs), e - s);
        n.text.erase(bs, be - bs);
        n.recount();
        return;
    }
    std::size_t acc = 0;
    for (std::size_t i = 0; i < n.kids.size();) {
        const std::size_t len = n.kids[i]->chars;
        const std::size_t ks = acc;
        const std::size_t ke = acc + len;
        acc = ke;
        if (ke <= s || ks >= e) {
            ++i;
            continue;
        }
        if (s <= ks && ke <= e) {
            n.kids.erase(n.kids.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        removeFrom(n.kids[i], std::max(s, ks) - ks, std::min(e, ke) - ks);
        ++i;
    }
    rebalanceKids(n);
    n.recount();
}

// Walks the count arrays down to one leaf: at each level, `past` is asked about each kid but
// the last and returns true to step over it (taking its counts into account), false to enter it.
template <class Past>
std::string_view leafAlong(const Node& root, Past past)
{
    if (root.leaf)
        return root.text;
    const Node::Counts* counts = root.kidCounts.data();
    std::size_t size = root.kidCounts.size();
    for (;;) {
        std::size_t i = 0;
        while (i + 1 < size && past(counts[i]))
            ++i;
        if (counts[i].leaf)
            return {static_cast<const char*>(counts[i].down), counts[i].size};
        size = counts[i].size;
        counts = static_cast<const Node::Counts*>(counts[i].down);
    }
}

void chunksOf(const Node& n, std::size_t s, std::size_t e, const std::function<void(std::string_view)>& fn)
{
    if (n.leaf) {
        std::string_view t = n.text;
        if (s == 0 && e >= n.chars) {
            if (!t.empty())
                fn(t);
            return;
        }
        const std::size_t bs = byteOfChar(t, s);
        const std::size_t be = bs + byteOfChar(t.substr(bs), e - s);
        if (be > bs)
            fn(t.substr(bs, be - bs));
        return;
    }
    std::size_t acc = 0;
    for (const auto& k : n.kids) {
        const std::size_t ks = acc;
        const std::size_t ke = acc + k->chars;
        acc = ke;
        if (ke <= s)
            continue;
        if (ks >= e)
            break;
        chunksOf(*k, std::max(s, ks) - ks, std::min(e, ke) - ks, fn);
    }
}

} // namespace

Rope::Rope() : m_root(makeLeaf({})) { }

Rope::Rope(std::string_view utf8)
{
    if (utf8.empty()) {
        m_root = makeLeaf({});
        return;
    }
    m_root = buildTree(leavesOf(utf8, kBuildLeaf));
}

std::size_t Rope::lenBytes() const { return m_root->bytes; }
std::size_t Rope::lenChars() const { return m_root->chars; }
std::size_t Rope::lenLines() const { return m_root->newlines + 1; }

std::size_t Rope::charToLine(std::size_t offset) const
{
    std::size_t c = std::min(offset, m_root->chars);
    std::size_t lines = 0;
    const std::string_view leaf = leafAlong(*m_root, [&](const Node::Counts& k) {
        if (c < k.chars)
            return false;
        c -= k.chars;
        lines += k.newlines;
        return true;
    });
    return lines + newlinesBeforeChar(leaf, c);
}

std::size_t Rope::lineToChar(std::size_t line) const
{
    if (line == 0)
        return 0;
    if (line > m_root->newlines)
        line = m_root->newlines;
    if (line == 0)
        return 0;
    std::size_t target = line; // position just after the target-th line break
    std::size_t chars = 0;
    const std::string_view leaf = leafAlong(*m_root, [&](const Node::Counts& k) {
        if (target <= k.newlines)
            return false;
        target -= k.newlines;
        chars += k.chars;
        return true;
    });
    if (const auto through = charsThroughNewline(leaf, target))
        return chars + *through;
    return chars + countChars(leaf); // counts disagree: cannot happen
}

std::string Rope::line(std::size_t line) const
{
    const std::size_t start = lineToChar(line);
    const std::size_t end = line + 1 < lenLines() ? lineToChar(line + 1) - 1 : lenChars();
    return slice(start, end);
}

std::string Rope::slice(std::size_t start, std::size_t end) const
{
    std::string out;
    forEachChunk(start, end, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

std::vector<std::string> Rope::lines(std::size_t startLine, std::size_t endLine) const
{
    std::vector<std::string> out;
    endLine = std::min(endLine, lenLines());
    if (startLine >= endLine)
        return out;
    const std::size_t start = lineToChar(startLine);
    const std::size_t end = endLine < lenLines() ? lineToChar(endLine) - 1 : lenChars();
    const std::string block = slice(start, end);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t nl = block.find('\n', pos);
        if (nl == std::string::npos) {
            out.push_back(block.substr(pos));
            break;
        }
        out.push_back(block.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

std::string Rope::text() const
{
    std::string out;
    out.reserve(m_root->bytes);
    forEachChunk(0, m_root->chars, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

void Rope::forEachChunk(std::size_t start, std::size_t end, const std::function<void(std::string_view)>& fn) const
{
    end = std::min(end, m_root->chars);
    if (start >= end)
        return;
    chunksOf(*m_root, start, end, fn);
}

bool Rope::sameText(const Rope& other, std::size_t spliceStart, std::size_t spliceLength, std::string_view spliceText) const
{
    spliceStart = std::min(spliceStart, lenChars());
    spliceLength = std::min(spliceLength, lenChars() - spliceStart);
    if (spliceLength == 0 && spliceText.empty() && m_root == other.m_root)
        return true;
    std::vector<std::string_view> mine;
    const auto collect = [&mine](std::string_view piece) { mine.push_back(piece); };
    forEachChunk(0, spliceStart, collect);
    if (!spliceText.empty())
        mine.push_back(spliceText);
    forEachChunk(spliceStart + spliceLength, lenChars(), collect);
    std::size_t total = 0;
    for (auto piece : mine)
        total += piece.size();
    if (total != other.lenBytes())
        return false;

    std::size_t index = 0;
    std::size_t at = 0;
    bool equal = true;
    other.forEachChunk(0, other.lenChars(), [&](std::string_view theirs) {
        while (equal && !theirs.empty()) {
            const std::string_view cur = mine[index].substr(at);
            const std::size_t n = std::min(cur.size(), theirs.size());
            if (std::memcmp(cur.data(), theirs.data(), n) != 0) {
                equal = false;
                return;
            }
            theirs.remove_prefix(n);
            at += n;
            if (at == mine[index].size()) {
                ++index;
                at = 0;
            }
        }
    });
    return equal;
}

void Rope::insert(std::size_t offset, std::string_view utf8)
{
    if (utf8.empty())
        return;
    offset = std::min(offset, lenChars());
    auto extra = insertInto(m_root, offset, utf8);
    if (extra.empty())
        return;
    extra.insert(extra.begin(), m_root);
    m_root = buildTree(std::move(extra));
}

void Rope::remove(std::size_t start, std::size_t end)
{
    end = std::min(end, lenChars());
    if (start >= end)
        return;
    removeFrom(m_root, start, end);
    while (!m_root->leaf && m_root->kids.size() == 1)
        m_root = m_root->kids.front();
    if (!m_root->leaf && m_root->kids.empty())
        m_root = makeLeaf({});
}

int Rope::depth() const
{
    int d = 1;
    for (const Node* n = m_root.get(); !n->leaf; n = n->kids.front().get())
        ++d;
    return d;
}

bool isValidUtf8(std::string_view bytes, std::size_t* badOffset)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs go eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        }
        bool ok = len != 0 && i + len <= n && s[i + 1] >= lo && s[i + 1] <= hi;
        for (std::size_t k = 2; ok && k < len; ++k)
            ok = (s[i + k] & 0xC0) == 0x80;
        if (!ok) {
            if (badOffset)
                *badOffset = i;
            return false;
        }
        i += len;
    }
    return true;
}

std::string normalizeCrlf(std::string bytes)
{
    std::size_t r = bytes.find("\r\n");
    if (r == std::string::npos)
        return bytes;
    // Runs between two breaks move down whole; only the "\r" of each "\r\n" is dropped.
    char* d = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t w = r;
    while (r < n) {
        ++r; // past the dropped "\r", at its "\n"
        std::size_t next = r + 1;
        while (next < n) {
            const void* cr = std::memchr(d + next, '\r', n - next);
            if (!cr) {
                next = n;
                break;
            }
            next = static_cast<std::size_t>(static_cast<const char*>(cr) - d);
            if (next + 1 < n && d[next + 1] == '\n')
                break;
            ++next;
        }
        next = std::min(next, n);
        std::memmove(d + w, d + r, next - r);
        w += next - r;
        r = next;
    }
    bytes.resize(w);
    return bytes;
}

} // namespace kolven::velkar
