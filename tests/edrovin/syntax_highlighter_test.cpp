/*
 * Checks how single lines are split into scoped tokens in several languages, and how a highlighter
 * turns those tokens into styled ranges. The lexer cases run through one parameterised test that
 * compares whole token lists. The highlighter tests share a small theme and read the counters for
 * UI-thread and worker lines to tell a cache hit from fresh work. Results are cached by line text
 * up to a fixed number of lines, and a large batch is highlighted by a pass that leaves the UI
 * thread and needs the event loop to finish.
 */
#include "edrovin/syntax_highlighter.h"
#include "editor_test_support.h"
#include "support/case_names.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;

namespace {

using Id = SyntaxLanguage::Id;

// The scoped pieces of a line as "scope:text".
QStringList scoped(Id id, const QString& line)
{
    // Text without a scope yields no entry: "port: 443" gives two pieces and nothing for the ": "
    // between them.
    QStringList out;
    for (const SyntaxToken& t : SyntaxLanguage(id).lex(line))
        out << t.scope + QLatin1Char(':') + line.mid(t.start, t.length);
    return out;
}

// GoogleTest finds PrintTo by argument-dependent lookup, so a failing case is reported by its name
// instead of its raw bytes.
struct LexCase {
    const char* name;
    Id id;
    QString line;
    QStringList expected;
    friend void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }
};

class SyntaxLanguageLex : public ::testing::TestWithParam<LexCase> { };

TEST_P(SyntaxLanguageLex, ScopesTheLine)
{
    EXPECT_EQ(scoped(GetParam().id, GetParam().line), GetParam().expected);
}

// The first colon of an expected entry separates scope from text, so "punctuation::" is a colon
// token with the scope punctuation. Unscoped text is pinned by its absence: in "base: &b {a: 1}"
// the inner key and the braces give no entry.
INSTANTIATE_TEST_SUITE_P(
    SyntaxLanguageTest, SyntaxLanguageLex,
    ::testing::Values(
        LexCase{"yaml item with a string and a comment", Id::yaml, "  - name: \"HK 01\" # fast",
                {"bullet:-", "attr:name", "string:\"HK 01\"", "comment:# fast"}},
        LexCase{"yaml number", Id::yaml, "port: 443", {"attr:port", "number:443"}},
        // Empty flow collections end the line (they once spun on the closing bracket).
        LexCase{"yaml empty list", Id::yaml, "rules: []", {"attr:rules"}},
        LexCase{"yaml empty map", Id::yaml, "dns: {}", {"attr:dns"}},
        LexCase{"yaml empty list inside a list", Id::yaml, "proxies: [a, []]", {"attr:proxies"}},
        LexCase{"yaml literal", Id::yaml, "udp: true", {"attr:udp", "literal:true"}},
        LexCase{"yaml hash inside an address is no comment", Id::yaml, "url: http://a/#x", {"attr:url"}},
        LexCase{"yaml anchor", Id::yaml, "base: &b {a: 1}", {"attr:base", "variable:&b", "number:1"}},
        LexCase{"yaml document marker", Id::yaml, "---", {"meta:---"}},
        LexCase{"json", Id::json, "{\"k\": [1, -2.5e3, null, \"v\"]}",
                {"punctuation:{", "attr:\"k\"", "punctuation::", "punctuation:[", "number:1", "punctuation:,", "number:-2.5e3",
                 "punctuation:,", "literal:null", "punctuation:,", "string:\"v\"", "punctuation:]", "punctuation:}"}},
        LexCase{"javascript call and comment", Id::javascript, "const body = JSON.parse($response.body); // ok",
                {"keyword:const", "built_in:JSON", "title.function:parse", "built_in:$response", "comment:// ok"}},
        LexCase{"javascript escaped quote and hex number", Id::javascript, "if (x === 'a\\'b') return 0x1f;",
                {"keyword:if", "string:'a\\'b'", "keyword:return", "number:0x1f"}},
        LexCase{"ini section", Id::ini, "[URL Rewrite]", {"section:[URL Rewrite]"}},
        LexCase{"ini key", Id::ini, "hostname = %APPEND% *.example.com", {"attr:hostname"}},
        LexCase{"ini comment", Id::ini, "# comment", {"comment:# comment"}},
        LexCase{"xml", Id::xml, "<key attr=\"v\">text</key> <!-- c -->",
                {"tag:<", "name:key", "attr:attr", "string:\"v\"", "tag:>", "tag:</", "name:key", "tag:>", "comment:<!-- c -->"}},
        LexCase{"plain text", Id::plainText, "anything: 1", {}}),
    kolven::case_tables::CaseName());

// Each style has its own text colour, so a test can tell from the colour alone which entry was
// applied. The theme must stay without a "tag" entry, or the fallback to "selector-tag" is no
// longer exercised.
HighlightTheme theme()
{
    HighlightTheme t;
    t[QStringLiteral("root")] = EditorTextStyle{.color = QColor(Qt::darkGray), .backgroundColor = QColor(Qt::white)};
    t[QStringLiteral("attr")] = EditorTextStyle{.color = QColor(Qt::blue), .weight = QFont::Bold};
    t[QStringLiteral("selector-tag")] = EditorTextStyle{.color = QColor(Qt::red)};
    return t;
}

TEST(SyntaxHighlighterTest, LongAndEmptyLines)
{
    SyntaxHighlighter h(std::nullopt, theme(), SyntaxLanguage(Id::yaml));
    const QString longLine = QStringLiteral("k: ") + QString(5000, QLatin1Char('v'));
    EXPECT_FALSE(h.lineSpan(longLine).has_value());
    // hasLineSpan is true although lineSpan has no value, so the two are not interchangeable: a
    // line of 5003 units counts as done, and the counter shows that no highlighting was spent on
    // it.
    EXPECT_TRUE(h.hasLineSpan(longLine));
    EXPECT_EQ(h.highlightedOnUiThread(), 0);
    EXPECT_EQ(h.buildHighlightedLine(longLine, true, QStringLiteral("Mono"), 13).formats.size(), 1);

    EXPECT_FALSE(h.lineSpan(QString()).has_value());
    const HighlightedLine empty = h.buildHighlightedLine(QString(), true, QStringLiteral("Mono"), 13);
    // An empty line is built as one space, which gives it a character to carry the root style.
    EXPECT_EQ(empty.text, QStringLiteral(" "));
    EXPECT_EQ(empty.formats.front().format.foreground().color(), QColor(Qt::darkGray));
}

TEST(SyntaxHighlighterTest, StylesComeFromTheThemeOverTheRoot)
{
    SyntaxHighlighter h(std::nullopt, theme(), SyntaxLanguage(Id::yaml));
    const HighlightedLine line = h.buildHighlightedLine(QStringLiteral("port: 1"), true, QStringLiteral("Mono"), 13);
    EXPECT_EQ(line.text, QStringLiteral("port: 1"));
    // Stops before formats[1] is read from a shorter list. The count is a minimum because the
    // theme has no "number" style, so the test leaves open whether the 1 gets a range of its own.
    ASSERT_GE(line.formats.size(), 2);
    EXPECT_EQ(line.formats[0].start, 0);
    EXPECT_EQ(line.formats[0].length, 4);
    EXPECT_EQ(line.formats[0].format.foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(line.formats[0].format.fontWeight(), QFont::Bold);
    // The ": " after the key has no scope and takes the root colour.
    EXPECT_EQ(line.formats[1].format.foreground().color(), QColor(Qt::darkGray));

    // "tag" borrows "selector-tag" when the theme has none.
    SyntaxHighlighter xml(std::nullopt, theme(), SyntaxLanguage(Id::xml));
    const HighlightedLine tag = xml.buildHighlightedLine(QStringLiteral("<a>"), true, QStringLiteral("Mono"), 13);
    EXPECT_EQ(tag.formats[0].format.foreground().color(), QColor(Qt::red));
}

// Entries are not evicted one by one: the first new line after the cache is full clears it and is
// then stored alone, which leaves a count of 1. Even "k0: v", read just before, is gone.
TEST(SyntaxHighlighterTest, CacheIsEmptiedWhenFull)
{
    SyntaxHighlighter h(std::nullopt, theme(), SyntaxLanguage(Id::yaml));
    // The number makes each text different; equal lines would share one entry and the cache would
    // not fill.
    for (int i = 0; i < SyntaxHighlighter::kCacheSize; ++i)
        (void)h.lineSpan(QStringLiteral("k%1: v").arg(i));
    EXPECT_EQ(h.cachedLines(), SyntaxHighlighter::kCacheSize);
    const int before = h.highlightedOnUiThread();
    (void)h.lineSpan(QStringLiteral("k0: v"));
    EXPECT_EQ(h.highlightedOnUiThread(), before); // cached
    (void)h.lineSpan(QStringLiteral("one more: v"));
    EXPECT_EQ(h.cachedLines(), 1);
    EXPECT_TRUE(h.hasLineSpan(QStringLiteral("one more: v")));
    EXPECT_FALSE(h.hasLineSpan(QStringLiteral("k0: v")));
}

// The total length of the requested lines decides where the work runs: 1999 units stay on the UI
// thread, 2000 go to a worker.
TEST(SyntaxHighlighterTest, PreHighlightMovesToAWorkerAt2000Units)
{
    // 1999 units in distinct lines on the UI thread.
    SyntaxHighlighter small(std::nullopt, theme(), SyntaxLanguage(Id::yaml));
    std::vector<QString> lines;
    for (int i = 0; i < 19; ++i)
        lines.push_back(QStringLiteral("k%1: ").arg(i, 2, 10, QLatin1Char('0')) + QString(100, QLatin1Char('v')));
    // The 19 lines above have 5 + 100 = 105 units each, 1995 together, so this one adds the last
    // 4.
    lines.push_back(QString(1999 - 19 * 105, QLatin1Char('w')));
    std::vector<std::int64_t> indices(lines.size());
    std::iota(indices.begin(), indices.end(), 0);
    // Captures lines by reference, so the unit appended further down is seen by the second half
    // too.
    auto lineText = [&](std::int64_t i) { return lines[static_cast<std::size_t>(i)]; };
    kolven::runtime::blockOn(small.preHighlightLines(indices, lineText));
    EXPECT_EQ(small.highlightedOnUiThread(), 20);
    EXPECT_EQ(small.highlightedOnWorkers(), 0);

    lines.back() += QLatin1Char('w'); // 2000 units
    // Starts with an empty cache; the used highlighter already holds most of these lines and would
    // have little left to count.
    SyntaxHighlighter large(std::nullopt, theme(), SyntaxLanguage(Id::yaml));
    // Declared before the first pass because the callback stores into it by reference while that
    // pass reads its lines.
    std::shared_ptr<Started<int>> second;
    // A second request made while the first one runs shares it and highlights nothing new.
    auto first = start(large.preHighlightLines(indices, [&](std::int64_t i) {
        if (!second)
            second = start(large.preHighlightLines({0}, [](std::int64_t) { return QStringLiteral("other: 1"); }));
        return lineText(i);
    }));
    ASSERT_TRUE(pumpUntil([&] { return first->done && second && second->done; }));
    EXPECT_EQ(large.highlightedOnWorkers(), 20);
    EXPECT_EQ(large.highlightedOnUiThread(), 0);
    // The overlapping request finishes with the running pass, but its own line is dropped, not
    // queued.
    EXPECT_FALSE(large.hasLineSpan(QStringLiteral("other: 1")));
    EXPECT_TRUE(large.hasLineSpan(lines.front()));
}

TEST(SyntaxHighlighterTest, ResultOfAReplacedHighlighterIsDropped)
{
    auto h = std::make_unique<SyntaxHighlighter>(std::nullopt, theme(), SyntaxLanguage(Id::yaml));
    // One line of 3000 units is enough to exceed the 2000-unit limit. It is declared before the
    // pass because the callback refers to it.
    const QString line(3000, QLatin1Char('x'));
    auto pass = start(h->preHighlightLines({0}, [&](std::int64_t) { return line; }));
    h.reset(); // the text style changed: a new highlighter takes over
    ASSERT_TRUE(pumpUntil([&] { return pass->done; }));
    EXPECT_FALSE(pass->error);
}

} // namespace
