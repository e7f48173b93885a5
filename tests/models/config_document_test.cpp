/*
 * Checks how the Config document is read from JSON and written back, then how core update
 * parameters and log records are built. Config::fromJson rewrites legacy keys, reads each section
 * and drops values it cannot use with a logged warning, while Config::strictFromJson throws
 * FormatError instead. The config tests share the SealingKeyTest fixture, since toJson hides
 * passwords and reading them back needs the key that was in force when they were written.
 * ScopedLogCapture has to be alive before a read for its warnings to be counted, so it is created
 * just ahead of the call under test.
 */
#include "models/config.h"
#include "models/models_test_support.h"
#include "models/core_requests.h"
#include "models/log_record.h"

#include "platform/runtime/common_print.h"
#include "platform/secure/secret_box.h"

#include <gtest/gtest.h>

using namespace kolven::models;
using kolven::runtime::ScopedLogCapture;

namespace {

using kolven::test_support::j;

using ConfigDocumentTest = kolven::test_support::SealingKeyTest;

} // namespace

// A missing document and an empty one differ in a single point: std::nullopt yields the default
// hot keys, whereas {} yields none. Once the defaults are copied into the empty result, the two
// configs compare equal, which shows that everything else compared falls back to the same values.
TEST_F(ConfigDocumentTest, AbsentAndEmptyDocuments)
{
    const Config absent = Config::realFromJson(std::nullopt);
    EXPECT_EQ(absent.hotKeyActions, defaultHotKeyActions());
    EXPECT_FALSE(absent.currentProfileId.has_value());
    EXPECT_FALSE(absent.davProps.has_value());
    EXPECT_EQ(absent.themeProps.primaryColor, kDefaultPrimaryColor);
    EXPECT_FALSE(absent.windowProps.savedSize().has_value());

    Config empty = Config::realFromJson(j("{}"));
    EXPECT_TRUE(empty.hotKeyActions.empty());
    empty.hotKeyActions = defaultHotKeyActions();
    EXPECT_EQ(empty, absent);
}

// Sections are changed before writing so that a field lost by either the writer or the reader
// shows up as an inequality.
TEST_F(ConfigDocumentTest, RoundTripKeepsEveryFieldAndKeyOrder)
{
    Config c = Config::defaultConfig();
    c.currentProfileId = 42;
    c.davProps = DAVProps {QStringLiteral("https://dav"), QStringLiteral("me"), QStringLiteral("pw"), QStringLiteral("b.zip")};
    c.networkProps.authentication = {true, QStringLiteral("u"), QStringLiteral("secret-pass")};
    c.vpnProps.accessControlProps.acceptList = {QStringLiteral("app")};
    c.themeProps.themeMode = ThemeMode::dark;
    c.proxiesStyleProps.layout = ProxiesLayout::tight;
    // The nullopt among the window values makes the round trip cover an absent optional next to
    // present ones.
    c.windowProps = {1200, 800, 10, std::nullopt, 2};
    c.patchClashConfig.mixedPort = 7999;
    c.appSettingProps.autoRun = true;
    c.excludeSSIDs = {QStringLiteral("home")};

    // Iteration follows insertion order, not the alphabet, so the list below fixes the order in
    // which toJson adds its keys. The member windowProps is stored under windowGeometry; a reader
    // looking for the member name would miss it.
    const Json written = c.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> {"currentProfileId", "hotKeyActions", "appSettingProps", "davProps",
                        "networkProps", "vpnProps", "themeProps", "proxiesStyleProps", "windowGeometry",
                        "patchClashConfig", "excludeSSIDs"}));
    // The whole dumped text is searched, so a plain password would be found under whatever key it
    // was written. The two-letter password is looked for with its quotes, because the bare letters
    // could occur by chance inside another string.
    const QString text = QString::fromStdString(written.dump());
    EXPECT_FALSE(text.contains(QStringLiteral("secret-pass")));
    EXPECT_FALSE(text.contains(QStringLiteral("\"pw\"")));

    ScopedLogCapture log;
    // The strict reader gets a document that has been through text, the lenient one gets the value
    // in memory. Both must give the same config, and the empty log proves that the lenient reader
    // salvaged nothing from an intact document.
    EXPECT_EQ(Config::strictFromJson(Json::parse(written.dump())), c);
    EXPECT_EQ(Config::fromJson(written), c);
    EXPECT_TRUE(log.lines().empty());

    // toString is a second way out for the password and masks it separately from toJson, so it
    // needs its own check.
    const QString shown = c.toString();
    EXPECT_FALSE(shown.contains(QStringLiteral("secret-pass")));
    EXPECT_TRUE(shown.contains(QStringLiteral("password: ***")));
}

TEST_F(ConfigDocumentTest, LegacyRouteMode)
{
    const auto bypass = Config::fromJson(j(
        R"({"networkProps":{"routeMode":"bypassPrivate"},"patchClashConfig":{"tun":{"route-address":["1.0.0.0/8"]}}})"));
    EXPECT_TRUE(bypass.networkProps.bypassPrivateRoute);
    EXPECT_TRUE(bypass.patchClashConfig.tun.routeAddress.isEmpty());

    const auto other = Config::fromJson(
        j(R"({"networkProps":{"routeMode":"config"},"patchClashConfig":{"tun":{"route-address":["1.0.0.0/8"]}}})"));
    EXPECT_FALSE(other.networkProps.bypassPrivateRoute);
    EXPECT_EQ(other.patchClashConfig.tun.routeAddress, QStringList {QStringLiteral("1.0.0.0/8")});

    // When both forms are present the newer key wins: the explicit false is not overwritten by the
    // true that routeMode would give.
    const auto both = Config::fromJson(j(R"({"networkProps":{"routeMode":"bypassPrivate","bypassPrivateRoute":false}})"));
    EXPECT_FALSE(both.networkProps.bypassPrivateRoute);

    // The migration returns its result and must leave the caller's document alone. The copy taken
    // beforehand also reveals a change deep inside a nested section.
    const Json input = j(R"({"networkProps":{"routeMode":"bypassPrivate"}})");
    const Json before = input;
    (void)withLegacyRouteMode(input);
    EXPECT_EQ(input, before);
}

TEST_F(ConfigDocumentTest, LegacyTestUrl)
{
    const auto moved = Config::fromJson(j(R"({"appSettingProps":{"testUrl":"https://t"}})"));
    // Comparing the whole section with one read from test-url directly shows that moving the
    // address changes nothing else in it.
    EXPECT_EQ(moved.patchClashConfig, PatchClashConfig::fromJson(j(R"({"test-url":"https://t"})")));
    EXPECT_EQ(moved.patchClashConfig.testUrl, QStringLiteral("https://t"));

    // A test-url already in the core section is kept, so the migration fills a gap and does not
    // overwrite.
    const auto kept = Config::fromJson(j(R"({"appSettingProps":{"testUrl":"https://t"},"patchClashConfig":{"test-url":"https://mine"}})"));
    EXPECT_EQ(kept.patchClashConfig.testUrl, QStringLiteral("https://mine"));
    // An empty legacy address counts as nothing to move, and the core section stays at its
    // defaults.
    EXPECT_EQ(Config::fromJson(j(R"({"appSettingProps":{"testUrl":""}})")).patchClashConfig, PatchClashConfig {});
}

TEST_F(ConfigDocumentTest, LegacyOverrideDns)
{
    using K = DnsOverrideKey;
    Json all = Json::array();
    for (const char* key : OverrideKeyInfo<K>::kKeys)
        all.push_back(key);
    // The later counts are measured against the full key list, so a key added to or removed from
    // DnsOverrideKey stops the test here first.
    ASSERT_EQ(all.size(), 31u);

    // With the old flag at false, none of the 31 stored keys survive: the flag outranks the stored
    // set.
    Json off = j(R"({"overrideDns":false,"patchClashConfig":{}})");
    off["patchClashConfig"]["dns-override-keys"] = all;
    EXPECT_TRUE(Config::fromJson(off).patchClashConfig.dnsOverrideKeys.empty());

    // With the flag at true, the 31 keys are cut to the 11 the migration allows. directNameserver
    // passes this filter and enable does not.
    Json on = off;
    on["overrideDns"] = true;
    const auto keys = Config::fromJson(on).patchClashConfig.dnsOverrideKeys;
    EXPECT_EQ(keys.size(), 11u);
    EXPECT_TRUE(keys.contains(K::directNameserver));
    EXPECT_FALSE(keys.contains(K::enable));

    // A legacy core section without a key set gets the legacy keys first, then the intersection.
    const auto legacy = Config::fromJson(j(R"({"overrideDns":true,"patchClashConfig":{"dns":{}}})"));
    // With no stored set there are nine keys, not 11. directNameserver passes the filter above
    // when it is already stored, but it is not supplied from here.
    EXPECT_EQ(legacy.patchClashConfig.dnsOverrideKeys,
        (KeySet<K> {K::listen, K::ipv6, K::preferH3, K::enhancedMode, K::fakeIpFilter, K::defaultNameserver,
            K::nameserver, K::fallback, K::proxyServerNameserver}));

    // A flag that is not a boolean has the same effect as false, and reading still does not fail.
    Json odd = on;
    odd["overrideDns"] = "yes";
    EXPECT_TRUE(Config::fromJson(odd).patchClashConfig.dnsOverrideKeys.empty());
    // Without the flag no migration takes place, so the key set equals that of a default
    // PatchClashConfig.
    EXPECT_EQ(Config::fromJson(j(R"({"patchClashConfig":{}})")).patchClashConfig.dnsOverrideKeys,
        PatchClashConfig {}.dnsOverrideKeys);
}

TEST_F(ConfigDocumentTest, SalvageLosesOnlyTheDamagedValues)
{
    // A warning path is as narrow as the damage permits. One bad hot key among three is named by
    // index as hotKeyActions[2], but if no entry survives the list itself is named. An object
    // without what it needs, such as davProps with just a user, is dropped and named whole.
    // Several paths in one document are joined by a comma in a single line.
    struct Case {
        const char* doc;
        const char* warning; // the dropped paths, or "" when nothing is logged under "config"
    } cases[] = {
        {R"({"currentProfileId":"7","excludeSSIDs":["a"]})", "currentProfileId"},
        {R"({"hotKeyActions":[{"action":"view"},{"action":"exit"},{"action":"fly"}],"excludeSSIDs":["a"]})",
            "hotKeyActions[2]"},
        {R"({"hotKeyActions":[{"action":"fly"},3],"excludeSSIDs":["a"]})", "hotKeyActions"},
        {R"({"davProps":{"user":"me"},"excludeSSIDs":["a"]})", "davProps"},
        {R"({"networkProps":{"systemProxy":"on","appendSystemDns":true},"excludeSSIDs":["a"]})",
            "networkProps.systemProxy"},
        {R"({"vpnProps":{"accessControlProps":{"mode":"all","enable":true}},"excludeSSIDs":["a",1]})",
            "vpnProps.accessControlProps.mode, excludeSSIDs[1]"},
        {R"({"windowGeometry":{"width":"wide","height":600},"excludeSSIDs":["a"]})", "windowGeometry.width"},
        {R"({"proxiesStyleProps":{"layout":"roomy","type":"tab"},"excludeSSIDs":["a"]})", "proxiesStyleProps.layout"},
        {R"({"patchClashConfig":{"mixed-port":"x","allow-lan":true,"log-level":"loud"},"excludeSSIDs":["a"]})",
            "patchClashConfig.mixed-port, patchClashConfig.log-level"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps the expected count at one line, whatever earlier
        // cases logged.
        ScopedLogCapture log;
        const Config config = Config::fromJson(j(c.doc));
        // The intact neighbour must survive whatever is damaged beside it, including the case
        // where its own list holds a number that is dropped.
        EXPECT_EQ(config.excludeSSIDs, QStringList {QStringLiteral("a")}) << c.doc;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.doc;
        // The colon straight after the expected paths makes this an exact match of the list: one
        // more dropped path would stand between them and fail the check. The reason that follows
        // is left open.
        EXPECT_TRUE(lines[0].text.startsWith(
            QStringLiteral("[APP] Discarded damaged config values ") + QString::fromUtf8(c.warning) + QStringLiteral(": ")))
            << lines[0].text.toStdString();
    }

    const auto kept = Config::fromJson(j(
        R"({"hotKeyActions":[{"action":"view"},{"action":"exit"},{"action":"fly"}],"networkProps":{"systemProxy":"on","appendSystemDns":true},"windowGeometry":{"width":"wide","height":600}})"));
    // Three entries go in and two come out, because fly is no known action.
    EXPECT_EQ(kept.hotKeyActions.size(), 2u);
    EXPECT_TRUE(kept.networkProps.appendSystemDns);
    EXPECT_TRUE(kept.networkProps.systemProxy);
    EXPECT_EQ(kept.windowProps.height, 600);
    // A fractional number is accepted and cut to 7, unlike the text "7" in the first case, which
    // is treated as damage.
    EXPECT_EQ(Config::fromJson(j(R"({"currentProfileId":7.9})")).currentProfileId, 7);

    // The core settings lose only their damaged values, and the DNS section inside them only its own.
    ScopedLogCapture coreLog;
    const auto core = Config::fromJson(j(
        R"({"patchClashConfig":{"mixed-port":"x","allow-lan":true,"dns":{"ipv6":"yes","enable":true}},"excludeSSIDs":["a"]})"));
    EXPECT_EQ(core.patchClashConfig.mixedPort, PatchClashConfig {}.mixedPort);
    EXPECT_TRUE(core.patchClashConfig.allowLan);
    EXPECT_TRUE(core.patchClashConfig.dns.enable);
    EXPECT_FALSE(core.patchClashConfig.dns.ipv6);
    EXPECT_EQ(core.excludeSSIDs, QStringList {QStringLiteral("a")});
    // The path list ends after mixed-port, so the bad ipv6 value inside dns is not repeated in the
    // warning for the enclosing config.
    EXPECT_EQ(coreLog.count(QStringLiteral("Discarded damaged config values patchClashConfig.mixed-port: ")), 1);

    // The strict reader refuses the same document that the lenient one salvages in the first case,
    // and also a list where a section object belongs.
    EXPECT_THROW((void)Config::strictFromJson(j(R"({"currentProfileId":"7"})")), FormatError);
    EXPECT_THROW((void)Config::strictFromJson(j(R"({"networkProps":[]})")), FormatError);
}

// The app settings and theme sections do their own salvage. Their warnings carry their own label
// and a path relative to the section, so delayTestTimeout appears without appSettingProps in
// front, and nothing is logged a second time under config.
TEST_F(ConfigDocumentTest, NestedSalvageReportsUnderItsOwnLabel)
{
    ScopedLogCapture log;
    const auto c = Config::fromJson(j(R"({"appSettingProps":{"delayTestTimeout":"5000","autoRun":true}})"));
    EXPECT_TRUE(c.appSettingProps.autoRun);
    // The text "5000" is not converted to a number; the field falls back to 8000.
    EXPECT_EQ(c.appSettingProps.delayTestTimeout, 8000);
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged app settings values delayTestTimeout: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged config values")), 0);

    ScopedLogCapture themeLog;
    const auto t = Config::fromJson(j(R"({"themeProps":{"themeMode":"dusk","pureBlack":true}})"));
    EXPECT_TRUE(t.themeProps.pureBlack);
    EXPECT_EQ(themeLog.count(QStringLiteral("Discarded damaged theme settings values themeMode: ")), 1);
}

TEST_F(ConfigDocumentTest, SealedPasswordWithoutKeyIsDroppedNotFatal)
{
    Config c;
    c.networkProps.authentication = {true, QStringLiteral("u"), QStringLiteral("p")};
    c.networkProps.appendSystemDns = true;
    const Json written = c.toJson();
    // The key is cleared after toJson has written the password and before fromJson reads it. In
    // any other order the password could not be sealed, or could still be opened.
    kolven::secure::setKeyForTesting({});
    ScopedLogCapture log;
    const Config read = Config::fromJson(written);
    // The loss stays confined to the password: the user name in the same object and the
    // neighbouring setting are still read.
    EXPECT_TRUE(read.networkProps.appendSystemDns);
    EXPECT_EQ(read.networkProps.authentication.username, QStringLiteral("u"));
    EXPECT_TRUE(read.networkProps.authentication.password.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("networkProps.authentication.password")));
}

TEST(UpdateParamsTest, OptionalBooleansFollowTheOverrideKeys)
{
    // No override key is set, so the optional booleans are written as null. They still count
    // towards the 16 keys: an option that is not overridden is present with null rather than left
    // out.
    PatchClashConfig config;
    CoreOptions options {QStringLiteral("https://t"), false, 5000, false};
    const Json none = toUpdateParams(config, {}, options).toJson();
    EXPECT_EQ(none.size(), 16u);
    EXPECT_TRUE(none["ipv6"].is_null());
    EXPECT_TRUE(none["tcp-concurrent"].is_null());
    EXPECT_TRUE(none["unified-delay"].is_null());
    EXPECT_EQ(none["authentication"], Json::array());
    EXPECT_EQ(none["external-controller"], "");
    EXPECT_EQ(none["options"]["mitm-capture"], false);
    EXPECT_EQ(none["tun"], config.tun.coreJson());

    // Inserting the key is what lets the ipv6 value through. unified-delay has no key inserted and
    // stays null, so each boolean follows its own key.
    config.generalOverrideKeys.insert(GeneralOverrideKey::ipv6);
    config.ipv6 = true;
    config.externalController = ExternalControllerStatus::open;
    config.secret = QStringLiteral("s3cret");
    AuthenticationProps auth {true, QStringLiteral("u"), QStringLiteral("p")};
    const auto params = toUpdateParams(config, auth.credentials(), options);
    const Json some = params.toJson();
    EXPECT_EQ(some["ipv6"], true);
    EXPECT_TRUE(some["unified-delay"].is_null());
    // The open status becomes a fixed local address, whereas the first half of the test gets an
    // empty text.
    EXPECT_EQ(some["external-controller"], "127.0.0.1:9090");
    EXPECT_EQ(some["authentication"], Json::array({"u:p"}));
    // toJson has to carry the user and password pair for the core, so it is toString, the form for
    // display, that must leave out both the secret and the credentials.
    EXPECT_FALSE(params.toString().contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(params.toString().contains(QStringLiteral("u:p")));
}

TEST(LogRecordTest, StampsOnReceiptAndFallsBackToInfo)
{
    const auto l = Log::fromJson(j(R"({"LogLevel":"warning","Payload":"x","dateTime":"2000-01-01 00:00:00"})"));
    EXPECT_EQ(l.logLevel, LogLevel::warning);
    EXPECT_EQ(l.payload, QStringLiteral("x"));
    // The time in the message is ignored and replaced by the moment of reading. The length of 19
    // matches a form such as 2000-01-01 00:00:00, without fraction or zone.
    EXPECT_NE(l.dateTime, QStringLiteral("2000-01-01 00:00:00"));
    EXPECT_EQ(l.dateTime.size(), 19);
    EXPECT_EQ(Log::fromJson(j("{}")).logLevel, LogLevel::info);
    // A level that is missing or unknown becomes info, so the message is kept. A payload of the
    // wrong type does throw.
    EXPECT_EQ(Log::fromJson(j(R"({"LogLevel":"trace"})")).logLevel, LogLevel::info);
    EXPECT_THROW((void)Log::fromJson(j(R"({"Payload":3})")), FormatError);
    EXPECT_EQ(Log::app(QStringLiteral("hi")).logLevel, LogLevel::info);
    EXPECT_EQ(l.toJson().dump(), R"({"LogLevel":"warning","Payload":"x","dateTime":")" + l.dateTime.toStdString() + "\"}");
}
