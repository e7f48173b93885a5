#include "config/mitm_edit.h"

#include <QCryptographicHash>

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;

namespace {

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
    const auto out = mitmAddLine(QString::fromUtf8(c.text), QString::fromUtf8(c.section), QStringLiteral("x reject"));
    if (!c.expected)
        EXPECT_FALSE(out.has_value());
    else
        EXPECT_EQ(out.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.expected));
}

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
    QString bomb = QStringLiteral("a: &a [x, x, x, x, x, x, x, x, x]\n");
    for (char c = 'b'; c <= 'k'; ++c)
        bomb += QStringLiteral("%1: &%1 [*%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2]\n").arg(QChar(c), QChar(c - 1));
    bomb += QStringLiteral("http: {}\n");
    EXPECT_ANY_THROW((void)mitmAddLine(bomb, QStringLiteral("URL Rewrite"), QStringLiteral("x")));
}

TEST(MitmEdit, PatternsAndRuleLines)
{
    EXPECT_EQ(mitmUrlPattern(QStringLiteral("https://api.example.com/v1/ads?id=3#top")),
              QStringLiteral(R"~(^https://api\.example\.com/v1/ads(\?|$))~"));
    EXPECT_EQ(mitmUrlPattern(QStringLiteral("http://h/a+b(c)[d]{e}|$^*\\x")),
              QStringLiteral(R"~(^http://h/a\+b\(c\)\[d\]\{e\}\|\$\^\*\\x(\?|$))~"));
    EXPECT_EQ(mitmRejectLine(QStringLiteral("https://a.com/x.js?y")), QStringLiteral(R"~(^https://a\.com/x\.js(\?|$) reject)~"));
    EXPECT_EQ(mitmRejectLine(QStringLiteral("http://a.com/my file\"q")),
              QStringLiteral(R"~("^http://a\.com/my file\"q(\?|$)" reject)~"));
}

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

INSTANTIATE_TEST_SUITE_P(MitmEdit, MitmMapLocalLine, ::testing::ValuesIn(std::vector<MapCase>{
    {"file, 200", "image/png", QStringLiteral("logo.png"), 200,
     R"~(^https://a\.com/x(\?|$) data-type=file data=logo.png header=Content-Type:image/png)~"},
    {"no file, 404", "", std::nullopt, 404, R"~(^https://a\.com/x(\?|$) data-type=text data="" status-code=404)~"},
    {"status out of range", "", std::nullopt, 1000, R"~(^https://a\.com/x(\?|$) data-type=text data="")~"},
    {"type with blank", "text/html; charset=utf-8", QStringLiteral("a b.html"), 302,
     R"~(^https://a\.com/x(\?|$) data-type=file data="a b.html" status-code=302 header="Content-Type:text/html; charset=utf-8")~"},
}), kolven::case_tables::CaseName());

TEST(MitmEdit, ResourceNamesAreContentAddressed)
{
    const QByteArray bytes("console.log(1)");
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32));
    const struct {
        const char* url;
        const char* suffix;
    } cases[] = {
        {"https://cdn.example.com/s/Main.JS?v=2", ".js"},
        {"https://cdn.example.com/s/archive.abcdefghij", ""},
        {"https://cdn.example.com/s/.hidden", ""},
        {"https://cdn.example.com/s.d/noext", ""},
        {"not a url/body.JSON", ".json"},
        {"photo.Jpeg", ".jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(mitmResourceName(QString::fromUtf8(c.url), bytes), hash + QString::fromUtf8(c.suffix));
    }
    EXPECT_EQ(mitmResourceName(QStringLiteral("https://a/x.js"), bytes), mitmResourceName(QStringLiteral("https://b/y.js"), bytes));
    EXPECT_NE(mitmResourceName(QStringLiteral("https://a/x.js"), bytes), mitmResourceName(QStringLiteral("https://a/x.js"), "other"));
}

TEST(MitmEdit, AttachmentsAndTheirNames)
{
    models::MitmModule local;
    local.resources = {{QStringLiteral("https://a.com/s.js"), QStringLiteral("h1.js")},
                       {QStringLiteral("HTTP://b.com/t.js"), QStringLiteral("h2.js")},
                       {QStringLiteral("body.json"), QStringLiteral("h3.json")}};
    EXPECT_EQ(mitmAttachments(local), (MitmResources{{QStringLiteral("body.json"), QStringLiteral("h3.json")}}));
    models::MitmModule remote = local;
    remote.url = QStringLiteral("https://example.com/m.sgmodule");
    EXPECT_TRUE(mitmAttachments(remote).empty());

    const struct {
        const char* url;
        QStringList existing;
        const char* expected;
    } cases[] = {
        {"https://a.com/api/my%20data.json?x=1", {}, "my_data.json"},
        {"https://a.com/api/my data.json", {"my_data.json"}, "my_data-2.json"},
        {"https://a.com/api/my data.json", {"my_data.json", "my_data-2.json"}, "my_data-3.json"},
        {"https://a.com/api/", {}, "api"},
        {"https://a.com/", {"response"}, "response-2"},
        {"https://a.com/.env", {}, "response.env"},
        {"https://a.com/%2E%2E%2Fetc%2Fpasswd", {}, "response.._etc_passwd"},
        {"https://a.com/v1/%E6%97%A5.txt", {}, "_.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(mitmAttachmentName(QString::fromUtf8(c.url), c.existing), QString::fromUtf8(c.expected));
    }
}

TEST(MitmEdit, ScriptScopeShowsNewScripts)
{
    const QString before = QStringLiteral("[Script]\na = type=http-response,pattern=^https://a\\.com,script-path=https://s.com/a.js\n");
    const QString after = before + QStringLiteral("b = type=http-request,pattern=^https://b\\.com,script-path=https://s.com/b.js\n");
    const MitmResources resources{{QStringLiteral("https://s.com/a.js"), QStringLiteral("a1.js")},
                                  {QStringLiteral("https://s.com/b.js"), QStringLiteral("b1.js")}};
    const QSet<QString> old = mitmScriptScope(before, resources, {});
    const QSet<QString> next = mitmScriptScope(after, resources, {});
    EXPECT_FALSE(old.isEmpty());
    EXPECT_FALSE(old.contains(next));
    EXPECT_TRUE(next.contains(old));
    EXPECT_EQ(mitmScriptScope(before, resources, {}), old);
    EXPECT_TRUE(mitmScriptScope(QStringLiteral("[MITM]\nhostname = a.com"), {}, {}).isEmpty());
}

} // namespace
