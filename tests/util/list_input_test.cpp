#include "util/list_input.h"
#include "util/string_extension.h"

#include <gtest/gtest.h>

using namespace kolven::util;

namespace {

QStringList valuesOf(const QString& text)
{
    return parseListInput(text).values;
}

} // namespace

TEST(ListInputTest, ListLines)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {"- a, b\uFF0Cc", {"a", "b", "c"}},
        {"a,a", {"a"}},
        {"DOMAIN-SUFFIX,lan,DIRECT", {"DOMAIN-SUFFIX,lan,DIRECT"}},
        {"domain-suffix,x", {"domain-suffix,x"}},
        {"'IP-CIDR,10.0.0.0/8,DIRECT'", {"IP-CIDR,10.0.0.0/8,DIRECT"}},
        {"foo,bar", {"foo", "bar"}},
        {"\"a, b\"", {"\"a", "b\""}},
        {"- 'x',\r\n- \"y\"\n\n,z,", {"x", "y", "z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valuesOf(c.text), c.expected) << c.text.toStdString();
}

TEST(ListInputTest, ListIssues)
{
    const auto parsed = parseListInput("ab\nabcd, ok\nba!", 3, [](const QString& v) { return !v.contains('!'); });
    EXPECT_EQ(parsed.values, (QStringList{"ab", "ok"}));
    ASSERT_EQ(parsed.issues.size(), 2);
    EXPECT_EQ(parsed.issues[0], (InputIssue{2, "abcd", InputIssueKind::valueTooLong}));
    EXPECT_EQ(parsed.issues[1], (InputIssue{3, "ba!", InputIssueKind::invalidValue}));
    EXPECT_EQ(parsed.issues[0].toString(), QStringLiteral("InputIssue(line: 2, raw: abcd, kind: InputIssueKind.valueTooLong)"));
    EXPECT_EQ(parsed.count, 0);
}

TEST(ListInputTest, MapLines)
{
    for (const char* line : {"key=value", "key value", "key: value", "key : value", "key = value", "\"key\"=\"value\"",
                             "\"key\": \"value\"", "- key: value,", "key\tvalue", "key: 'value'"}) {
        const auto parsed = parseMapInput(QString::fromUtf8(line), false, 10, 10);
        ASSERT_EQ(parsed.values.size(), 1) << line;
        EXPECT_EQ(parsed.values[0], (MapInputEntry{"key", "value"})) << line;
        EXPECT_TRUE(parsed.issues.isEmpty()) << line;
    }
    const auto bad = parseMapInput("key:value\nkey\n\nlongkey123=1\nk=longvalue1\nk=a_b", false, 6, 8);
    EXPECT_EQ(bad.values, (QList<MapInputEntry>{{"k", "a_b"}}));
    EXPECT_EQ(bad.issues, (QList<InputIssue>{{1, "key:value", InputIssueKind::missingValue},
                                             {2, "key", InputIssueKind::missingValue},
                                             {4, "longkey123", InputIssueKind::keyTooLong},
                                             {5, "longvalue1", InputIssueKind::valueTooLong}}));

    EXPECT_EQ(parseMapInput("A=1\na=2", true, 5, 5).values, (QList<MapInputEntry>{{"A", "1"}}));
    EXPECT_EQ(parseMapInput("A=1\na=2", false, 5, 5).values, (QList<MapInputEntry>{{"A", "1"}, {"a", "2"}}));
}

TEST(ListInputTest, UrlLines)
{
    const auto isValid = [](const QString& v) { return isUrl(v) || isShareLink(v); };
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
