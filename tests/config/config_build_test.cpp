/*
 * Builds profiles from small YAML snippets plus settings and checks the values, key order and
 * digest that come out. The build tests start from baseState, change a few fields and mostly read
 * the result back through built, which parses the generated YAML; keysOf and texts then flatten
 * maps and lists so that order can be compared. Two parameterised tables cover the controller
 * address and the detection of DNS servers that go through a proxy group. The script test stands
 * apart: it installs a shared evaluator, which handleEvaluate calls, and has to remove it again at
 * the end.
 */
#include "config/config_build.h"

#include "util/message_exception.h"
#include "util/string_extension.h"
#include "util/yaml_loader.h"
#include "models/format_error.h"
#include "platform/runtime/task.h"
#include "support/case_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using util::Plain;
using util::PlainMap;

namespace {

// The text needs a mapping at its root, because the parsed value is taken as a map.
PlainMap yamlMap(const char* text) { return util::loadPlainYaml(QString::fromUtf8(text)).asMap(); }

// The path and id given here decide the provider folder that later tests expect,
// /data/profiles/providers/42/. The default text is the smallest profile used, a single empty
// list.
MakeRealProfileState baseState(const char* raw = "proxies: []\n")
{
    MakeRealProfileState state;
    state.profilesPath = QStringLiteral("/data/profiles");
    state.profileId = 42;
    state.rawConfig = yamlMap(raw);
    state.defaultUA = QStringLiteral("kolven/v1");
    return state;
}

// Goes through the YAML text and back, so the checks see what a reader of the generated document
// would see, including whether a value was written as text, number or null.
PlainMap built(const MakeRealProfileState& state)
{
    return util::loadPlainYaml(buildRealProfile(state).yaml).asMap();
}

// Keeps the map's iteration order, which callers rely on to check where a key was placed.
QStringList keysOf(const Plain& map)
{
    QStringList out;
    for (const auto& e : map.asMap())
        out << e.first;
    return out;
}

QStringList texts(const Plain& list)
{
    QStringList out;
    for (const Plain& p : list.asList())
        out << p.toString();
    return out;
}

models::Rule rule(const char* line) { return models::Rule::parse(QString::fromUtf8(line), 1); }

} // namespace

// The text is compared byte for byte because order and quoting are part of the result. The
// profile's keys keep their places at the top, with port changed from 7000 to 7001 where it
// stands, and the keys that the profile lacks follow in the builder's order. Adding, moving or
// requoting a generated key means updating this text too.
TEST(ConfigBuild, GoldenMinimalDocumentKeepsProfileKeysFirst)
{
    auto state = baseState("proxies: []\nport: 7000\n");
    state.realPatchConfig.secret = QStringLiteral("s3cret");
    state.realPatchConfig.externalControllerOpen = true;
    state.realPatchConfig.port = 7001;
    const RealProfile result = buildRealProfile(state);
    EXPECT_EQ(result.yaml.toStdString(), R"(proxies: []
port: 7001
external-controller: "127.0.0.1:9090"
secret: "s3cret"
external-controller-tls: ""
external-controller-unix: ""
external-controller-pipe: ""
external-ui: ""
external-ui-url: ""
log-level: "info"
socks-port: 0
keep-alive-interval: 30
keep-alive-idle: 600
disable-keep-alive: false
routing-mark: null
mixed-port: 7890
redir-port: 0
tproxy-port: 0
find-process-mode: "off"
allow-lan: false
authentication: []
skip-auth-prefixes: []
mode: "rule"
tun:
  dns-hijack:
    - "any:53"
  enable: false
  device: "KOLVEN"
  stack: "mixed"
  auto-route: true
  auto-detect-interface: true
geo-auto-update: false
geo-update-interval: 24
mitm:
  enable: false
  hostname: []
  url-rewrite: []
  header-rewrite: []
  body-rewrite: []
  map-local: []
  script: []
profile:
  store-selected: false
geox-url: {}
global-ua: "kolven/v1"
hosts: {}
dns:
  enable: false
  enhanced-mode: "redir-host"
  nameserver:
    - "https://dns.google/dns-query"
    - "tls://1.1.1.1:853"
rules: []
)");
    // The digest covers the exact YAML text, so even a change in formatting alone gives a
    // different value.
    EXPECT_EQ(result.md5, util::toMd5(result.yaml));
    EXPECT_EQ(result.counts, (ConfigCounts{0, 0, 0}));

    // Same input, same bytes, also through the worker.
    const RealProfile again = runtime::blockOn(makeRealProfileTask(state));
    EXPECT_EQ(again.yaml, result.yaml);
    EXPECT_EQ(again.md5, result.md5);
}

TEST(ConfigBuild, PortsLandAfterLogLevelWhenTheProfileLacksThem)
{
    auto state = baseState("mode: global\nproxies: []\n");
    state.realPatchConfig.socksPort = 7891;
    state.realPatchConfig.mode = QStringLiteral("direct");
    const PlainMap doc = built(state);
    const QStringList keys = keysOf(Plain(doc));
    // The value of mode changes from global to direct, but the key stays where the profile had it.
    EXPECT_EQ(keys.first(), "mode");
    // With no port in the profile, the key is generated directly after log-level and pushes
    // socks-port to second place. In the minimal document above, port already had a place, so
    // socks-port came right after log-level.
    EXPECT_EQ(keys.indexOf("port"), keys.indexOf("log-level") + 1);
    EXPECT_EQ(keys.indexOf("socks-port"), keys.indexOf("log-level") + 2);
    EXPECT_EQ(doc.value("socks-port"), Plain(7891));
    EXPECT_EQ(doc.value("mode"), Plain("direct"));
    EXPECT_EQ(doc.value("interface-name"), Plain()); // follow leaves it out

    state.realPatchConfig.interfaceNameMode = InterfaceNameMode::custom;
    state.realPatchConfig.interfaceName = QStringLiteral("eth0");
    // ipv6 is listed first here, yet unified-delay has to come out ahead of it: the builder
    // decides the order of overridden keys, not the override map.
    state.realPatchConfig.generalOverride = yamlMap("ipv6: true\nunified-delay: true\n");
    const PlainMap custom = built(state);
    EXPECT_EQ(custom.value("interface-name"), Plain("eth0"));
    const QStringList customKeys = keysOf(Plain(custom));
    EXPECT_LT(customKeys.indexOf("unified-delay"), customKeys.indexOf("ipv6"));
}

namespace {

// One row of the controller table. An empty expected value means that the key is still written,
// but with no address to listen on. PrintTo limits failure output to the row's name, where
// GoogleTest would otherwise dump the raw bytes of the struct.
struct ControllerCase {
    const char* name;
    bool open;
    const char* secret;
    bool safeMode;
    const char* expected;
    friend void PrintTo(const ControllerCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigBuildExternalController : public ::testing::TestWithParam<ControllerCase> { };

} // namespace

// The address appears when three conditions hold together: the controller is open, the secret is
// not empty and safe mode is off. Each of the three rows that expect an empty address breaks
// exactly one of them, so a failing row points to the condition that was lost.
TEST_P(ConfigBuildExternalController, OpensOnlyWithSecretOutsideSafeMode)
{
    const ControllerCase& c = GetParam();
    auto state = baseState();
    state.realPatchConfig.externalControllerOpen = c.open;
    state.realPatchConfig.secret = QString::fromUtf8(c.secret);
    state.safeMode = c.safeMode;
    EXPECT_EQ(built(state).value("external-controller"), Plain(c.expected));
}

INSTANTIATE_TEST_SUITE_P(ConfigBuild, ConfigBuildExternalController,
                         ::testing::Values(ControllerCase{"open with a secret", true, "s", false, "127.0.0.1:9090"},
                                           ControllerCase{"open without a secret", true, "", false, ""},
                                           ControllerCase{"open in safe mode", true, "s", true, ""},
                                           ControllerCase{"closed", false, "s", false, ""}),
                         kolven::case_tables::CaseName());

TEST(ConfigBuild, TunOrderOverrideAndPrivateRanges)
{
    auto state = baseState("tun:\n  route-exclude-address: [10.0.0.0/8, 1.2.3.0/24]\n  mtu: 1400\n");
    state.overrides.tunOverrideKeys.insert(models::TunOverrideKey::dnsHijack);
    state.overrides.tun.dnsHijack = QStringList{QStringLiteral("1.1.1.1:53")};
    state.realPatchConfig.tun.enable = true;
    state.bypassPrivateRoute = true;
    const Plain tun = built(state).value("tun");
    // The two keys from the profile stay in front, and the generated ones follow in the same
    // relative order as in the minimal document.
    EXPECT_EQ(keysOf(tun), (QStringList{"route-exclude-address", "mtu", "dns-hijack", "enable", "device", "stack",
                                        "auto-route", "auto-detect-interface"}));
    EXPECT_EQ(texts(tun["dns-hijack"]), QStringList{"1.1.1.1:53"});
    EXPECT_EQ(tun["enable"], Plain(true));
    // The profile's two ranges come first, then the whole of kPrivateRanges in its own order.
    // Nothing is dropped or sorted when the lists are joined.
    QStringList ranges{"10.0.0.0/8", "1.2.3.0/24"};
    ranges += kPrivateRanges;
    EXPECT_EQ(texts(tun["route-exclude-address"]), ranges);
}

TEST(ConfigBuild, DnsDefaultsOverridesDirectServerAndSystemDns)
{
    // An enabled profile DNS keeps its own servers; one routed through a group gets the system
    // resolver as direct server.
    auto state = baseState("dns:\n  enable: true\n  nameserver: ['https://1.1.1.1/dns-query#Proxy', system://]\n");
    state.defaultDirectDns = true;
    state.appendSystemDns = true;
    const Plain dns = built(state).value("dns");
    EXPECT_EQ(texts(dns["nameserver"]), (QStringList{"https://1.1.1.1/dns-query#Proxy", "system://"}));
    EXPECT_EQ(texts(dns["direct-nameserver"]), QStringList{"system://"});

    // Safe mode clears the DNS listener and system time writing.
    auto safe = baseState("ntp:\n  enable: true\n  write-to-system: true\ndns:\n  enable: true\n  listen: 0.0.0.0:53\n"
                          "  nameserver: [8.8.8.8]\n");
    safe.safeMode = true;
    safe.appendSystemDns = true;
    const PlainMap doc = built(safe);
    EXPECT_EQ(doc.value("dns")["listen"], Plain(""));
    EXPECT_EQ(texts(doc.value("dns")["nameserver"]), (QStringList{"8.8.8.8", "system://"}));
    EXPECT_EQ(doc.value("ntp")["write-to-system"], Plain(false));
    // The profile has none of these four keys. Safe mode writes them anyway, each in the form that
    // fits its kind: an empty list, a map with enable set to false, or an empty text.
    EXPECT_EQ(doc.value("listeners"), Plain::list());
    EXPECT_EQ(doc.value("tuic-server"), Plain(PlainMap{{"enable", false}}));
    EXPECT_EQ(doc.value("iptables"), Plain(PlainMap{{"enable", false}}));
    EXPECT_EQ(doc.value("vmess-config"), Plain(""));
}

namespace {

// The dns text is the content of a dns section, without the dns key itself, because dnsMayUseProxy
// takes that inner map.
struct DnsProxyCase {
    const char* name;
    const char* dns;
    bool expected;
    friend void PrintTo(const DnsProxyCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigBuildDnsMayUseProxy : public ::testing::TestWithParam<DnsProxyCase> { };

} // namespace

TEST_P(ConfigBuildDnsMayUseProxy, WhenAServerNamesAGroup)
{
    EXPECT_EQ(dnsMayUseProxy(yamlMap(GetParam().dns)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ConfigBuild, ConfigBuildDnsMayUseProxy,
    ::testing::Values(DnsProxyCase{"server through a group", "nameserver: ['https://dns.example/q#Proxy']", true},
                      DnsProxyCase{"group after an option", "nameserver: ['https://dns.example/q#h3=true&Group']", true},
                      DnsProxyCase{"direct server", "nameserver: ['https://dns.example/q#DIRECT']", false},
                      DnsProxyCase{"no fragment", "nameserver: ['https://dns.example/q']", false},
                      DnsProxyCase{"option only", "nameserver: ['tls://1.1.1.1#ecs=1.2.3.0/24']", false},
                      DnsProxyCase{"fallback through a group", "fallback: 'tls://8.8.8.8#Out'", true},
                      DnsProxyCase{"policy server through a group", "nameserver-policy: {'+.lan': ['udp://10.0.0.1#Home']}", true},
                      DnsProxyCase{"rules respected", "respect-rules: true", true}),
    kolven::case_tables::CaseName());

TEST(ConfigBuild, HostsSplitIntoListsOnlyForSeveralAddresses)
{
    auto state = baseState("hosts:\n  own.lan: 10.0.0.2\n");
    state.realPatchConfig.hosts = {{"a.lan", "10.0.0.1, 10.0.0.3"}, {"b.lan", "10.0.0.4"}};
    const Plain hosts = built(state).value("hosts");
    // The profile's own host stays first and the hosts from the settings are added after it.
    EXPECT_EQ(keysOf(hosts), (QStringList{"own.lan", "a.lan", "b.lan"}));
    // The text is split at the comma and the space is trimmed, giving two entries. A single
    // address, as for b.lan, stays plain text and does not become a list of one.
    EXPECT_EQ(texts(hosts["a.lan"]), (QStringList{"10.0.0.1", "10.0.0.3"}));
    EXPECT_EQ(hosts["b.lan"], Plain("10.0.0.4"));
}

TEST(ConfigBuild, RuleListOrderAndMatchTargets)
{
    const char* raw = "rules:\n  - DOMAIN,a.com,DIRECT\n  - MATCH,Final\n";
    auto state = baseState(raw);
    // The lower-case target match is a placeholder. It is replaced with the target of the
    // profile's MATCH rule, here Final, while a real target such as REJECT is left alone. Added
    // rules go in front of the profile's, so they are tried before its closing MATCH.
    state.addedRules = {rule("DOMAIN,x.com,match"), rule("DOMAIN,y.com,REJECT")};
    EXPECT_EQ(texts(built(state).value("rules")),
              (QStringList{"DOMAIN,x.com,Final", "DOMAIN,y.com,REJECT", "DOMAIN,a.com,DIRECT", "MATCH,Final"}));

    // A target set in the state takes precedence over the profile's Final, and the spaces around
    // it are trimmed.
    state.matchTarget = QStringLiteral("  Chosen ");
    EXPECT_EQ(texts(built(state).value("rules")).first(), "DOMAIN,x.com,Chosen");

    // With neither a set target nor a MATCH rule there is nothing to put in, so the placeholder
    // stays as written.
    auto noMatch = baseState("rules:\n  - DOMAIN,a.com,DIRECT\n");
    noMatch.addedRules = {rule("DOMAIN,x.com,match")};
    EXPECT_EQ(texts(built(noMatch).value("rules")).first(), "DOMAIN,x.com,match");

    // A custom profile's own rules replace both the document's and the added rules.
    auto custom = baseState(raw);
    custom.rules = {rule("DOMAIN,c.com,Proxy")};
    custom.addedRules = {rule("DOMAIN,x.com,DIRECT")};
    const RealProfile result = buildRealProfile(custom);
    EXPECT_EQ(texts(util::loadPlainYaml(result.yaml)["rules"]), QStringList{"DOMAIN,c.com,Proxy"});
    // The count follows the rules that were written, not the two that the raw profile holds or the
    // added one.
    EXPECT_EQ(result.counts.rules, 1);

    // Without added rules the document's own rules are taken over whole, at the key's place.
    const RealProfile ownOnly = buildRealProfile(baseState(raw));
    const Plain ownDoc = util::loadPlainYaml(ownOnly.yaml);
    EXPECT_EQ(texts(ownDoc["rules"]), (QStringList{"DOMAIN,a.com,DIRECT", "MATCH,Final"}));
    // rules is the first key in the profile, and filling it does not move it behind the generated
    // keys.
    EXPECT_EQ(keysOf(ownDoc).first(), "rules");
    EXPECT_EQ(ownOnly.counts.rules, 2);

    // The last MATCH decides when there are several, and a line that is not a rule is skipped
    // without failing the search.
    EXPECT_EQ(lastMatchTarget({"MATCH,First", "DOMAIN,a.com,DIRECT", "MATCH,Last", "bogus line"}), QString("Last"));
    EXPECT_EQ(lastMatchTarget({"DOMAIN,a.com,DIRECT"}), std::nullopt);
}

TEST(ConfigBuild, ProvidersAreConfinedToTheProfileProviderFolder)
{
    // None of the paths given here may survive. An http or file provider gets a path inside the
    // profile's provider folder, and an inline one loses its path, since its content is in the
    // payload.
    auto state = baseState("proxy-providers:\n"
                           "  sub:\n    type: http\n    url: https://x.example/sub\n    path: ../../../../etc/passwd\n"
                           "  local:\n    type: file\n    path: /etc/shadow\n"
                           "  inl:\n    type: inline\n    path: /tmp/evil\n    payload: []\n"
                           "rule-providers:\n  ads:\n    type: http\n    url: https://x.example/ads\n");
    // These come from the application and not from the profile, and ads is declared in both places
    // on purpose to test which entry wins.
    state.injectedRuleProviders = yamlMap("managed:\n  type: http\n  path: /data/rules/managed.yaml\n"
                                          "ads:\n  type: http\n  path: /data/rules/injected.yaml\n");
    const PlainMap doc = built(state);
    const QString base = QStringLiteral("/data/profiles/providers/42/");
    const Plain& proxies = doc.value("proxy-providers");
    // With a URL, the file name is the digest of name@url, so two providers that share a URL still
    // get separate files. Without one, as for local, it is the digest of section/name.
    EXPECT_EQ(proxies["sub"]["path"], Plain(base + "proxies/" + util::toMd5("sub@https://x.example/sub")));
    EXPECT_EQ(proxies["local"]["path"], Plain(base + "proxies/" + util::toMd5("proxy-providers/local")));
    EXPECT_FALSE(proxies["inl"].asMap().contains("path"));

    const Plain& rules = doc.value("rule-providers");
    EXPECT_EQ(keysOf(rules), (QStringList{"managed", "ads"}));
    // An injected provider keeps its path as given, even outside the profile's folder.
    EXPECT_EQ(rules["managed"]["path"], Plain("/data/rules/managed.yaml"));
    // For a name declared on both sides the profile's entry wins: the path is derived from its URL
    // and is not the injected one.
    EXPECT_EQ(rules["ads"]["path"], Plain(base + "rules/" + util::toMd5("ads@https://x.example/ads")));
}

TEST(ConfigBuild, LegacyProviderFileMovesToItsNewName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto state = baseState("proxy-providers:\n  sub:\n    type: http\n    url: https://x.example/sub\n");
    // The build touches the disk here, so the state has to point at a real folder instead of the
    // fixed path in baseState.
    state.profilesPath = dir.path();
    const QString folder = dir.path() + "/providers/42/proxies/";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The legacy name is the digest of the URL alone, while the new one also includes the
    // provider's name. Building the profile is what triggers the move.
    QFile legacy(folder + util::toMd5("https://x.example/sub"));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write("old");
    // Closing flushes the content and releases the handle, because some platforms refuse to move a
    // file that is still open.
    legacy.close();
    (void)buildRealProfile(state);
    EXPECT_FALSE(QFile::exists(legacy.fileName()));
    EXPECT_TRUE(QFile::exists(folder + util::toMd5("sub@https://x.example/sub")));
}

TEST(ConfigBuild, SniffPortsBecomeTextAndWrongKindsFail)
{
    // In YAML, 80 is a number and 8080-8090 is text; both have to read back as text entries.
    auto state = baseState("sniffer:\n  sniff:\n    HTTP:\n      ports: [80, 8080-8090]\n");
    EXPECT_EQ(texts(built(state).value("sniffer")["sniff"]["HTTP"]["ports"]), (QStringList{"80", "8080-8090"}));

    // Each snippet puts the wrong kind of value under a known key: a list for hosts, a number for
    // profile, a list as a rule, a list for sniff and a single text for nameserver.
    for (const char* raw : {"hosts: [a]\n", "profile: 3\n", "rules: [[1]]\n", "sniffer:\n  sniff: [x]\n",
                            "dns:\n  enable: true\n  nameserver: tls://x\n"}) {
        auto bad = baseState(raw);
        // Makes the build extend the nameserver list, which the last snippet gives as a single
        // text.
        bad.appendSystemDns = true;
        EXPECT_THROW((void)buildRealProfile(bad), models::FormatError) << raw;
    }
}

TEST(ScriptExtension, EvaluatesThroughTheInjectedEvaluator)
{
    QString seenConfig;
    // script and config are taken by value so that the coroutine frame owns them. seenConfig is
    // captured by reference, so the evaluator must not outlive this test. The script text only
    // selects which answer to give.
    setScriptEvaluator([&seenConfig](QString script, QString config) -> QCoro::Task<QString> {
        seenConfig = config;
        if (script == "throw")
            throw std::runtime_error("ReferenceError: x is not defined");
        if (script == "list")
            co_return QStringLiteral("[1]");
        if (script == "bad")
            co_return QStringLiteral("{oops");
        co_return QStringLiteral("{\"mode\":\"global\",\"rules\":[]}");
    });
    PlainMap config = yamlMap("mode: rule\n");
    const PlainMap result = runtime::blockOn(handleEvaluate("ok", config));
    EXPECT_EQ(result.value("mode"), Plain("global"));
    // handleEvaluate adds the missing key to the caller's own map, so config is changed for the
    // calls that follow.
    EXPECT_TRUE(config.contains("proxy-providers"));
    // The script receives compact JSON in map order, with the added empty proxy-providers already
    // in it.
    EXPECT_EQ(seenConfig, R"({"mode":"rule","proxy-providers":{}})");

    // An exception from the evaluator arrives as a MessageException that keeps the original text.
    // ADD_FAILURE catches the case where nothing is thrown, which would otherwise pass unnoticed.
    try {
        (void)runtime::blockOn(handleEvaluate("throw", config));
        ADD_FAILURE();
    } catch (const util::MessageException& e) {
        EXPECT_TRUE(e.message().contains("ReferenceError"));
    }
    // [1] is valid JSON but not an object, so it is refused with a fixed message.
    try {
        (void)runtime::blockOn(handleEvaluate("list", config));
        ADD_FAILURE();
    } catch (const util::MessageException& e) {
        EXPECT_EQ(e.message(), "script did not return a configuration object");
    }
    // Malformed JSON is not wrapped: the parser's own exception reaches the caller.
    EXPECT_THROW((void)runtime::blockOn(handleEvaluate("bad", config)), nlohmann::json::parse_error);
    // Has to run before seenConfig goes out of scope, since the installed lambda refers to it.
    setScriptEvaluator({});
}
