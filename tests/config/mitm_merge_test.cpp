/*
 * Runs module texts through the merge and the whole profile build and compares the result with
 * golden text. mitmState wraps the modules in a small profile with one rule and two hosts of its
 * own, buildRealProfile turns that into YAML, and section cuts out the mitm or rules block. As the
 * blocks are compared as exact text, the order of hosts and rules, the quoting and the empty lists
 * are all part of what is checked.
 */
#include "config/config_build.h"
#include "config/mitm_merge.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;

namespace {

MakeRealProfileState mitmState(std::vector<MitmModuleSource> modules)
{
    MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/data/profiles");
    state.profileId = 7;
    state.rawConfig = util::PlainMap{{QStringLiteral("proxies"), util::Plain(util::Plain::List{})},
                                     {QStringLiteral("rules"), util::Plain(util::Plain::List{util::Plain(
                                                                   QStringLiteral("DOMAIN,own.example,DIRECT"))})}};
    // shared.example is also a host of kFirst, so a merged list shows that a repeated host is kept
    // and not folded into one.
    state.realPatchConfig.mitmHostnames = {QStringLiteral("settings.example"), QStringLiteral("shared.example")};
    state.mitmModules = std::move(modules);
    return state;
}

// The document's text from a top-level key up to the next one.
std::string section(const QString& yaml, const char* key)
{
    // The line break after the colon is part of the search, so a key with its value on the same
    // line, such as rules: [], is not found.
    const QString start = QString::fromLatin1(key) + QStringLiteral(":\n");
    // indexOf gives -1 for a missing key, which the + 1 turns into 0; the check below tells that 0
    // from a key at the very start. The line break put before the key keeps indented keys of the
    // same name from matching.
    const qsizetype from = yaml.startsWith(start) ? 0 : yaml.indexOf(u'\n' + start) + 1;
    if (from < 0 || (from == 0 && !yaml.startsWith(start)))
        return {};
    qsizetype end = from + start.size();
    while (end < yaml.size()) {
        const qsizetype next = yaml.indexOf(u'\n', end);
        if (next < 0 || next + 1 >= yaml.size()) {
            end = yaml.size();
            break;
        }
        end = next + 1;
        // An indented line or a dash in the first column still belongs to the key, since YAML lets
        // list items stand at their key's own level. Other text starts the next key.
        if (!yaml[end].isSpace() && yaml[end] != u'-')
            break;
    }
    return yaml.mid(from, end - from).toStdString();
}

const char* kFirst = "#!name=First\n"
                     "[MITM]\nhostname = %APPEND% first.example, shared.example\n"
                     "[Rule]\nDOMAIN-SUFFIX,ads.first.example,REJECT\n"
                     "[URL Rewrite]\n^https://first\\.example/old https://first.example/new 302\n"
                     "[Script]\nf = type=http-response,pattern=^https://first\\.example,script-path=https://s/f.js\n";
// The host is an argument with the default second.example, so a value given by the caller shows up
// in the merged host list.
const char* kSecond = "#!name=Second\n"
                      "#!arguments=host:second.example\n"
                      "[MITM]\nhostname = %INSERT% {{{host}}}\n"
                      "[Rule]\nDOMAIN,track.second.example,REJECT-DROP\n"
                      "[Map Local]\n^https://second\\.example/x data-type=text data=ok\n"
                      "[Body Rewrite]\nhttp-response ^https://second\\.example a b\n";

} // namespace

TEST(MitmMerge, NoModulesKeepsTheSettingsHosts)
{
    const auto [rules, ruleLines] = mergeMitmContents({QStringLiteral("a.example")}, {});
    EXPECT_EQ(rules.hostname, QStringList{QStringLiteral("a.example")});
    EXPECT_TRUE(ruleLines.isEmpty());
    EXPECT_EQ(rules.toJson().size(), 6U);
    EXPECT_EQ(section(buildRealProfile(mitmState({})).yaml, "mitm"),
              "mitm:\n"
              "  enable: false\n"
              "  hostname:\n"
              "    - \"settings.example\"\n"
              "    - \"shared.example\"\n"
              "  url-rewrite: []\n"
              "  header-rewrite: []\n"
              "  body-rewrite: []\n"
              "  map-local: []\n"
              "  script: []\n");
}

TEST(MitmMerge, GoldenConfigurationWithOneModule)
{
    const QString yaml = buildRealProfile(mitmState({MitmModuleSource{QString::fromUtf8(kFirst), {},
                                                                      {{QStringLiteral("https://s/f.js"), QStringLiteral("f.js")}}}}))
                             .yaml;
    // YAML escapes a backslash inside double quotes: the module's \. is written as \\., which
    // takes four backslashes in this literal.
    EXPECT_EQ(section(yaml, "mitm"),
              "mitm:\n"
              "  enable: false\n"
              "  hostname:\n"
              "    - \"settings.example\"\n"
              "    - \"shared.example\"\n"
              "    - \"first.example\"\n"
              "    - \"shared.example\"\n"
              "  url-rewrite:\n"
              "    - \"^https://first\\\\.example/old https://first.example/new 302\"\n"
              "  header-rewrite: []\n"
              "  body-rewrite: []\n"
              "  map-local: []\n"
              "  script:\n"
              "    - \"f = type=http-response,pattern=^https://first\\\\.example,script-path=f.js\"\n");
    // Module rules stand before the profile's own, so they are reached first when rules are tried
    // from the top.
    EXPECT_EQ(section(yaml, "rules"),
              "rules:\n"
              "  - \"DOMAIN-SUFFIX,ads.first.example,REJECT\"\n"
              "  - \"DOMAIN,own.example,DIRECT\"\n");
}

// Hosts come out as settings, inserted, then appended: given.example from the second module lands
// ahead of first.example from the first. Rules keep the order of the modules instead, with the
// profile's own last.
TEST(MitmMerge, GoldenConfigurationWithSeveralModules)
{
    const QString yaml =
        buildRealProfile(mitmState({MitmModuleSource{QString::fromUtf8(kFirst), {}, {}},
                                    MitmModuleSource{QString::fromUtf8(kSecond), {{QStringLiteral("host"), QStringLiteral("given.example")}}, {}}}))
            .yaml;
    // The first module's script waits for its file and stays out.
    EXPECT_EQ(section(yaml, "mitm"),
              "mitm:\n"
              "  enable: false\n"
              "  hostname:\n"
              "    - \"settings.example\"\n"
              "    - \"shared.example\"\n"
              "    - \"given.example\"\n"
              "    - \"first.example\"\n"
              "    - \"shared.example\"\n"
              "  url-rewrite:\n"
              "    - \"^https://first\\\\.example/old https://first.example/new 302\"\n"
              "  header-rewrite: []\n"
              "  body-rewrite:\n"
              "    - \"http-response ^https://second\\\\.example a b\"\n"
              "  map-local:\n"
              "    - \"^https://second\\\\.example/x data-type=\\\"text\\\" data=\\\"ok\\\"\"\n"
              "  script: []\n");
    EXPECT_EQ(section(yaml, "rules"),
              "rules:\n"
              "  - \"DOMAIN-SUFFIX,ads.first.example,REJECT\"\n"
              "  - \"DOMAIN,track.second.example,REJECT-DROP\"\n"
              "  - \"DOMAIN,own.example,DIRECT\"\n");
}
