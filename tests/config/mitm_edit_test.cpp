/*
 * Checks the text edits made to MITM modules and the names given to their stored files.
 * Table-driven tests feed one input per case to a single function and compare the exact output,
 * while the plain tests cover relations such as equal names for equal content. The line builders
 * share one URL pattern format, so a change to the escaping shows up in the reject and the map
 * cases alike.
 */
#include "config/mitm_edit.h"

#include <QCryptographicHash>

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;

namespace {

// One input text with the section to extend and the whole text expected afterwards.
struct AddLineCase {
    const char* name;
    const char* text;
    const char* section;
    const char* expected; // nullptr: no line can be added
};

class MitmAddLine : public ::testing::TestWithParam<AddLineCase> { };

TEST_P(MitmAddLine, PlacesTheLineAtTheEndOfItsSection)
{
    const AddLineCase& c = GetParam();
    // The added line is the same in each case, so the expected texts differ just in where it
    // lands.
    const auto out = mitmAddLine(QString::fromUtf8(c.text), QString::fromUtf8(c.section), QStringLiteral("x reject"));
    if (!c.expected)
        EXPECT_FALSE(out.has_value());
    else
        EXPECT_EQ(out.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.expected));
}

// The new line goes after the last non-blank line of the section, so blank lines before the next
// header stay below it. Header names match without regard to case or padding. When the section is
// missing it is appended after one blank line, however many ended the text. A text whose last line
// has no line break gets none after the new line either.
INSTANTIATE_TEST_SUITE_P(MitmEdit, MitmAddLine, ::testing::ValuesIn(std::vector<AddLineCase>{
    {"empty text", "", "URL Rewrite", "[URL Rewrite]\nx reject\n"},
    {"missing section", "#!name=M\n[MITM]\nhostname = a.com\n\n\n", "URL Rewrite",
     "#!name=M\n[MITM]\nhostname = a.com\n\n[URL Rewrite]\nx reject\n"},
    {"blank tail before next header", "[url rewrite]\na reject\n\n\n[MITM]\nhostname = b", "URL Rewrite",
     "[url rewrite]\na reject\nx reject\n\n\n[MITM]\nhostname = b"},
    {"section without lines", "[URL Rewrite]\n\n[MITM]", "URL Rewrite", "[URL Rewrite]\nx reject\n\n[MITM]"},
    {"padded header, last section", "  [ URL Rewrite ]  \n# note\na reject", "url rewrite",
     "  [ URL Rewrite ]  \n# note\na reject\nx reject"},
    {"first matching header wins", "[Map Local]\n[URL Rewrite]\na\n[URL Rewrite]\nb", "URL Rewrite",
     "[Map Local]\n[URL Rewrite]\na\nx reject\n[URL Rewrite]\nb"},
    {"Stash override", "http:\n  mitm:\n    - a.com\n", "URL Rewrite", nullptr},
}), kolven::case_tables::CaseName());

TEST(MitmEdit, AddLineRefusesYamlTheLoaderRefuses)
{
    // Builds nested YAML aliases: "a" holds 9 items, "b" refers to "a" 9 times and so holds 81,
    // and "k", the eleventh level, would expand to 9 to the power of 11, about 31 billion items.
    QString bomb = QStringLiteral("a: &a [x, x, x, x, x, x, x, x, x]\n");
    for (char c = 'b'; c <= 'k'; ++c)
        bomb += QStringLiteral("%1: &%1 [*%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2]\n").arg(QChar(c), QChar(c - 1));
    bomb += QStringLiteral("http: {}\n");
    // Refused YAML is reported by an exception, unlike the override in the table above, which
    // gives an empty result. The exception type is left open here.
    EXPECT_ANY_THROW((void)mitmAddLine(bomb, QStringLiteral("URL Rewrite"), QStringLiteral("x")));
}

TEST(MitmEdit, PatternsAndRuleLines)
{
    // Query and fragment are dropped, and the ending accepts either a question mark or the end.
    // The pattern therefore matches .../v1/ads and .../v1/ads?id=4, but not .../v1/ads2.
    EXPECT_EQ(mitmUrlPattern(QStringLiteral("https://api.example.com/v1/ads?id=3#top")),
              QStringLiteral(R"~(^https://api\.example\.com/v1/ads(\?|$))~"));
    EXPECT_EQ(mitmUrlPattern(QStringLiteral("http://h/a+b(c)[d]{e}|$^*\\x")),
              QStringLiteral(R"~(^http://h/a\+b\(c\)\[d\]\{e\}\|\$\^\*\\x(\?|$))~"));
    EXPECT_EQ(mitmRejectLine(QStringLiteral("https://a.com/x.js?y")), QStringLiteral(R"~(^https://a\.com/x\.js(\?|$) reject)~"));
    // A blank or a quote in the pattern puts the whole pattern in quotes. Inner quotes get a
    // backslash, while the backslashes of the expression itself are not doubled.
    EXPECT_EQ(mitmRejectLine(QStringLiteral("http://a.com/my file\"q")),
              QStringLiteral(R"~("^http://a\.com/my file\"q(\?|$)" reject)~"));
}

// An empty file means the line carries inline text instead of a file name.
struct MapCase {
    const char* name;
    const char* type;
    std::optional<QString> file;
    int status;
    const char* expected;
};

class MitmMapLocalLine : public ::testing::TestWithParam<MapCase> { };

TEST_P(MitmMapLocalLine, TakesTheFileTheTypeAndTheStatus)
{
    const MapCase& c = GetParam();
    EXPECT_EQ(mitmMapLocalLine(QStringLiteral("https://a.com/x?q=1"), QString::fromUtf8(c.type), c.file, c.status),
              QString::fromUtf8(c.expected));
}

// The status is written for 404 and 302 but left out for 200 and for 1000, which is out of range.
// The header part appears when a type is given, and a value with a blank, such as "a b.html", is
// quoted.
INSTANTIATE_TEST_SUITE_P(MitmEdit, MitmMapLocalLine, ::testing::ValuesIn(std::vector<MapCase>{
    {"file, 200", "image/png", QStringLiteral("logo.png"), 200,
     R"~(^https://a\.com/x(\?|$) data-type=file data=logo.png header=Content-Type:image/png)~"},
    {"no file, 404", "", std::nullopt, 404, R"~(^https://a\.com/x(\?|$) data-type=text data="" status-code=404)~"},
    {"status out of range", "", std::nullopt, 1000, R"~(^https://a\.com/x(\?|$) data-type=text data="")~"},
    {"type with blank", "text/html; charset=utf-8", QStringLiteral("a b.html"), 302,
     R"~(^https://a\.com/x(\?|$) data-type=file data="a b.html" status-code=302 header="Content-Type:text/html; charset=utf-8")~"},
}), kolven::case_tables::CaseName());

const QByteArray kResourceBytes("console.log(1)");

// PrintTo makes a failure show the case name; without it googletest would dump the bytes of the
// struct.
struct ResourceNameCase {
    const char* name;
    const char* url;
    const char* suffix;
    friend void PrintTo(const ResourceNameCase& c, std::ostream* os) { *os << c.name; }
};

class MitmResourceName : public ::testing::TestWithParam<ResourceNameCase> { };

// The name is the content's hash with the address's own lower-case suffix, if it has a short one.
TEST_P(MitmResourceName, IsTheContentHashWithTheSuffix)
{
    // Keeps 32 hex digits, the first 16 of the 32 bytes of the SHA-256 hash.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(kResourceBytes, QCryptographicHash::Sha256).toHex().left(32));
    EXPECT_EQ(mitmResourceName(QString::fromUtf8(GetParam().url), kResourceBytes), hash + QString::fromUtf8(GetParam().suffix));
}

// The suffix is taken from the last path part: the point in the folder "s.d" does not count, nor
// does the leading one in ".hidden". Text that is no address still gives ".json".
INSTANTIATE_TEST_SUITE_P(MitmEdit, MitmResourceName, ::testing::ValuesIn(std::vector<ResourceNameCase>{
    {"suffix lower-cased, query dropped", "https://cdn.example.com/s/Main.JS?v=2", ".js"},
    {"long suffix dropped", "https://cdn.example.com/s/archive.abcdefghij", ""},
    {"hidden file has no suffix", "https://cdn.example.com/s/.hidden", ""},
    {"point in a folder only", "https://cdn.example.com/s.d/noext", ""},
    {"not an address", "not a url/body.JSON", ".json"},
    {"bare file name", "photo.Jpeg", ".jpeg"},
}), kolven::case_tables::CaseName());

TEST(MitmEdit, ResourceNamesAreContentAddressed)
{
    // Different addresses with the same bytes and suffix share one name; other bytes at the same
    // address get a new one.
    EXPECT_EQ(mitmResourceName(QStringLiteral("https://a/x.js"), kResourceBytes),
              mitmResourceName(QStringLiteral("https://b/y.js"), kResourceBytes));
    EXPECT_NE(mitmResourceName(QStringLiteral("https://a/x.js"), kResourceBytes),
              mitmResourceName(QStringLiteral("https://a/x.js"), "other"));
}

TEST(MitmEdit, OnlyALocalModuleHasAttachments)
{
    models::MitmModule local;
    local.resources = {{QStringLiteral("https://a.com/s.js"), QStringLiteral("h1.js")},
                       {QStringLiteral("HTTP://b.com/t.js"), QStringLiteral("h2.js")},
                       {QStringLiteral("body.json"), QStringLiteral("h3.json")}};
    EXPECT_EQ(mitmAttachments(local), (MitmResources{{QStringLiteral("body.json"), QStringLiteral("h3.json")}}));
    models::MitmModule remote = local;
    // With an address set the module counts as remote, and even "body.json" is no longer listed.
    remote.url = QStringLiteral("https://example.com/m.sgmodule");
    EXPECT_TRUE(mitmAttachments(remote).empty());
}

struct AttachmentNameCase {
    const char* name;
    const char* url;
    QStringList existing;
    const char* expected;
    friend void PrintTo(const AttachmentNameCase& c, std::ostream* os) { *os << c.name; }
};

class MitmAttachmentName : public ::testing::TestWithParam<AttachmentNameCase> { };

TEST_P(MitmAttachmentName, IsASafeUnusedFileName)
{
    EXPECT_EQ(mitmAttachmentName(QString::fromUtf8(GetParam().url), GetParam().existing), QString::fromUtf8(GetParam().expected));
}

// Escapes are decoded before cleaning: "%2E%2E%2Fetc%2Fpasswd" becomes "../etc/passwd", its
// slashes become underscores, and the leading point brings "response" in front. Numbers start at 2
// and go before the suffix. The three escaped bytes of the non-ASCII letter are one character and
// give one underscore.
INSTANTIATE_TEST_SUITE_P(MitmEdit, MitmAttachmentName, ::testing::ValuesIn(std::vector<AttachmentNameCase>{
    {"escaped blank becomes underscore", "https://a.com/api/my%20data.json?x=1", {}, "my_data.json"},
    {"taken name gets a number", "https://a.com/api/my data.json", {"my_data.json"}, "my_data-2.json"},
    {"next free number", "https://a.com/api/my data.json", {"my_data.json", "my_data-2.json"}, "my_data-3.json"},
    {"folder name when the path ends in a slash", "https://a.com/api/", {}, "api"},
    {"taken fallback name gets a number", "https://a.com/", {"response"}, "response-2"},
    {"hidden file keeps its suffix", "https://a.com/.env", {}, "response.env"},
    {"escaped path climb stays one name", "https://a.com/%2E%2E%2Fetc%2Fpasswd", {}, "response.._etc_passwd"},
    {"non-ASCII letters replaced", "https://a.com/v1/%E6%97%A5.txt", {}, "_.txt"},
}), kolven::case_tables::CaseName());

TEST(MitmEdit, ScriptScopeShowsNewScripts)
{
    const QString before = QStringLiteral("[Script]\na = type=http-response,pattern=^https://a\\.com,script-path=https://s.com/a.js\n");
    const QString after = before + QStringLiteral("b = type=http-request,pattern=^https://b\\.com,script-path=https://s.com/b.js\n");
    const MitmResources resources{{QStringLiteral("https://s.com/a.js"), QStringLiteral("a1.js")},
                                  {QStringLiteral("https://s.com/b.js"), QStringLiteral("b1.js")}};
    const QSet<QString> old = mitmScriptScope(before, resources, {});
    const QSet<QString> next = mitmScriptScope(after, resources, {});
    EXPECT_FALSE(old.isEmpty());
    // Contains is a subset test here. Together with the next check it shows that adding a script
    // makes the scope strictly larger, so new scripts can be told from those already there.
    EXPECT_FALSE(old.contains(next));
    EXPECT_TRUE(next.contains(old));
    EXPECT_EQ(mitmScriptScope(before, resources, {}), old);
    EXPECT_TRUE(mitmScriptScope(QStringLiteral("[MITM]\nhostname = a.com"), {}, {}).isEmpty());
}

} // namespace
