/*
 * Covers the reading of one YAML line by YamlLine::parse and the search by mappingScope for the
 * mapping around a caret. A scope holds the path from the top of the document and the sibling keys
 * on both sides of the caret. The helpers turn marked text into the columns mappingScope expects
 * and flatten its path into strings.
 */
#include "features/yaml_document_lines.h"

#include "features_test_support.h"

#include <gtest/gtest.h>

using namespace kolven::features;
using kolven::features::testing::linesOf;

namespace {

// List steps become "[]", so a path compares as plain strings, as in proxies, [], users.
QStringList pathOf(const YamlMappingScope& scope)
{
    QStringList out;
    for (const YamlStep& step : scope.path) {
        if (const auto* key = std::get_if<YamlKeyStep>(&step))
            out << key->key;
        else
            out << "[]";
    }
    return out;
}

// The scope of a caret at the end of the line marked with "|".
std::optional<YamlMappingScope> scopeAt(const char* text)
{
    QStringList lines = QString::fromUtf8(text).split(u'\n');
    int caret = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(u'|')) {
            caret = i;
            lines[i] = lines[i].left(lines[i].indexOf(u'|'));
        }
    }
    // Each text needs a mark, as caret indexes the lines below. ASSERT_GE cannot be used in a
    // function that returns a value.
    EXPECT_GE(caret, 0);
    const auto parsed = YamlLine::parse(lines[caret]);
    const int indent = leadingSpaces(lines[caret]);
    const bool item = parsed && parsed->isItem;
    // For an item the content column is that of the text after the dash: "    - 1" has indent 4
    // and content 6. A line that does not parse counts as no item.
    const int content = item ? parsed->contentIndent : indent;
    return YamlDocumentLines(linesOf(lines)).mappingScope(caret, content, indent, item);
}

} // namespace

TEST(YamlLineTest, ParseAndUnquote)
{
    EXPECT_FALSE(YamlLine::parse(u"   "));
    EXPECT_FALSE(YamlLine::parse(u"  # note"));

    // The dash is at column 2 and three blanks follow it, so the content starts at column 6.
    const auto item = YamlLine::parse(u"  -   name: a");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isItem);
    EXPECT_EQ(item->indent, 2);
    EXPECT_EQ(item->contentIndent, 6);
    EXPECT_EQ(item->key, "name");
    EXPECT_EQ(item->value, "a");

    const auto lone = YamlLine::parse(u"-");
    ASSERT_TRUE(lone);
    EXPECT_TRUE(lone->isItem);
    EXPECT_FALSE(lone->key);

    struct Case {
        const char16_t* line;
        std::optional<QString> key;
        std::optional<QString> value;
    };
    // An empty key means the line parses but holds no "key: value" pair. In "x: '#'" the hash
    // follows a quote, not a blank, so it starts no comment, and "-flag" is no item because no
    // blank follows its dash.
    const Case cases[] = {
        {u"'a key': 1", "a key", "1"},
        {u"\"b  c\":", "b  c", ""},
        {u"mode: rule # the default", "mode", "rule"},
        {u"x: '#'", "x", "#"},
        {u"x: '", "x", "'"},
        {u"http://host:80", std::nullopt, std::nullopt},     // no blank after either colon
        {u"word:word", std::nullopt, std::nullopt},
        {u"-flag: on", "-flag", "on"},
        {u"{a: b}", std::nullopt, std::nullopt},
        {u"url: http://a:1/x", "url", "http://a:1/x"},
        {u"a#b: c", std::nullopt, std::nullopt},
        {u"\tkey: v", std::nullopt, std::nullopt},            // a tab is no indentation
    };
    for (const Case& c : cases) {
        const auto line = YamlLine::parse(QStringView(c.line));
        ASSERT_TRUE(line) << QString::fromUtf16(c.line).toStdString();
        EXPECT_EQ(line->key, c.key) << QString::fromUtf16(c.line).toStdString();
        EXPECT_EQ(line->value, c.value) << QString::fromUtf16(c.line).toStdString();
    }
    EXPECT_EQ(unquoteYaml(u"  # only a comment"), "");
    EXPECT_EQ(unquoteYaml(u"\"quoted # kept\" # dropped"), "\"quoted");
}

TEST(YamlLineScanTest, MappingScopes)
{
    struct Case {
        const char* text;
        std::optional<QStringList> path;
    };
    // An empty path is the top-level mapping, while nullopt means there is no scope, as under
    // "dns: {}", whose value is already complete. The dash of a list may stand in the same column
    // as the key that owns it, as in the first row.
    const Case cases[] = {
        {"proxies:\n- name: a\n  ty|", QStringList{"proxies", "[]"}},
        {"dns:\n  nameserver:\n    - 1|", QStringList{"dns", "nameserver", "[]"}},
        {"dns: {}\n  en|", std::nullopt},
        {"dns:\n\n  # a note\n# x\n  enable: true\n\n  li|", QStringList{"dns"}},
        {"- x|", QStringList{"[]"}},
        {"proxy-groups:\n  - name: g\n    proxies:\n      - a\n      - b|", QStringList{"proxy-groups", "[]", "proxies", "[]"}},
        {"listeners:\n  - name: l\n    users:\n      - username: u\n        pa|",
         QStringList{"listeners", "[]", "users", "[]"}},
        {"tun:\n  enable: true\n  st|", QStringList{"tun"}},
        {"mo|", QStringList{}},
        {"rules:\n  - a\n  - b|", QStringList{"rules", "[]"}},
        {"rules:\n  - a\n x: 1\n  - b|", std::nullopt},  // the owner line has a value
    };
    for (const Case& c : cases) {
        const auto scope = scopeAt(c.text);
        // Presence is compared first, so both optionals are filled when they are dereferenced
        // below.
        ASSERT_EQ(bool(scope), bool(c.path)) << c.text;
        if (scope)
            EXPECT_EQ(pathOf(*scope), *c.path) << c.text;
    }
}

TEST(YamlLineScanTest, SiblingsAboveAndBelowTheCaret)
{
    // Of the two "server" lines the one nearer the caret wins. "deep" is indented further and is
    // skipped, and the comment does not stop the scan.
    const auto scope = scopeAt("proxies:\n- name: a\n  ty|\n  server: s\n  server: t\n    deep: x\n  # c\n"
                               "  port: 1\n- name: b\n  cipher: c");
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->siblings.value("name"), "a");
    EXPECT_EQ(scope->siblings.value("server"), "s");
    EXPECT_EQ(scope->siblings.value("port"), "1");
    EXPECT_FALSE(scope->siblings.contains("deep"));
    EXPECT_FALSE(scope->siblings.contains("cipher"));  // the next item ends the scan below

    const auto top = scopeAt("mixed-port: 1\ndns:\n  enable: true\nmo|\nrules:\n  - x\nmode: rule");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->siblings.value("mixed-port"), "1");
    // These keys have no value on their own line, so contains is asked; value would return an
    // empty text for a missing key too.
    EXPECT_TRUE(top->siblings.contains("dns"));
    EXPECT_TRUE(top->siblings.contains("rules"));
    EXPECT_FALSE(top->siblings.contains("enable"));
}

TEST(YamlLineScanTest, NestedListOwnersAreFollowedToTheTop)
{
    // Each "- k:" line owns the list one column deeper, 2000 levels.
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QString(i, u' ') + QStringLiteral("- k:");
    lines << QString(2000, u' ') + QStringLiteral("- x");
    const auto scope = YamlDocumentLines(linesOf(lines)).mappingScope(2000, 2002, 2000, true);
    ASSERT_TRUE(scope);
    // Each of the 2000 owner lines adds a list step and the key "k", and the caret's own item adds
    // one more: 2 * 2000 + 1.
    EXPECT_EQ(scope->path.size(), 4001u);
    EXPECT_EQ(pathOf(*scope).mid(0, 3), (QStringList{"[]", "k", "[]"}));
}
