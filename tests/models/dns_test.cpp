/*
 * Checks how the DNS section is read, written and merged with an override. Strict reading through
 * Dns::fromJson throws on a damaged value, while safeDnsFromJson drops such values, falls back to
 * defaults and logs their paths. Policies are held as one text for each domain but written to
 * overrides as server lists, so splitting and joining sit between the two forms. The merge test
 * covers when proxy-server-nameserver is filled in and when it is left as it was.
 */
#include "models/dns.h"
#include "models/models_test_support.h"

#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {
using kolven::test_support::j;
} // namespace

TEST(Dns, ReadsDefaultsNumbersAndSalvage)
{
    EXPECT_EQ(Dns::fromJson(Json::object()), Dns {});
    EXPECT_EQ(Dns::fromJson(Json::object()).cacheMaxSize, 4096);
    // A fraction is cut off, not rounded: 250.7 becomes 250.
    EXPECT_EQ(Dns::fromJson(j(R"({"ipv6-timeout": 250.7})")).ipv6Timeout, 250);
    EXPECT_EQ(Dns::fromJson(j(R"({"enhanced-mode": "fake-ip"})")).enhancedMode, DnsMode::fakeIp);

    // Strict reading refuses unknown mode names, text in place of a boolean, non-text list
    // elements, a list as a policy value and an array where the filter object belongs.
    const char* broken[] = { R"({"enhanced-mode": "turbo"})", R"({"enable": "true"})", R"({"nameserver": [1]})",
        R"({"nameserver-policy": {"a": ["x"]}})", R"({"fallback-filter": []})" };
    for (const char* b : broken)
        EXPECT_THROW(Dns::fromJson(j(b)), FormatError) << b;

    kolven::runtime::ScopedLogCapture logs;
    // Damage inside fallback-filter costs just geoip, which returns to its default of true;
    // geoip-code next to it survives.
    const Dns d = safeDnsFromJson(j(R"({"enable": true, "enhanced-mode": "turbo", "fallback-filter": {"geoip": 1, "geoip-code": "CN"}})"));
    EXPECT_TRUE(d.enable);
    EXPECT_EQ(d.enhancedMode, DnsMode::redirHost);
    EXPECT_TRUE(d.fallbackFilter.geoip);
    EXPECT_EQ(d.fallbackFilter.geoipCode, "CN");
    // The two damaged values share one log line, which names them by path in the order they were
    // met.
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.lines()[0].text.startsWith("[APP] Discarded damaged dns config values enhanced-mode, fallback-filter.geoip: "))
        << logs.lines()[0].text.toStdString();
}

TEST(Dns, RoundTripAndKeyOrder)
{
    Dns d;
    d.enable = true;
    d.nameserverPolicy.insert("+.example.com", "1.1.1.1, 8.8.8.8");
    d.proxyServerNameserverPolicy.insert("geosite:cn", "223.5.5.5");
    d.fakeIpFilterMode = FakeIpFilterMode::rule;
    d.fallbackFilter.geosite = { "gfw" };
    EXPECT_EQ(Dns::fromJson(d.toJson()), d);
    const Json dj = d.toJson();
    // Keys are written even when their value is empty, so the size is fixed. Their order is
    // checked too, since it decides how the written section reads.
    EXPECT_EQ(dj.size(), 27u);
    EXPECT_EQ(dj.begin().key(), "enable");
    EXPECT_EQ(std::prev(dj.end()).key(), "fallback-filter");
    EXPECT_EQ(FallbackFilter::fromJson(d.fallbackFilter.toJson()), d.fallbackFilter);
    EXPECT_TRUE(d.toString().startsWith("Dns(enable: true, listen: , "));
}

TEST(Dns, PolicySplitAndJoin)
{
    // Commas and semicolons both separate servers, and the parts are trimmed. A text with a single
    // server stays a text with its spaces, and an empty one stays empty.
    StringMap policy { { "a", "1.1.1.1, 8.8.8.8" }, { "b", " 9.9.9.9 " }, { "c", "" }, { "d", "x;y" } };
    EXPECT_EQ(splitPolicyServers(policy), j(R"({"a": ["1.1.1.1", "8.8.8.8"], "b": " 9.9.9.9 ", "c": "", "d": ["x", "y"]})"));
    // Joining goes the other way with a comma and a space; a scalar that is not text, such as 5,
    // becomes text.
    EXPECT_EQ(joinPolicyServers(j(R"({"a": ["x", "y"], "b": "z", "c": 5})")), j(R"({"a": "x, y", "b": "z", "c": "5"})"));
    // A value that is not an object passes through untouched.
    EXPECT_EQ(joinPolicyServers(j("[1]")), j("[1]"));
}

TEST(Dns, OverrideJsonKeepEmpty)
{
    Dns d;
    d.nameserver = {};
    d.fallback = {};
    KeySet<DnsOverrideKey> keys { DnsOverrideKey::nameserver, DnsOverrideKey::fallback };
    // Selected keys with empty lists are left out by default, so an override does not blank the
    // profile's servers.
    EXPECT_EQ(d.overrideJson(keys), Json::object());
    // The flag keeps an empty fallback, but an empty nameserver is still left out.
    EXPECT_EQ(d.overrideJson(keys, true), j(R"({"fallback": []})"));
    d.nameserverPolicy.insert("x", "a;b");
    EXPECT_EQ(d.overrideJson({ DnsOverrideKey::nameserverPolicy }), j(R"({"nameserver-policy": {"x": ["a", "b"]}})"));
}

TEST(Dns, MergeOverride)
{
    const Json base = j(R"({"fallback-filter": {"geoip": true, "geoip-code": "CN"}, "proxy-server-nameserver": ["9.9.9.9"],
        "default-nameserver": ["1.1.1.1"]})");
    // fallback-filter merges member by member, so geoip-code from the base survives an override
    // that sets only geoip.
    EXPECT_EQ(mergeDnsOverride(base, j(R"({"fallback-filter": {"geoip": false}})"))["fallback-filter"],
        j(R"({"geoip": false, "geoip-code": "CN"})"));

    // With respect-rules on, a missing proxy-server-nameserver is copied from default-nameserver.
    // A base value stays, even as plain text, and an empty list in the override does not replace
    // it. A non-empty policy also causes filling, while an empty one with respect-rules off adds
    // nothing.
    struct Case {
        const char* base;
        const char* over;
        const char* expected; // the merged proxy-server-nameserver, or null when absent
    } cases[] = {
        { R"({"default-nameserver": ["1.1.1.1"]})", R"({"respect-rules": true})", R"(["1.1.1.1"])" },
        { R"({})", R"({"respect-rules": true, "default-nameserver": []})", nullptr },
        { R"({"proxy-server-nameserver": ["9.9.9.9"]})", R"({"respect-rules": true, "proxy-server-nameserver": []})", R"(["9.9.9.9"])" },
        { R"({"proxy-server-nameserver": "text"})", R"({"respect-rules": true})", R"("text")" },
        { R"({"default-nameserver": ["1.1.1.1"]})", R"({"respect-rules": false, "proxy-server-nameserver-policy": {}})", "absent" },
        { R"({})", R"({"proxy-server-nameserver-policy": {"a": "b"}})", R"(["223.5.5.5", "119.29.29.29", "1.1.1.1", "8.8.8.8"])" },
    };
    for (const auto& c : cases) {
        const Json r = mergeDnsOverride(j(c.base), j(c.over));
        // A null expectation means the built-in default servers: the override emptied
        // default-nameserver, so there was nothing to copy. The text "absent" marks the case where
        // the key must not appear.
        if (!c.expected) {
            EXPECT_EQ(r["proxy-server-nameserver"], kolven::models::json::strList(Dns::defaultDefaultNameservers())) << c.over;
        } else if (std::string(c.expected) == "absent") {
            EXPECT_FALSE(r.contains("proxy-server-nameserver")) << c.over;
        } else {
            EXPECT_EQ(r["proxy-server-nameserver"], j(c.expected)) << c.over;
        }
    }
}
