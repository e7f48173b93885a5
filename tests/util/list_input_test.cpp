/*
 * Checks the parsers that turn typed or pasted text into values: plain lists, key and value pairs,
 * and URLs. Each parser returns the accepted values together with issues that carry the line
 * number, the raw piece and the kind of problem, so one bad piece does not cost the rest of the
 * input.
 */
#include "util/list_input.h"
#include "util/string_extension.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::util;

namespace {

// Drops the issues, so the table below compares accepted values only.
QStringList valuesOf(const QString& text)
{
    return parseListInput(text).values;
}

} // namespace

namespace {

struct ListLine {
    const char* name;
    QString text;
    QStringList expected;
    friend void PrintTo(const ListLine& c, std::ostream* os) { *os << c.name; }
};

class ListInputLines : public ::testing::TestWithParam<ListLine> { };

} // namespace

TEST_P(ListInputLines, SplitsIntoValues)
{
    EXPECT_EQ(valuesOf(GetParam().text), GetParam().expected);
}

// Commas normally split, but a line that begins with a rule type such as DOMAIN-SUFFIX stays
// whole, in either letter case. Splitting comes before unquoting, so "a, b" in double quotes
// yields two pieces that each keep their unpaired quote. Dashes, paired quotes, carriage returns
// and empty pieces between commas disappear.
INSTANTIATE_TEST_SUITE_P(
    ListInputTest, ListInputLines,
    ::testing::Values(ListLine{"dash and full-width comma", "- a, b\uFF0Cc", {"a", "b", "c"}},
                      ListLine{"repeated value kept once", "a,a", {"a"}},
                      ListLine{"rule line kept whole", "DOMAIN-SUFFIX,lan,DIRECT", {"DOMAIN-SUFFIX,lan,DIRECT"}},
                      ListLine{"lower-case rule kept whole", "domain-suffix,x", {"domain-suffix,x"}},
                      ListLine{"quoted rule unquoted", "'IP-CIDR,10.0.0.0/8,DIRECT'", {"IP-CIDR,10.0.0.0/8,DIRECT"}},
                      ListLine{"plain words split", "foo,bar", {"foo", "bar"}},
                      ListLine{"comma inside double quotes splits", "\"a, b\"", {"\"a", "b\""}},
                      ListLine{"dashes quotes and blank lines", "- 'x',\r\n- \"y\"\n\n,z,", {"x", "y", "z"}}),
    kolven::case_tables::CaseName());

TEST(ListInputTest, ListIssues)
{
    // The limit is 3 characters: "abcd" is too long, while "ba!" fits and is then refused by the
    // validator. Lines are counted from 1, and "ok" survives on the same line as a refused piece.
    const auto parsed = parseListInput("ab\nabcd, ok\nba!", 3, [](const QString& v) { return !v.contains('!'); });
    EXPECT_EQ(parsed.values, (QStringList{"ab", "ok"}));
    ASSERT_EQ(parsed.issues.size(), 2);
    EXPECT_EQ(parsed.issues[0], (InputIssue{2, "abcd", InputIssueKind::valueTooLong}));
    EXPECT_EQ(parsed.issues[1], (InputIssue{3, "ba!", InputIssueKind::invalidValue}));
    EXPECT_EQ(parsed.issues[0].toString(), QStringLiteral("InputIssue(line: 2, raw: abcd, kind: InputIssueKind.valueTooLong)"));
    EXPECT_EQ(parsed.count, 0);
}

namespace {

struct MapLine {
    const char* name;
    const char* line;
    friend void PrintTo(const MapLine& c, std::ostream* os) { *os << c.name; }
};

class MapInputForms : public ::testing::TestWithParam<MapLine> { };

} // namespace

TEST_P(MapInputForms, ReadsOneKeyAndValue)
{
    // The two limits of 10 leave room for both "key" and "value", so only the separator and the
    // quoting decide the result.
    const auto parsed = parseMapInput(QString::fromUtf8(GetParam().line), false, 10, 10);
    ASSERT_EQ(parsed.values.size(), 1);
    EXPECT_EQ(parsed.values[0], (MapInputEntry{"key", "value"}));
    EXPECT_TRUE(parsed.issues.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ListInputTest, MapInputForms,
                         ::testing::Values(MapLine{"equals", "key=value"}, MapLine{"blank", "key value"},
                                           MapLine{"colon", "key: value"}, MapLine{"spaced colon", "key : value"},
                                           MapLine{"spaced equals", "key = value"},
                                           MapLine{"quoted with equals", "\"key\"=\"value\""},
                                           MapLine{"quoted with colon", "\"key\": \"value\""},
                                           MapLine{"dash and trailing comma", "- key: value,"},
                                           MapLine{"tab", "key\tvalue"},
                                           MapLine{"single-quoted value", "key: 'value'"}),
                         kolven::case_tables::CaseName());

TEST(ListInputTest, MapLines)
{
    const auto bad = parseMapInput("key:value\nkey\n\nlongkey123=1\nk=longvalue1\nk=a_b", false, 6, 8);
    EXPECT_EQ(bad.values, (QList<MapInputEntry>{{"k", "a_b"}}));
    EXPECT_EQ(bad.issues, (QList<InputIssue>{{1, "key:value", InputIssueKind::missingValue},
                                             {2, "key", InputIssueKind::missingValue},
                                             {4, "longkey123", InputIssueKind::keyTooLong},
                                             {5, "longvalue1", InputIssueKind::valueTooLong}}));

    // With the flag set, keys that differ only in case are the same key and the first one wins;
    // without it both are kept.
    EXPECT_EQ(parseMapInput("A=1\na=2", true, 5, 5).values, (QList<MapInputEntry>{{"A", "1"}}));
    EXPECT_EQ(parseMapInput("A=1\na=2", false, 5, 5).values, (QList<MapInputEntry>{{"A", "1"}, {"a", "2"}}));
}

TEST(ListInputTest, UrlLines)
{
    const auto isValid = [](const QString& v) { return isUrl(v) || isShareLink(v); };
    // Blanks separate URLs, but a share link keeps its line whole, blanks included.
    const auto parsed = parseUrlInput("https://a.example/sub  https://b.example/sub\r\n"
                                      "- \"https://c.example/x\"\n"
                                      "vmess://eyJ2IjoiMiJ9 with blanks\n"
                                      "not-a-url https://a.example/sub",
                                      {"https://c.example/x"}, isValid);
    EXPECT_EQ(parsed.values,
              (QStringList{"https://a.example/sub", "https://b.example/sub", "vmess://eyJ2IjoiMiJ9 with blanks"}));
    EXPECT_EQ(parsed.count, 1);
    EXPECT_EQ(parsed.issues, (QList<InputIssue>{{4, "not-a-url", InputIssueKind::invalidUrl}}));
}
