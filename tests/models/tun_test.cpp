/*
 * Covers two readings of one tun section: Tun, which forces the MTU into range, and ProfileTun,
 * which keeps the number as given. JSON enters through a strict reader that throws on a wrong
 * type, or through a salvaging one that drops the damaged values and logs their names. The
 * migration test joins the two types, turning an old tun section into a ProfileTun override plus
 * the list of keys it changes. The route tests follow how included and excluded ranges combine.
 */
#include "models/tun.h"
#include "models/models_test_support.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {
using kolven::test_support::j;
} // namespace

TEST(Tun, ReadsDefaultsAndClampsMtu)
{
    const Tun empty = Tun::fromJson(Json::object());
    EXPECT_EQ(empty, Tun {});
    EXPECT_EQ(empty.device, "KOLVEN");

    // One input with two expected readings. Tun turns 0 and -5 into the default 9000 and clamps
    // the rest to 1280..65535, so 100 gives 1280 and 70000 gives 65535. ProfileTun keeps -5 and
    // 70000. Both cut 1500.7 to 1500 and read null as 9000.
    struct Case {
        const char* mtu;
        qint64 tun;
        qint64 profileTun;
    } cases[] = { { "0", 9000, 0 }, { "-5", 9000, -5 }, { "100", 1280, 100 }, { "1280", 1280, 1280 },
        { "1500.7", 1500, 1500 }, { "70000", 65535, 70000 }, { "null", 9000, 9000 } };
    for (const auto& c : cases) {
        // The value is spliced in as raw JSON text, which lets one column hold whole numbers, a
        // fraction and null.
        const Json json = j((std::string(R"({"mtu": )") + c.mtu + "}").c_str());
        EXPECT_EQ(Tun::fromJson(json).mtu, c.tun) << c.mtu;
        EXPECT_EQ(ProfileTun::fromJson(json).mtu, c.profileTun) << c.mtu;
    }

    // Blank text is handled per field: Tun replaces an empty congestion controller with cubic but
    // keeps an empty device name.
    const Json blanks = j(R"({"congestion-controller": "", "device": ""})");
    EXPECT_EQ(Tun::fromJson(blanks).congestionController, "cubic");
    EXPECT_EQ(Tun::fromJson(blanks).device, "");
    EXPECT_EQ(ProfileTun::fromJson(blanks).congestionController, "");
    EXPECT_EQ(ProfileTun::fromJson(j(R"({"dns-hijack": []})")).dnsHijack, QStringList {});
}

TEST(Tun, WrongTypesFailAndSalvageDropsOnlyThem)
{
    EXPECT_THROW(Tun::fromJson(j(R"({"stack": "turbo"})")), FormatError);
    EXPECT_THROW(Tun::fromJson(j(R"({"enable": "yes"})")), FormatError);
    EXPECT_THROW(ProfileTun::fromJson(j(R"({"include-uid": ["a"]})")), FormatError);

    kolven::runtime::ScopedLogCapture logs;
    const Tun t = Tun::safeFormJson(j(R"({"enable": true, "stack": "turbo", "device": 5, "mtu": 1400})"));
    EXPECT_TRUE(t.enable);
    EXPECT_EQ(t.stack, Tun::kDefaultStack);
    EXPECT_EQ(t.device, "KOLVEN");
    EXPECT_EQ(t.mtu, 1400);
    // Both damaged values share one log line, while enable and mtu from the same object are kept.
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.lines()[0].text.startsWith("[APP] Discarded damaged tun config values stack, device: ")) << logs.lines()[0].text.toStdString();
    EXPECT_EQ(Tun::safeFormJson(Json()), Tun {});
}

TEST(Tun, RoundTripsAndKeyOrder)
{
    Tun t;
    t.enable = true;
    t.stack = TunStack::gvisor;
    t.routeAddress = { "10.0.0.0/8" };
    t.mtu = 1500;
    EXPECT_EQ(Tun::fromJson(t.toJson()), t);
    // A round trip does not show the order in which keys are written, so it is read off the object
    // itself.
    std::vector<std::string> keys;
    const Json tj = t.toJson();
    for (const auto& [k, v] : tj.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string> { "enable", "device", "stack", "route-address", "mtu", "congestion-controller", "route-exclude-address" }));

    ProfileTun p;
    p.strictRoute = true;
    p.excludeDstPort = { 22, 443 };
    p.includeInterface = { "eth0" };
    EXPECT_EQ(ProfileTun::fromJson(p.toJson()), p);
    EXPECT_TRUE(Tun {}.toString().startsWith("Tun(enable: false, device: KOLVEN, stack: TunStack."));
    EXPECT_TRUE(p.toString().startsWith("ProfileTun(mtu: 9000, "));
}

TEST(Tun, CoreJsonAndOverrideJson)
{
    Tun t;
    t.mtu = 1400;
    t.routeAddress = { "1.0.0.0/8" };
    // The MTU and the route set above do not show up here: the core form holds four keys, and
    // auto-route is not part of the stored form.
    EXPECT_EQ(t.coreJson(), j(R"({"enable": false, "device": "KOLVEN", "stack": "mixed", "auto-route": true})"));

    KeySet<TunOverrideKey> all;
    for (auto k : allOverrideKeyValues<TunOverrideKey>())
        all.insert(k);
    // Choosing a key does not force an entry. The route lists of a default ProfileTun are left out
    // even with every key chosen.
    EXPECT_EQ(ProfileTun {}.overrideJson(all), j(R"({"mtu": 9000, "congestion-controller": "cubic", "strict-route": false,
        "dns-hijack": ["any:53"], "udp-timeout": 300, "disable-icmp-forwarding": false, "gso": false})"));

    // Four entries become two: the repeated gso keeps its first place and the number is skipped.
    const auto keys = tunOverrideKeysFromJson(j(R"(["gso", "mtu", "gso", 7])"));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.items()[0], TunOverrideKey::gso);
    EXPECT_EQ(keys.items()[1], TunOverrideKey::mtu);

    t.routeExcludeAddress = { "8.8.8.8/32" };
    EXPECT_EQ(t.excludedRoutes(false), QStringList { "8.8.8.8/32" });
    EXPECT_EQ(t.excludedRoutes(true).size(), 12);
    EXPECT_EQ(t.excludedRoutes(true).last(), "ff00::/8");
}

TEST(Tun, LegacyTunBecomesOverride)
{
    const Json migrated = withLegacyTunOverride(j(R"({"tun": {"mtu": 1500, "strict-route": true}})"));
    const ProfileTun over = ProfileTun::fromJson(migrated["tun-override"]);
    EXPECT_EQ(over.mtu, 1500);
    EXPECT_TRUE(over.strictRoute);
    EXPECT_EQ(over.udpTimeout, 300);
    EXPECT_EQ(over.dnsHijack, QStringList { "any:53" });
    // Only values that differ from the defaults are listed. The udp-timeout and dns-hijack read
    // above are defaults, so they are not.
    EXPECT_EQ(migrated["tun-override-keys"], j(R"(["mtu", "strict-route"])"));
    EXPECT_EQ(migrated["tun"], j(R"({"mtu": 1500, "strict-route": true})"));

    EXPECT_EQ(withLegacyTunOverride(j(R"({"tun": {"mtu": 9000, "congestion-controller": "cubic", "strict-route": "yes"}})"))["tun-override-keys"],
        Json::array());
    // An existing key list, even an empty one, means the override is already decided, so the
    // document comes back unchanged.
    const Json kept = j(R"({"tun": {"mtu": 1500}, "tun-override-keys": []})");
    EXPECT_EQ(withLegacyTunOverride(kept), kept);
    const Json noTun = j(R"({"tun": 5})");
    EXPECT_EQ(withLegacyTunOverride(noTun), noTun);

    // The old section is read through the salvaging reader: its MTU arrives clamped and a damaged value
    // costs only itself.
    kolven::runtime::ScopedLogCapture log;
    const Json old = j(R"({"tun": {"mtu": 100, "congestion-controller": "bbr", "enable": "yes",
        "route-address": ["1.0.0.0/8"], "route-exclude-address": ["10.0.0.0/8"]}})");
    const Json moved = withLegacyTunOverride(old);
    const ProfileTun clamped = ProfileTun::fromJson(moved["tun-override"]);
    EXPECT_EQ(clamped.mtu, 1280);
    EXPECT_EQ(clamped.congestionController, "bbr");
    EXPECT_FALSE(clamped.strictRoute);
    EXPECT_EQ(clamped.routeAddress, QStringList { "1.0.0.0/8" });
    EXPECT_EQ(clamped.routeExcludeAddress, QStringList { "10.0.0.0/8" });
    // The clamped 1280 still differs from 9000, so mtu stays in the list.
    EXPECT_EQ(moved["tun-override-keys"], j(R"(["mtu", "congestion-controller", "route-address", "route-exclude-address"])"));
    EXPECT_TRUE(log.contains("Discarded damaged tun config values enable: "));
}

TEST(Tun, VpnRouteAddress)
{
    Tun t;
    EXPECT_EQ(kolven::runtime::blockOn(t.vpnRouteAddress(false)), QStringList {});
    const QStringList all = kolven::runtime::blockOn(t.vpnRouteAddress(true));
    EXPECT_TRUE(all.contains("1.0.0.0/8"));
    EXPECT_FALSE(all.contains("10.0.0.0/8"));
    EXPECT_TRUE(all.contains("::/1"));
    // Joining the list lets one search rule out fc00:: with whatever prefix length.
    EXPECT_FALSE(all.join(",").contains("fc00::"));
    t.routeAddress = { "10.0.0.0/8" };
    t.routeExcludeAddress = { "10.1.0.0/16", "bad" };
    const QStringList some = kolven::runtime::blockOn(t.vpnRouteAddress(false));
    EXPECT_TRUE(some.contains("10.0.0.0/16"));
    EXPECT_FALSE(some.contains("10.1.0.0/16"));
}
