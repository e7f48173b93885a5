/*
 * Checks how dotted override keys tie to nested JSON maps. Key texts come from enum values, stored
 * key lists become a KeySet, and overrideJson uses such a set to cut the chosen fields out of a
 * source document. In the other direction, applyOverrideDocument merges a typed document into a
 * target and returns indexes into the key list it was given. FormatError is the shared answer to
 * input that cannot be read.
 */
#include "models/override_keys.h"
#include "models/models_test_support.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {

using kolven::test_support::j;

} // namespace

TEST(OverrideKeys, KeyTextsFieldsAndParents)
{
    // The text splits at the dot: "fallback-filter.geoip" has parent "fallback-filter" and field
    // "geoip". A key without a dot is its own field and has no parent.
    EXPECT_EQ(overrideKey(DnsOverrideKey::fallbackFilterGeoip), "fallback-filter.geoip");
    EXPECT_EQ(keyField("fallback-filter.geoip"), "geoip");
    EXPECT_EQ(keyParent("fallback-filter.geoip"), QStringLiteral("fallback-filter"));
    EXPECT_EQ(keyField("nameserver"), "nameserver");
    EXPECT_FALSE(keyParent("nameserver"));
    EXPECT_EQ(overrideKey(SnifferOverrideKey::sniffHttp), "sniff.HTTP");
    EXPECT_EQ(allOverrideKeys<DnsOverrideKey>().size(), 31);
    // Enum order differs from the record's field order: use-hosts precedes prefer-h3.
    EXPECT_LT(allOverrideKeys<DnsOverrideKey>().indexOf("use-hosts"), allOverrideKeys<DnsOverrideKey>().indexOf("prefer-h3"));
}

TEST(OverrideKeys, StoredKeySetDropsUnknownAndDuplicates)
{
    // Five entries shrink to two: the unknown name and the number 5 are skipped, and the second
    // "enable" is a repeat. First-seen order stays, so nameserver comes before enable.
    const auto set = keySetFromJson<DnsOverrideKey>(j(R"(["nameserver", "no-such-key", 5, "enable", "enable"])"));
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set.items()[0], DnsOverrideKey::nameserver);
    EXPECT_EQ(set.items()[1], DnsOverrideKey::enable);
    EXPECT_EQ(keySetToJson(set), j(R"(["nameserver", "enable"])"));
    // A null document counts as no keys, while a bare string is refused instead of being read as a
    // one-key list.
    EXPECT_TRUE(keySetFromJson<DnsOverrideKey>(Json()).empty());
    EXPECT_THROW(keySetFromJson<DnsOverrideKey>(j(R"("enable")")), FormatError);
}

TEST(OverrideKeys, OverrideJsonSkipsEmptyUnlessKept)
{
    const Json source = j(R"({"enable": false, "listen": "", "nameserver": [], "fallback": {}, "ipv6": 0,
        "listen-routing-mark": null, "fallback-filter": {"geoip": true, "domain": []}})");
    KeySet<DnsOverrideKey> all { DnsOverrideKey::enable, DnsOverrideKey::listen, DnsOverrideKey::nameserver,
        DnsOverrideKey::fallback, DnsOverrideKey::ipv6, DnsOverrideKey::listenRoutingMark,
        DnsOverrideKey::fallbackFilterDomain };
    // Empty text, lists and maps are left out, but false, 0 and null are real values and stay.
    EXPECT_EQ(overrideJson(source, all), j(R"({"enable": false, "listen-routing-mark": null, "ipv6": 0})"));
    // The third set lists keys to write even when empty, so "listen" and the nested "domain" now
    // appear.
    EXPECT_EQ(overrideJson(source, all, KeySet<DnsOverrideKey> { DnsOverrideKey::listen, DnsOverrideKey::fallbackFilterDomain }),
        j(R"({"enable": false, "listen": "", "listen-routing-mark": null, "ipv6": 0, "fallback-filter": {"domain": []}})"));
    EXPECT_EQ(overrideJson(source, KeySet<DnsOverrideKey> { DnsOverrideKey::fallbackFilterGeoip }),
        j(R"({"fallback-filter": {"geoip": true}})"));
}

TEST(OverrideKeys, ApplyOverrideDocument)
{
    const QStringList dnsKeys = allOverrideKeys<DnsOverrideKey>();
    Json target = j(R"({"enable": false, "fallback-filter": {"geoip": true, "geoip-code": "CN"}})");
    auto named = applyOverrideDocument(j(R"({"fallback-filter": {"geoip": false}, "enable": true, "fallback-filter.geoip": true})"),
        target, "DNS", dnsKeys);
    ASSERT_TRUE(named);
    // Named once, later value wins; sibling keys of the nested map stay.
    ASSERT_EQ(named->size(), 2u);
    EXPECT_EQ(dnsKeys[(*named)[0]], "fallback-filter.geoip");
    EXPECT_EQ(target, j(R"({"enable": true, "fallback-filter": {"geoip": true, "geoip-code": "CN"}})"));

    Json untouched = target;
    // A null document yields no result, which differs from an empty list of named keys, and the
    // target is left alone.
    EXPECT_FALSE(applyOverrideDocument(Json(), untouched, "DNS", dnsKeys));
    EXPECT_EQ(untouched, target);

    struct Case {
        const char* doc;
        const char* message;
    } cases[] = {
        { R"([1, 2])", "The override must be a map of DNS keys" },
        { R"("text")", "The override must be a map of DNS keys" },
        { R"({"fallback-filter": 3})", "fallback-filter must be a map" },
        { R"({"Enable": true})", "Unknown DNS key: Enable" },
        { R"({"fallback-filter": {"nope": 1}})", "Unknown DNS key: fallback-filter.nope" },
    };
    for (const auto& c : cases) {
        // Each case gets its own copy, so a change made before a throw cannot reach the next case.
        Json t = target;
        try {
            (void)applyOverrideDocument(j(c.doc), t, "DNS", dnsKeys);
            ADD_FAILURE() << c.doc;
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), c.message) << c.doc;
        }
    }
}

TEST(OverrideKeys, SnifferFieldsAreNormalised)
{
    const QStringList keys = allOverrideKeys<SnifferOverrideKey>();
    Json target = j(R"({"sniff": {"HTTP": {"ports": []}}})");
    // The callback rewrites field names before the lookup, so "http" finds "sniff.HTTP" and lands
    // in the existing "HTTP" map.
    auto named = applyOverrideDocument(j(R"({"sniff": {"http": {"ports": ["80"]}}})"), target, "sniffer", keys,
        [](const QString& f) { return f.toUpper(); });
    ASSERT_TRUE(named);
    ASSERT_EQ(named->size(), 1u);
    EXPECT_EQ(keys[(*named)[0]], "sniff.HTTP");
    EXPECT_EQ(target["sniff"]["HTTP"]["ports"][0], "80");
    Json t2 = target;
    // No callback is passed here, and "Sniff" does not match the parent "sniff", as case counts.
    EXPECT_THROW((void)applyOverrideDocument(j(R"({"Sniff": {}})"), t2, "sniffer", keys), FormatError);
}
