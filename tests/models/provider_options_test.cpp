/*
 * Pins how provider options, profile overrides and subscription counters are read from JSON,
 * written back and turned into derived values. The records have two outputs with different rules:
 * toJson is the stored form that fromJson must read back to an equal record, while definition
 * leaves out what is not set. Strict readers throw FormatError on a value of the wrong kind;
 * safeFromJson instead drops the damaged part and logs it. The subscription tests go from header
 * text to counters, then to usage and expiry.
 */
#include "models/profile_overrides.h"
#include "models/models_test_support.h"
#include "models/proxy_provider_options.h"
#include "models/subscription_info.h"

#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {
using kolven::test_support::j;
} // namespace

TEST(ProxyProviderOptions, Definition)
{
    // With nothing set, the definition is an empty object, with no null entries or empty blocks.
    EXPECT_EQ(ProxyProviderOptions {}.definition(), Json::object());

    // One health-check value is enough to bring in the block, and the block then carries enable
    // and the default URL as well. The interval and timeout stay out because they are unset.
    ProxyProviderOptions lazy;
    lazy.healthCheck.lazy = false;
    EXPECT_EQ(lazy.definition(), j((std::string(R"({"health-check": {"enable": true, "url": ")") + kDefaultTestUrl + R"(", "lazy": false}})").c_str()));

    // An empty url, status or prefix does not create its block, yet an empty filter is still
    // written. memberLayout does not appear in the definition.
    ProxyProviderOptions blanks;
    blanks.healthCheck.url = "";
    blanks.healthCheck.expectedStatus = "";
    blanks.proxyOverride.additionalPrefix = "";
    blanks.filter = "";
    blanks.memberLayout = QStringList { "filter" };
    EXPECT_EQ(blanks.definition(), j(R"({"filter": ""})"));

    ProxyProviderOptions ip;
    ip.proxyOverride.ipVersion = IpVersion::ipv6Prefer;
    ip.excludeFilter = "HK";
    EXPECT_EQ(ip.definition(), j(R"({"exclude-filter": "HK", "override": {"ip-version": "ipv6-prefer"}})"));
}

TEST(ProxyProviderOptions, JsonForm)
{
    EXPECT_EQ(ProxyProviderOptions::fromJson(Json::object()), ProxyProviderOptions {});
    ProxyProviderOptions o;
    // Braced values follow member order, so reordering the struct's members changes what this line
    // sets.
    o.healthCheck = { "http://x", 300, 5000, true, "204" };
    o.filter = "JP";
    o.proxyOverride = { "[p] ", std::nullopt, true, false, IpVersion::dual };
    o.memberLayout = QStringList { "filter", "excludeFilter" };
    EXPECT_EQ(ProxyProviderOptions::fromJson(o.toJson()), o);
    // Unlike definition, the stored form writes unset values as null, so its set of keys stays the
    // same for a default record.
    EXPECT_EQ(ProxyProviderOptions {}.toJson(), j(R"({"health-check": {"url": null, "interval": null, "timeout": null, "lazy": null,
        "expected-status": null}, "filter": null, "exclude-filter": null, "override": {"additional-prefix": null,
        "additional-suffix": null, "udp": null, "skip-cert-verify": null, "ip-version": null}, "memberLayout": null})"));
    // An unknown enum word and a block that is not an object are both errors; neither falls back
    // to a default.
    EXPECT_THROW(ProxyProviderOptions::fromJson(j(R"({"override": {"ip-version": "ipv5"}})")), FormatError);
    EXPECT_THROW(ProxyProviderOptions::fromJson(j(R"({"health-check": "x"})")), FormatError);
}

TEST(ProfileOverrides, ReadsWritesAndSalvages)
{
    const ProfileOverrides d = ProfileOverrides::fromJson(Json::object());
    EXPECT_EQ(d, ProfileOverrides {});
    std::vector<std::string> keys;
    const Json dj = d.toJson();
    // The vector comparison holds the order as well as the names: proxy-providers comes after tun,
    // so keys are not sorted alphabetically.
    for (const auto& [k, v] : dj.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string> { "dns", "dns-override-keys", "ntp", "ntp-override-keys", "sniffer",
                        "sniffer-override-keys", "tun", "tun-override-keys", "proxy-providers" }));
    EXPECT_EQ(d.toJson()["proxy-providers"], Json::object());

    EXPECT_THROW(ProfileOverrides::fromJson(j(R"({"dns": "x"})")), FormatError);
    // The capture must exist before safeFromJson runs, or the line checked below would not be in
    // it.
    kolven::runtime::ScopedLogCapture logs;
    // Three outcomes from one document: the damaged dns becomes a default Dns, the unknown key
    // "bogus" is dropped from its set, and the readable ntp and provider values survive.
    const ProfileOverrides s = ProfileOverrides::safeFromJson(j(R"({"dns": "x", "ntp": {"enable": true},
        "ntp-override-keys": ["enable", "bogus"], "proxy-providers": {"p": {"filter": "a"}}})"));
    EXPECT_EQ(s.dns, Dns {});
    EXPECT_TRUE(s.ntp.enable);
    EXPECT_EQ(s.ntpOverrideKeys, KeySet<NtpOverrideKey> { NtpOverrideKey::enable });
    EXPECT_EQ(s.proxyProviders.find("p")->filter, QStringLiteral("a"));
    // This has to stop the test on failure, since the next line indexes the first entry.
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.lines()[0].text.startsWith("[APP] Discarded damaged profile overrides values dns: "));

    ProfileOverrides full = s;
    full.dnsOverrideKeys = { DnsOverrideKey::nameserver, DnsOverrideKey::enable };
    full.tun.mtu = 1400;
    full.tunOverrideKeys = { TunOverrideKey::mtu };
    EXPECT_EQ(ProfileOverrides::fromJson(full.toJson()), full);
}

TEST(ProfileOverrides, OverAppTunAndStatus)
{
    ProfileTun app;
    app.mtu = 1500;
    app.strictRoute = true;
    app.udpTimeout = 60;
    ProfileOverrides own;
    own.tun.mtu = 1400;
    own.tun.strictRoute = false;
    own.tunOverrideKeys = { TunOverrideKey::mtu };
    // The app's tun is the base and the profile's overridden keys go on top. Both sides override
    // mtu, so the profile's 1400 beats 1500; strictRoute is not among the profile's keys, so its
    // false loses to the app's true. The keys are merged without repeating mtu, which leaves two.
    const ProfileOverrides r = own.overAppTun(app, { TunOverrideKey::mtu, TunOverrideKey::strictRoute });
    EXPECT_EQ(r.tun.mtu, 1400);
    EXPECT_TRUE(r.tun.strictRoute);
    EXPECT_EQ(r.tun.udpTimeout, 60);
    ASSERT_EQ(r.tunOverrideKeys.size(), 2u);
    EXPECT_EQ(r.tunOverrideKeys.items()[1], TunOverrideKey::strictRoute);
    const ProfileOverrides none = ProfileOverrides {}.overAppTun(app, {});
    EXPECT_EQ(none.tun, app);
    EXPECT_TRUE(none.tunOverrideKeys.empty());

    // With no override keys, custom DNS counts as enabled while NTP and sniffer do not. Adding the
    // enable key, with dns itself left at its default, turns the DNS answer to false.
    ProfileOverrides status;
    EXPECT_TRUE(status.customDnsEnabled());
    EXPECT_FALSE(status.customNtpEnabled());
    EXPECT_FALSE(status.customSnifferEnabled());
    status.dnsOverrideKeys = { DnsOverrideKey::enable };
    EXPECT_FALSE(status.customDnsEnabled());
}

TEST(SubscriptionInfo, ParsesHeader)
{
    // Expected values are in the order upload, download, total, expire. Names ignore case and
    // surrounding spaces, fractions are cut (12.7 gives 12), and unusable or non-finite numbers
    // leave 0. For a repeated name the last usable value wins: 3 then 4 gives 4, but 7 then "nope"
    // stays 7.
    struct Case {
        std::optional<QString> header;
        SubscriptionInfo expected;
    } cases[] = {
        { "upload=1024; download=2048; total=10240; expire=4096", { 1024, 2048, 10240, 4096 } },
        { " Upload = 5 ", { 5, 0, 0, 0 } },
        { "upload=1.9e3;download=12.7;total=-5", { 1900, 12, -5, 0 } },
        { "upload=;download=word;total=Infinity;expire=NaN", {} },
        { "upload=7;upload=nope", { 7, 0, 0, 0 } },
        { "upload=0x10;;noequals;download=3;download=4", { 16, 4, 0, 0 } },
        // One sign at most: a second one after "0x" would negate the most negative number.
        { "upload=-0x-8000000000000000;download=+0x+5;total=0x;expire=--5", {} },
        { "upload=-9223372036854775808;download=-0x7fffffffffffffff", { INT64_MIN, -INT64_MAX, 0, 0 } },
        { "", {} },
        { std::nullopt, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.expected) << c.header.value_or("null").toStdString();
}

TEST(SubscriptionInfo, UsageExpiryAndJson)
{
    // No total means no usage. Otherwise the share is held between 0 and 1: 20 of 5 gives 1.0 and
    // -10 of 5 gives 0.0. The extra parentheses keep the commas inside the braces from splitting
    // the macro's arguments.
    EXPECT_FALSE((SubscriptionInfo { 1, 1, 0, 0 }.usage()));
    EXPECT_EQ((SubscriptionInfo { 10, 10, 5, 0 }.usage()), 1.0);
    EXPECT_EQ((SubscriptionInfo { -10, 0, 5, 0 }.usage()), 0.0);
    EXPECT_DOUBLE_EQ(*(SubscriptionInfo { 1, 1, 4, 0 }.usage()), 0.5);
    EXPECT_FALSE((SubscriptionInfo { 0, 0, 0, 0 }.expireDate()));
    EXPECT_FALSE((SubscriptionInfo { 0, 0, 0, -1 }.expireDate()));
    // The expiry counts seconds, so 86400 becomes 86400000 milliseconds; zero and negative values
    // give no date.
    EXPECT_EQ((SubscriptionInfo { 0, 0, 0, 86400 }.expireDate()->toMSecsSinceEpoch()), 86400000);

    const SubscriptionInfo s { 1, 2, 3, 4 };
    EXPECT_EQ(SubscriptionInfo::fromJson(s.toJson()), s);
    // JSON numbers are cut to whole ones and null reads as 0, but a number written as text is
    // refused, unlike in the header.
    EXPECT_EQ(SubscriptionInfo::fromJson(j(R"({"upload": 1.9, "total": null})")), (SubscriptionInfo { 1, 0, 0, 0 }));
    EXPECT_THROW(SubscriptionInfo::fromJson(j(R"({"upload": "1"})")), FormatError);
    EXPECT_EQ(s.toString(), "SubscriptionInfo(upload: 1, download: 2, total: 3, expire: 4)");
}
