/*
 * Checks how a module text becomes hosts, rewrites, scripts and rules, and what is recorded for
 * the lines that are not taken. The corpus tests flatten a whole parse into text with dumpContent
 * and compare it with a file beside the module, while the other tests look at single fields.
 * parseMitmModule gets the text, the user's argument values and a map from addresses to local
 * files; an entry whose file is not in that map is held back and its address listed.
 */
#include "config/mitm_module.h"

#include "support/case_names.h"
#include "support/test_paths.h"
#include "util/yaml_loader.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using Reason = MitmModuleSkipReason;

namespace {

QString corpusDir()
{
    return QStringLiteral(KOLVEN_SOURCE_DIR "/tests/config/mitm_corpus");
}

// Opened without the Text flag, so carriage returns reach the parser as they are. A file that
// cannot be opened gives an empty text, which no dump equals, so a missing golden file shows up as
// a failed comparison.
QString readCorpusFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The quotes tell a present but empty value from an absent one, which is shown as a bare dash.
QString optText(const std::optional<QString>& v)
{
    return v ? u'"' + *v + u'"' : QStringLiteral("-");
}

// Everything a parse gives, one item a line, so a golden file shows each change.
QString dumpContent(const MitmModuleContent& c)
{
    QStringList out;
    out << QStringLiteral("name: ") + optText(c.name) << QStringLiteral("description: ") + optText(c.description)
        << QStringLiteral("system: ") + optText(c.system)
        << QStringLiteral("arguments-desc: ") + optText(c.argumentsDescription);
    // One arg call with all the values fills the places in a single pass, so text such as %1
    // inside a default or a title is left alone; chained calls would replace it.
    for (const auto& a : c.arguments)
        out << QStringLiteral("argument: %1 default=%2 %3 options=[%4] title=%5 desc=%6 numeric=%7")
                   .arg(a.name, a.defaultValue, textOf(a.type), a.options.join(u'|'), optText(a.title), optText(a.description),
                        a.numeric ? QStringLiteral("true") : QStringLiteral("false"));
    auto list = [&](const char* label, const QStringList& items) {
        for (const QString& item : items)
            out << QLatin1String(label) + QLatin1String(": ") + item;
    };
    list("inserted-host", c.insertedHostnames);
    list("host", c.hostnames);
    list("url-rewrite", c.urlRewrites);
    list("header-rewrite", c.headerRewrites);
    list("body-rewrite", c.bodyRewrites);
    list("map-local", c.mapLocals);
    list("script", c.scripts);
    list("declaration", c.scriptDeclarations);
    list("rule", c.rules);
    list("resource", c.resourceUrls);
    for (const auto& s : c.skipped)
        out << QStringLiteral("skip: [%1] %2 <- %3").arg(s.section, textOf(s.reason), s.line);
    return out.join(u'\n') + u'\n';
}

// api.js stands under two hosts, and mock.json both as a full address and as a bare name. Each key
// has its own local path, so a dump shows which one was matched.
const MitmResources kResources{
    {QStringLiteral("https://cdn.example.com/api.js"), QStringLiteral("res/api.js")},
    {QStringLiteral("https://cdn.example.net/api.js"), QStringLiteral("res/net-api.js")},
    {QStringLiteral("https://cdn.example.net/daily.js"), QStringLiteral("res/daily.js")},
    {QStringLiteral("https://cdn.example.net/later.js"), QStringLiteral("res/later.js")},
    {QStringLiteral("https://cdn.example.net/net.js"), QStringLiteral("res/net.js")},
    {QStringLiteral("https://cdn.example.net/panel.js"), QStringLiteral("res/panel.js")},
    {QStringLiteral("https://cdn.example.net/rule.js"), QStringLiteral("res/rule.js")},
    {QStringLiteral("https://cdn.example.net/mock.json"), QStringLiteral("res/mock.json")},
    {QStringLiteral("mock.json"), QStringLiteral("res/attached-mock.json")},
};

} // namespace

// Each corpus text, parsed with a fixed resource map and one user value, matches its reviewed
// golden dump: every line of every section lands in a list or in the skip records.
TEST(MitmModuleCorpus, MatchesGoldenDumps)
{
    // A golden file adds .expected to the module's full name, so a.plugin.expected does not fit
    // these patterns and is not taken for a module.
    const QDir dir(corpusDir());
    const QStringList texts = dir.entryList({QStringLiteral("*.sgmodule"), QStringLiteral("*.plugin"),
                                             QStringLiteral("*.snippet"), QStringLiteral("*.stoverride")},
                                            QDir::Files, QDir::Name);
    // A moved or empty directory would give an empty list and a loop that checks nothing; this
    // stops the test instead.
    ASSERT_GE(texts.size(), 4);
    const MitmValues values{{QStringLiteral("token"), QStringLiteral("T0K")}, {QStringLiteral("region"), QStringLiteral("eu")}};
    for (const QString& name : texts) {
        SCOPED_TRACE(name.toStdString());
        const QString actual = dumpContent(parseMitmModule(readCorpusFile(dir.filePath(name)), values, kResources));
        const QString golden = readCorpusFile(dir.filePath(name + QStringLiteral(".expected")));
        EXPECT_EQ(actual.toStdString(), golden.toStdString());
    }
}

// Broken texts never throw and never crash; whatever is not taken is reported.
TEST(MitmModuleCorpus, BrokenTextsParse)
{
    // The texts hold an unclosed quote, unbalanced brackets, empty list items, section headers
    // without a name or an end, and bare carriage returns. lines() has to be empty for all of
    // them, so no half-read item may slip into the result.
    const QStringList broken{
        QString(),
        QStringLiteral("[Script]\nx = type=http-request,pattern=\"a"),
        QStringLiteral("[Map Local]\n\"\n'"),
        QStringLiteral("[Rule]\nAND,(((((,REJECT\nOR,,DIRECT\n,,,\n"),
        QStringLiteral("[\n]\n[]\n[Rule\n#!=x\n#!\n{{{}}}"),
        QStringLiteral("[Argument]\n=\n=,=\n[Script]\ncron\nhttp-request\nevent =\n"),
        QStringLiteral("\r\n\r[MITM]\rhostname\rhostname=,,,\r"),
    };
    for (const QString& text : broken) {
        const auto c = parseMitmModule(text, {});
        EXPECT_TRUE(c.lines().isEmpty()) << text.toStdString();
    }
}

TEST(MitmModuleParser, MetadataAndEmptiness)
{
    const auto c = parseMitmModule(QStringLiteral("#!name= First \n#!name=Second\n#!desc=a\\nb\n#!system=\n#!=x\n#!novalue"), {});
    // Metadata does not count as content: the text is empty although its name and description are
    // read.
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(c.name, QStringLiteral("First"));
    EXPECT_EQ(c.description, QStringLiteral("a\nb"));
    EXPECT_EQ(c.system, std::nullopt);
    EXPECT_TRUE(parseMitmModule(QString(), {}).isEmpty());
    // A line before any section that fits nothing leaves no trace.
    EXPECT_TRUE(parseMitmModule(QStringLiteral("just words\n#!name=x"), {}).isEmpty());
}

TEST(MitmModuleParser, ArgumentSubstitution)
{
    const QString text = QStringLiteral("#!arguments=host:example.com,flag:true,other\n"
                                        "#!input=path\n"
                                        "[URL Rewrite]\n"
                                        "^https://{{{host}}}/{{{missing}}} https://x/${path}/{path}/{{{flag}}} 302\n"
                                        "[MITM]\n"
                                        "hostname = {{{host}}}");
    const auto defaults = parseMitmModule(text, {});
    // host, flag and other come from #!arguments and path from #!input. The default true makes
    // flag a toggle, and other, which has no colon, gets an empty default.
    ASSERT_EQ(defaults.arguments.size(), 4U);
    EXPECT_EQ(defaults.arguments[1].type, MitmModuleArgumentType::toggle);
    EXPECT_EQ(defaults.arguments[2].defaultValue, QString());
    // An undeclared name keeps its braces, while path is declared with an empty default, so
    // /${path}/{path}/{{{flag}}} shrinks to ///true. With the value p it becomes /p/p/true below,
    // where flag still falls back to its default.
    EXPECT_EQ(defaults.urlRewrites, QStringList{QStringLiteral("^https://example.com/{{{missing}}} https://x///true 302")});
    const auto given = parseMitmModule(text, {{QStringLiteral("host"), QStringLiteral("h.test")},
                                              {QStringLiteral("path"), QStringLiteral("p")}});
    EXPECT_EQ(given.urlRewrites, QStringList{QStringLiteral("^https://h.test/{{{missing}}} https://x/p/p/true 302")});
    EXPECT_EQ(given.hostnames, QStringList{QStringLiteral("h.test")});
}

TEST(MitmModuleParser, MapLocalWaitsForItsResource)
{
    const QString text = QStringLiteral("[Map Local]\n^https://a/x data=\"https://r/m.json\" status-code=201");
    // Without a local file the entry is held back: its address goes to resourceUrls, and the skip
    // record gives the reason.
    const auto before = parseMitmModule(text, {});
    EXPECT_TRUE(before.mapLocals.isEmpty());
    EXPECT_EQ(before.resourceUrls, QStringList{QStringLiteral("https://r/m.json")});
    ASSERT_EQ(before.skipped.size(), 1U);
    EXPECT_EQ(before.skipped[0].reason, Reason::notDownloaded);
    // A module that waits for a file is not empty, which sets it apart from one with nothing in
    // it.
    EXPECT_FALSE(before.isEmpty());

    const auto after = parseMitmModule(text, {}, {{QStringLiteral("https://r/m.json"), QStringLiteral("m 1.json")}});
    // Values are written in quotes whether or not they had them, so the space in the local name
    // cannot end the value, and 201 becomes "201".
    EXPECT_EQ(after.mapLocals, QStringList{QStringLiteral("^https://a/x data=\"m 1.json\" status-code=\"201\"")});
    EXPECT_TRUE(after.skipped.empty());
}

namespace {

struct ScriptLineCase {
    const char* name;
    const char* line;
    const char* script;
    friend void PrintTo(const ScriptLineCase& c, std::ostream* os) { *os << c.name; }
};

class MitmScriptLine : public ::testing::TestWithParam<ScriptLineCase> { };

} // namespace

// A script line is kept in two forms: scripts holds the rewritten line with the local path,
// scriptDeclarations the source line unchanged.
TEST_P(MitmScriptLine, BecomesOneScriptWithItsLocalFile)
{
    const MitmResources res{{QStringLiteral("https://s/a.js"), QStringLiteral("a.js")}};
    const auto content = parseMitmModule(QStringLiteral("[Script]\n") + QString::fromUtf8(GetParam().line), {}, res);
    EXPECT_EQ(content.scripts, QStringList{QString::fromUtf8(GetParam().script)});
    EXPECT_EQ(content.scriptDeclarations, QStringList{QString::fromUtf8(GetParam().line)});
}

// Whatever form a line has, it comes out as a name, a type and then the options. Without a tag the
// name is a.js, after the script's file. A cron expression gets quotes even if it had none. The
// tag p=q,r becomes p q, which leaves no = or comma to be mistaken for a separator of the written
// line.
INSTANTIATE_TEST_SUITE_P(
    MitmModuleParser, MitmScriptLine,
    ::testing::Values(
        ScriptLineCase{"named line, unknown option dropped",
                       "x = type=http-response,pattern=^https://a,script-path=https://s/a.js,requires-body=1,timeout=5,foo=bar",
                       "x = type=http-response,pattern=^https://a,script-path=a.js,requires-body=1,timeout=5"},
        ScriptLineCase{"older form named by its tag",
                       "http-response ^https://a script-path=https://s/a.js, requires-body=1, timeout=5, tag=x",
                       "x = type=http-response,pattern=^https://a,script-path=a.js,requires-body=1,timeout=5"},
        ScriptLineCase{"cron", "cron 0 8 * * * script-path=https://s/a.js",
                       "a.js = type=cron,cronexp=\"0 8 * * *\",script-path=a.js"},
        ScriptLineCase{"quoted cron", "cron \"1 2 * * *\" script-path=https://s/a.js",
                       "a.js = type=cron,cronexp=\"1 2 * * *\",script-path=a.js"},
        ScriptLineCase{"event", "network-changed script-path=https://s/a.js",
                       "a.js = type=event,event-name=network-changed,script-path=a.js"},
        ScriptLineCase{"generic with separators in its tag", "generic script-path=https://s/a.js, tag=p=q,r",
                       "p q = type=generic,script-path=a.js"},
        ScriptLineCase{"quoted pattern with a comma and quotes",
                       "y = type=http-request,pattern=\"^a,b \\\"c\\\"\",script-path=https://s/a.js",
                       "y = type=http-request,pattern=\"^a,b \\\"c\\\"\",script-path=a.js"}),
    kolven::case_tables::CaseName());

namespace {

struct CidrRuleCase {
    const char* name;
    const char* line;
    const char* rule; // empty: skipped as a rule
    friend void PrintTo(const CidrRuleCase& c, std::ostream* os) { *os << c.name; }
};

class MitmCidrRule : public ::testing::TestWithParam<CidrRuleCase> { };

} // namespace

// Only standard addresses and decimal prefixes are taken; any other spelling is skipped as a rule.
TEST_P(MitmCidrRule, TakesOnlyStandardAddressesAndDecimalPrefixes)
{
    const CidrRuleCase& c = GetParam();
    const auto content = parseMitmModule(QStringLiteral("[Rule]\n") + QString::fromUtf8(c.line), {});
    if (*c.rule) {
        EXPECT_EQ(content.rules, QStringList{QString::fromUtf8(c.rule)});
        EXPECT_TRUE(content.skipped.empty());
    } else {
        EXPECT_TRUE(content.rules.isEmpty());
        // Stops before the index below, which would read past the end of an empty list.
        ASSERT_EQ(content.skipped.size(), 1U);
        EXPECT_EQ(content.skipped[0].reason, Reason::rule);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MitmModuleParser, MitmCidrRule,
    ::testing::Values(CidrRuleCase{"bare address gets a host prefix", "IP-CIDR,10.1.2.3,REJECT", "IP-CIDR,10.1.2.3/32,REJECT"},
                      CidrRuleCase{"leading zeros of the prefix dropped", "IP-CIDR,10.0.0.0/0032,REJECT", "IP-CIDR,10.0.0.0/32,REJECT"},
                      CidrRuleCase{"everything", "IP-CIDR,0.0.0.0/0,REJECT", "IP-CIDR,0.0.0.0/0,REJECT"},
                      CidrRuleCase{"IPv6 block", "IP-CIDR6,2001:db8::/32,REJECT", "IP-CIDR6,2001:db8::/32,REJECT"},
                      CidrRuleCase{"mapped IPv4 address", "IP-CIDR6,::ffff:1.2.3.4,REJECT", "IP-CIDR6,::ffff:1.2.3.4/128,REJECT"},
                      // Resolver shorthands and other spellings of an address.
                      CidrRuleCase{"two-part shorthand", "IP-CIDR,10.1,REJECT", ""},
                      CidrRuleCase{"hexadecimal part", "IP-CIDR,0x7f.1/8,REJECT", ""},
                      CidrRuleCase{"shorthand with a prefix", "IP-CIDR,127.1/8,REJECT", ""},
                      CidrRuleCase{"octal part", "IP-CIDR,010.0.0.1,REJECT", ""},
                      CidrRuleCase{"one number", "IP-CIDR,2130706433,REJECT", ""},
                      CidrRuleCase{"part over 255", "IP-CIDR,256.0.0.1,REJECT", ""},
                      CidrRuleCase{"signed prefix", "IP-CIDR,10.0.0.0/+8,REJECT", ""},
                      CidrRuleCase{"empty prefix", "IP-CIDR,10.0.0.0/,REJECT", ""},
                      CidrRuleCase{"prefix over 32", "IP-CIDR,10.0.0.0/00033,REJECT", ""},
                      CidrRuleCase{"IPv6 prefix over 128", "IP-CIDR6,fe80::1/129,REJECT", ""},
                      CidrRuleCase{"bracketed IPv6 address", "IP-CIDR6,[::1],REJECT", ""}),
    kolven::case_tables::CaseName());

TEST(MitmModuleParser, StashDetection)
{
    // Only metadata keys: read as line text, so the YAML keys are not sections.
    const auto plain = parseMitmModule(QStringLiteral("name: A\ndesc: B\n"), {});
    EXPECT_EQ(plain.name, std::nullopt);
    EXPECT_TRUE(plain.isEmpty());
    // A section header anywhere makes it a line module, even with Stash keys.
    const auto lines = parseMitmModule(QStringLiteral("rules:\n  - DOMAIN,a.example,REJECT\n[MITM]\nhostname = b.example"), {});
    EXPECT_EQ(lines.hostnames, QStringList{QStringLiteral("b.example")});
    EXPECT_TRUE(lines.rules.isEmpty());
    // Malformed YAML falls back to the line parser; a document the loader refuses is an error.
    EXPECT_NO_THROW((void)parseMitmModule(QStringLiteral("http: [unclosed\n"), {}));
    // The repeated key is what the loader refuses. Its error has to reach the caller and must not
    // lead to the line parser, as malformed YAML does.
    EXPECT_THROW((void)parseMitmModule(QStringLiteral("rules: []\nrules: []\n"), {}), util::YamlLoadError);
    // Nine lists of ten entries, where each one after the first points ten times at the list
    // before it: a0 holds 10 items, a1 100, and a8 would hold 1,000,000,000 once expanded. The
    // loader has to refuse this short text before it fills the memory.
    QString bomb = QStringLiteral("a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n");
    for (int i = 1; i < 9; ++i)
        bomb += QStringLiteral("a%1: &a%1 [*a%2, *a%2, *a%2, *a%2, *a%2, *a%2, *a%2, *a%2, *a%2, *a%2]\n").arg(i).arg(i - 1);
    bomb += QStringLiteral("http: {}\n");
    EXPECT_THROW((void)parseMitmModule(bomb, {}), util::YamlLoadError);
}
