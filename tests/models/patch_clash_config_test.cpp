/*
 * Checks how the application's core settings and their interception block are read, migrated,
 * written and reduced. JSON goes through fromJson, which fills defaults, converts older layouts
 * and either throws on damage or falls back, depending on the field. Writing has two routes:
 * toJson keeps the controller secret readable, while toStoredJson seals it and needs a sealing
 * key. The remaining tests cover derived forms, such as the block handed to the core and the
 * setup-only copy.
 */
#include "models/mitm.h"
#include "models/models_test_support.h"
#include "models/patch_clash_config.h"
#include "models/profile.h"

#include "platform/secure/secret_box.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

using kolven::test_support::j;

using SealedSecrets = kolven::test_support::SealingKeyTest;

} // namespace

TEST(Mitm, ReadsAndBuildsTheCoreBlock)
{
    const Mitm d = Mitm::fromJson(Json::object());
    EXPECT_EQ(d, Mitm {});
    EXPECT_TRUE(d.autoQuicBlock);
    // Fractions are cut off, not rounded: 500.9 becomes 500.
    EXPECT_EQ(Mitm::fromJson(j(R"({"capture-entries": 500.9})")).captureEntries, 500);
    EXPECT_THROW(Mitm::fromJson(j(R"({"hostname": "a"})")), FormatError);

    const Json block = d.coreJson({});
    // The whole default block is compared, so a field added to or removed from coreJson must be
    // changed here too.
    EXPECT_EQ(block, j(R"({"enable": false, "skip-server-cert-verify": false, "auto-quic-block": true, "h2": false,
        "hostname": [], "url-rewrite": [], "header-rewrite": [], "body-rewrite": [], "map-local": [], "script": [],
        "decrypt-tls": false, "ca-fingerprint": "", "limits": {"max-body-size": 4194304, "body-buffer": 33554432,
        "certificate-cache": 1024, "script-concurrency": 4, "script-memory": 268435456, "capture-entries": 2000,
        "capture-bytes": 67108864}})"));

    Mitm m;
    m.trustedFingerprint = "AB:CD";
    m.captureEntries = 500;
    m.capture = true;
    // decrypt-tls is now true although enable still has its default of false.
    EXPECT_EQ(m.coreJson({}).value("decrypt-tls", false), true);
    EXPECT_EQ(m.coreJson({})["ca-fingerprint"], "AB:CD");
    EXPECT_EQ(m.coreJson({})["limits"]["capture-entries"], 500);
    // The capture switch is not passed to the core, and the entry count appears only inside
    // "limits".
    EXPECT_FALSE(m.coreJson({}).contains("capture"));
    EXPECT_FALSE(m.coreJson({}).contains("capture-entries"));
    m.decryptUntrusted = true;
    // Allowing untrusted decryption blanks the fingerprint in the block, even though
    // trustedFingerprint still holds "AB:CD".
    EXPECT_EQ(m.coreJson({})["ca-fingerprint"], "");
    // The static limits hold the defaults, so the 500 set on this object does not show in them.
    EXPECT_EQ(Mitm::coreLimits()["capture-entries"], 2000);
    m.hostname = { "own.example" };
    // The hostname list in the block comes from the argument: "own.example" is neither used nor
    // merged in.
    EXPECT_EQ(m.coreJson({ { "merged.example" }, {}, {}, {}, {}, { "s" } })["hostname"], j(R"(["merged.example"])"));
    EXPECT_EQ(Mitm::fromJson(m.toJson()), m);
}

TEST(PatchClashConfig, LegacyMigrations)
{
    // Each row gives the stored JSON, the number of DNS keys expected after reading, and the exact
    // general keys in order.
    struct Case {
        const char* stored;
        std::size_t dnsKeys;
        std::vector<GeneralOverrideKey> general;
    } cases[] = {
        { R"({"dns": {}})", 20, { GeneralOverrideKey::unifiedDelay, GeneralOverrideKey::tcpConcurrent, GeneralOverrideKey::ipv6, GeneralOverrideKey::geodataLoader } },
        { R"({})", 0, { GeneralOverrideKey::unifiedDelay, GeneralOverrideKey::tcpConcurrent, GeneralOverrideKey::ipv6, GeneralOverrideKey::geodataLoader } },
        { R"({"test-url": "http://other/204"})", 0, { GeneralOverrideKey::unifiedDelay, GeneralOverrideKey::tcpConcurrent, GeneralOverrideKey::ipv6, GeneralOverrideKey::geodataLoader, GeneralOverrideKey::testUrl } },
        { R"({"dns": {}, "dns-override-keys": [], "general-override-keys": []})", 0, {} },
        { R"({"general-override-keys": ["ipv6", "ipv6", "nope", 3]})", 0, { GeneralOverrideKey::ipv6 } },
    };
    for (const auto& c : cases) {
        // A missing key list marks older data and is filled in: a "dns" section brings 20 DNS
        // keys, and four general keys are always added, with testUrl as a fifth when a test URL
        // was stored. A list that is present is taken as it is, so an empty one stays empty and
        // gets no migration.
        const PatchClashConfig p = PatchClashConfig::fromJson(j(c.stored));
        EXPECT_EQ(p.dnsOverrideKeys.size(), c.dnsKeys) << c.stored;
        EXPECT_EQ(p.generalOverrideKeys.items(), c.general) << c.stored;
    }
    // A null test URL counts as absent, so only the four standard keys are added.
    EXPECT_EQ(PatchClashConfig::fromJson(j(R"({"test-url": null})")).generalOverrideKeys.size(), 4u);
    // The older "tun" map held everything together. On reading, mtu and strict-route move to
    // tunOverride and are marked as overridden, while enable stays in tun and gets no key.
    const PatchClashConfig tun = PatchClashConfig::fromJson(j(R"({"tun": {"mtu": 1500, "strict-route": true, "enable": true}})"));
    EXPECT_TRUE(tun.tun.enable);
    EXPECT_EQ(tun.tunOverride.mtu, 1500);
    EXPECT_EQ(tun.tunOverrideKeys, (KeySet<TunOverrideKey> { TunOverrideKey::mtu, TunOverrideKey::strictRoute }));
}

TEST(PatchClashConfig, ReadsValuesAndFailsOnDamage)
{
    EXPECT_EQ(PatchClashConfig::fromJson(j(R"({"mixed-port": 7890.9})")).mixedPort, 7890);
    // These two fields fall back on a value they don't know, to off and clear. An unknown mode or
    // log level throws instead, as the list below shows.
    EXPECT_EQ(PatchClashConfig::fromJson(j(R"({"find-process-mode": "sometimes"})")).findProcessMode, FindProcessMode::off);
    EXPECT_EQ(PatchClashConfig::fromJson(j(R"({"interface-name-mode": 3})")).interfaceNameMode, InterfaceNameMode::clear);
    EXPECT_EQ(PatchClashConfig::fromJson(j(R"({"external-controller": "127.0.0.1:9090"})")).externalController, ExternalControllerStatus::open);

    // The spelling "geo-ip" is accepted on reading but becomes "geoip", which is also what gets
    // written. An unknown name such as "geo" throws.
    const PatchClashConfig geo = PatchClashConfig::fromJson(j(R"({"geox-url": {"geo-ip": "http://g"}})"));
    EXPECT_EQ(geo.geoXUrl, (GeoXUrl { { "geoip", "http://g" } }));
    EXPECT_EQ(geo.toJson()["geox-url"], j(R"({"geoip": "http://g"})"));

    // Each document has a single damaged value, so a row that stops throwing points straight at
    // its field. The number in quotes shows that text is not converted to a port.
    const char* broken[] = { R"({"mixed-port": "7890"})", R"({"mode": "fast"})", R"({"log-level": "trace"})",
        R"({"geodata-loader": "x"})", R"({"external-controller": "0.0.0.0:1"})", R"({"dns-override-keys": "enable"})",
        R"({"tun": []})", R"({"hosts": {"a": 1}})", R"({"geox-url": {"geo": "x"}})", R"({"mitm": {"enable": 1}})",
        R"({"allow-lan": "yes"})", R"({"secret": 5})" };
    for (const char* b : broken)
        EXPECT_THROW(PatchClashConfig::fromJson(j(b)), std::exception) << b;

    // Damage inside the salvaged sections costs only the damaged values.
    const PatchClashConfig salvaged = PatchClashConfig::fromJson(j(R"({"dns": {"enable": true, "ipv6": "x"}, "tun-override": {"gso": 1, "mtu": 1400}})"));
    EXPECT_TRUE(salvaged.dns.enable);
    EXPECT_EQ(salvaged.tunOverride.mtu, 1400);
}

TEST_F(SealedSecrets, SecretIsSealedAtRestAndNeverPrinted)
{
    PatchClashConfig p;
    p.externalController = ExternalControllerStatus::open;
    p.secret = "hunter2-secret";
    p.hosts.insert("a.local", "127.0.0.1");
    p.dnsOverrideKeys = { DnsOverrideKey::enable };
    p.globalUa = "ua";
    EXPECT_FALSE(p.toString().contains("hunter2"));
    EXPECT_TRUE(p.toString().contains("secret: ***"));
    EXPECT_TRUE(p.toString().startsWith("PatchClashConfig(mixedPort: 7890, "));

    // toJson keeps the secret as plain text, so its result must not be written to disk.
    // toStoredJson is the form for that, and fromJson reads both back to an equal object.
    EXPECT_EQ(p.toJson()["secret"], "hunter2-secret");
    const Json stored = p.toStoredJson();
    // The whole dump is searched, so a copy of the secret under another field would be caught too.
    EXPECT_FALSE(QString::fromStdString(stored.dump()).contains("hunter2"));
    EXPECT_TRUE(kolven::secure::isSealedSecret(QString::fromStdString(stored["secret"].get<std::string>())));
    EXPECT_EQ(PatchClashConfig::fromJson(stored), p);
    EXPECT_EQ(PatchClashConfig::fromJson(p.toJson()), p);
    // The count makes a newly written field show up here, as a reminder to cover it in fromJson
    // and the comparison.
    EXPECT_EQ(p.toJson().size(), 34u);

    Profile profile = Profile::normal("x");
    profile.ageSecretKey = "AGE-SECRET-KEY-1ABC";
    // Profile has no separate stored form here: its toJson already seals the age key.
    const Json pj = profile.toJson();
    EXPECT_FALSE(QString::fromStdString(pj.dump()).contains("AGE-SECRET-KEY"));
    EXPECT_EQ(Profile::fromJson(pj), profile);
}

TEST(PatchClashConfig, ControllerSecretSetupOnlyAndGeneralOverride)
{
    PatchClashConfig closed;
    closed.secret = "s";
    // With the controller closed, an existing secret is cleared, not kept for later.
    EXPECT_TRUE(closed.ensureControllerSecret().secret.isEmpty());
    PatchClashConfig open;
    open.externalController = ExternalControllerStatus::open;
    // An open controller with no secret gets a generated one of 16 characters.
    const QString made = open.ensureControllerSecret().secret;
    EXPECT_EQ(made.size(), 16);
    // isLetterOrNumber also accepts letters outside ASCII, so the limit of 128 is checked
    // separately.
    EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }));
    open.secret = "kept";
    // A secret already set is kept, so repeated calls do not change it.
    EXPECT_EQ(open.ensureControllerSecret(), open);
    EXPECT_EQ(PatchClashConfig {}.ensureControllerSecret(), PatchClashConfig {});

    PatchClashConfig p;
    p.mitm.capture = true;
    p.mitm.enable = true;
    p.mixedPort = 1;
    p.socksPort = 2;
    p.mode = Mode::global;
    // The copy resets some fields to their defaults and keeps others: mixedPort goes from 1 back
    // to 7890 and mode from global to rule, while socksPort 2 and the mitm enable flag stay.
    const PatchClashConfig s = p.setupOnly();
    EXPECT_FALSE(s.mitm.capture);
    EXPECT_TRUE(s.mitm.enable);
    EXPECT_EQ(s.mixedPort, 7890);
    EXPECT_EQ(s.socksPort, 2);
    EXPECT_EQ(s.mode, Mode::rule);
    // Applying it twice gives the same result as once.
    EXPECT_EQ(s.setupOnly(), s);

    PatchClashConfig g;
    // All general keys are selected, testUrl among them, yet the result holds just the four values
    // below.
    for (auto k : allOverrideKeyValues<GeneralOverrideKey>())
        g.generalOverrideKeys.insert(k);
    EXPECT_EQ(g.generalOverrideJson(), j(R"({"unified-delay": true, "tcp-concurrent": true, "ipv6": false, "geodata-loader": "memconservative"})"));
}

TEST(PatchClashConfig, CredentialsAreNeverStoredInTheClearWithoutAKey)
{
    // Without a sealing key, writing must throw. Falling back to plain text would put the
    // credential on disk readable.
    kolven::secure::setKeyForTesting({});
    PatchClashConfig p;
    p.secret = "s3cret";
    EXPECT_THROW((void)p.toStoredJson(), std::exception);
    Profile profile = Profile::normal("x");
    profile.ageSecretKey = "AGE-SECRET-KEY-1ABC";
    EXPECT_THROW((void)profile.toJson(), std::exception);
    // Plain values stored by older versions are still read.
    EXPECT_EQ(PatchClashConfig::fromJson(j(R"({"secret": "old"})")).secret, "old");
}
