/*
 * Checks the NTP and sniffer sections, the YAML form of overrides for them and for DNS, and the
 * salvage of damaged sections. A section reads from JSON, and overrideJson writes just the
 * selected keys that hold something. applyOverrideYaml goes back the other way, returning a new
 * section together with the set of keys the text named. The salvage tests each capture the log,
 * since the dropped values are reported there and an undamaged section must stay silent.
 */
#include "models/dns.h"
#include "models/models_test_support.h"
#include "models/ntp.h"
#include "models/sniffer.h"

#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

using namespace kolven::models;

namespace {
using kolven::test_support::j;
} // namespace

TEST(Ntp, ReadsDefaultsAndOverrideJson)
{
    const Ntp n = Ntp::fromJson(Json::object());
    EXPECT_EQ(n, Ntp {});
    EXPECT_FALSE(n.enable);
    EXPECT_EQ(n.port, 123);
    EXPECT_EQ(n.interval, 30);
    EXPECT_EQ(Ntp::fromJson(j(R"({"interval": 15.9})")).interval, 15);
    // Unlike the port of a custom proxy, this one must be a number; text is refused even when it
    // is numeric.
    EXPECT_THROW(Ntp::fromJson(j(R"({"port": "123"})")), FormatError);
    // dialerProxy was selected but is empty, so it is left out, while enable is written although
    // it is false.
    EXPECT_EQ(n.overrideJson({ NtpOverrideKey::enable, NtpOverrideKey::dialerProxy }), j(R"({"enable": false})"));
    Ntp m = n;
    m.dialerProxy = "proxy";
    m.writeToSystem = true;
    EXPECT_EQ(Ntp::fromJson(m.toJson()), m);
    EXPECT_TRUE(m.toString().startsWith("Ntp(enable: false, server: "));
}

TEST(Sniffer, ReadsDefaultsPortsAndProtocols)
{
    const Sniffer s = Sniffer::fromJson(Json::object());
    EXPECT_EQ(s, Sniffer {});
    EXPECT_FALSE(s.enable);
    EXPECT_TRUE(s.overrideDest && s.forceDnsMapping && s.parsePureIp);

    // Ports may be numbers or ranges; both are kept as text, so 443 becomes "443".
    const Sniffer p = Sniffer::fromJson(j(R"({"sniff": {"tls": {"ports": [443, "8443-8444"]}}})"));
    ASSERT_TRUE(p.sniff.find("tls"));
    EXPECT_EQ(p.sniff.find("tls")->ports, (QStringList { "443", "8443-8444" }));
    // A protocol without its own override setting stays unset, which differs from an explicit
    // false, and it is not written out either.
    EXPECT_FALSE(p.sniff.find("tls")->overrideDest);
    EXPECT_EQ((SnifferConfig { { "80" }, std::nullopt }.toJson()), j(R"({"ports": ["80"]})"));
    EXPECT_EQ(formJsonPorts(j(R"([80, "1000-2000"])")), (QStringList { "80", "1000-2000" }));
    EXPECT_TRUE(formJsonPorts(Json()).isEmpty());

    EXPECT_EQ(s.sniffOf(SnifferOverrideKey::sniffQuic), SnifferConfig {});
    // The override source shows QUIC with an empty port list although the sniffer has no ports for
    // it.
    EXPECT_EQ(s.overrideSource()["sniff"]["QUIC"], j(R"({"ports": []})"));
    // withSniff returns a changed copy and leaves s as it was.
    const Sniffer w = s.withSniff(SnifferOverrideKey::sniffHttp, { { "80" }, true });
    EXPECT_EQ(w.sniffOf(SnifferOverrideKey::sniffHttp).overrideDest, true);
    EXPECT_EQ(Sniffer::fromJson(w.toJson()), w);
    // The empty skipDomain is left out, and the protocol is nested under sniff with its upper-case
    // name.
    EXPECT_EQ(w.overrideJson({ SnifferOverrideKey::sniffHttp, SnifferOverrideKey::skipDomain }),
        j(R"({"sniff": {"HTTP": {"ports": ["80"], "override-destination": true}}})"));
}

TEST(Sniffer, RawSniffAndMerge)
{
    // An empty sniff counts as missing, so the older sniffing list is converted: names become
    // upper case and each gets the whole port-whitelist. Without a whitelist the protocol gets an
    // empty object.
    EXPECT_EQ(rawSniff(j(R"({"sniff": {}, "sniffing": ["tls", "http"], "port-whitelist": ["443"]})")),
        j(R"({"TLS": {"ports": ["443"]}, "HTTP": {"ports": ["443"]}})"));
    EXPECT_EQ(rawSniff(j(R"({"sniffing": ["tls"]})")), j(R"({"TLS": {}})"));
    // A sniff with content is used as it stands.
    EXPECT_EQ(rawSniff(j(R"({"sniff": {"QUIC": {}}})")), j(R"({"QUIC": {}})"));
    EXPECT_EQ(rawSniff(j(R"({})")), Json::object());

    // Protocols are matched regardless of case, so the base's http is replaced as a whole by the
    // override's HTTP and does not remain beside it. QUIC, which the override does not mention, is
    // kept.
    const Json merged = mergeSnifferOverride(j(R"({"enable": false, "sniff": {"http": {"ports": ["80"]}, "QUIC": {"ports": ["443"]}}})"),
        j(R"({"enable": true, "sniff": {"HTTP": {"ports": ["8080"]}}})"));
    EXPECT_EQ(merged, j(R"({"enable": true, "sniff": {"QUIC": {"ports": ["443"]}, "HTTP": {"ports": ["8080"]}}})"));
    // The older list is converted before merging, otherwise adding HTTP would lose TLS. The
    // sniffing key itself remains in the result.
    const Json legacy = mergeSnifferOverride(j(R"({"sniffing": ["tls"], "port-whitelist": ["443"]})"), j(R"({"sniff": {"HTTP": {}}})"));
    EXPECT_EQ(legacy["sniff"], j(R"({"TLS": {"ports": ["443"]}, "HTTP": {}})"));
    EXPECT_TRUE(legacy.contains("sniffing"));
}

TEST(OverrideYaml, SectionsApplyTexts)
{
    const Ntp n;
    // A text holding nothing but comments is a valid override that selects no keys.
    EXPECT_TRUE(n.applyOverrideYaml("# only a comment\n").keys.empty());
    const auto port = n.applyOverrideYaml("port: 1234\n");
    EXPECT_EQ(port.keys, KeySet<NtpOverrideKey> { NtpOverrideKey::port });
    EXPECT_EQ(port.ntp.port, 1234);
    const auto blank = n.applyOverrideYaml("dialer-proxy: ''\n");
    // A blank value still selects its key, so the choice is kept even though overrideJson then
    // writes nothing for it.
    EXPECT_EQ(blank.keys, KeySet<NtpOverrideKey> { NtpOverrideKey::dialerProxy });
    EXPECT_EQ(blank.ntp.overrideJson(blank.keys), Json::object());
    EXPECT_THROW((void)n.applyOverrideYaml("port: text\n"), FormatError);
    // The top level has to be a mapping; a list is refused.
    EXPECT_THROW((void)n.applyOverrideYaml("- 1\n"), FormatError);

    Sniffer s;
    s.sniff.insert("SSH", { { "22" }, std::nullopt });
    // Naming sniff replaces the protocols, so SSH disappears. Protocol names may be in lower case,
    // but the section key may not vary: Sniff is refused below.
    const auto http = s.applyOverrideYaml("sniff:\n  http:\n    ports: [80]\n");
    EXPECT_EQ(http.keys, KeySet<SnifferOverrideKey> { SnifferOverrideKey::sniffHttp });
    EXPECT_EQ(http.sniffer.sniffOf(SnifferOverrideKey::sniffHttp).ports, QStringList { "80" });
    EXPECT_FALSE(http.sniffer.sniff.contains("SSH"));
    EXPECT_THROW((void)s.applyOverrideYaml("Sniff: {}\n"), FormatError);
    EXPECT_EQ(s.applyOverrideYaml("enable: true\n").sniffer.sniff.size(), 3u);
}

TEST(OverrideYaml, DnsPoliciesAreJoined)
{
    Dns d;
    d.nameserverPolicy.insert("+.a.com", "1.1.1.1;8.8.8.8");
    const auto same = d.applyOverrideYaml("enable: true\n");
    EXPECT_EQ(same.keys, KeySet<DnsOverrideKey> { DnsOverrideKey::enable });
    // The text did not name the policy, yet its semicolon comes back as a comma and a space,
    // because policies are split and joined again on the way. Compare servers, not the raw text.
    EXPECT_EQ(*same.dns.nameserverPolicy.find("+.a.com"), "1.1.1.1, 8.8.8.8");
    const auto list = d.applyOverrideYaml("nameserver-policy:\n  b.com: [9.9.9.9, 1.0.0.1]\n");
    EXPECT_EQ(*list.dns.nameserverPolicy.find("b.com"), "9.9.9.9, 1.0.0.1");
    // Naming the policy replaces the whole map instead of adding to it.
    EXPECT_FALSE(list.dns.nameserverPolicy.contains("+.a.com"));
    EXPECT_THROW((void)d.applyOverrideYaml("enable: 'yes'\n"), FormatError);
    EXPECT_THROW((void)d.applyOverrideYaml("fallback-filter: 1\n"), FormatError);

    // The YAML form of an override reads back to the same keys and values.
    Dns e;
    e.enable = true;
    e.nameserver = { "https://a/dns-query" };
    e.fallbackFilter.geoip = false;
    const KeySet<DnsOverrideKey> keys { DnsOverrideKey::enable, DnsOverrideKey::nameserver, DnsOverrideKey::fallbackFilterGeoip };
    // Applying to a default Dns means the values can come only from the YAML, not from e.
    const auto back = Dns {}.applyOverrideYaml(e.overrideYaml(keys));
    EXPECT_EQ(back.keys, keys);
    EXPECT_EQ(back.dns.overrideJson(keys), e.overrideJson(keys));
}

TEST(CoreSections, SalvageDropsOnlyTheDamagedValues)
{
    {
        // Each block has its own capture, which ends before the next one starts, so the counts do
        // not mix.
        kolven::runtime::ScopedLogCapture log;
        const Ntp n = safeNtpFromJson(j(R"({"enable": true, "port": "123", "server": "ntp.example"})"));
        EXPECT_TRUE(n.enable);
        // The damaged port returns to its default while the values around it are kept.
        EXPECT_EQ(n.port, Ntp {}.port);
        EXPECT_EQ(n.server, "ntp.example");
        EXPECT_EQ(log.count("Discarded damaged ntp config values port: "), 1);
    }
    {
        kolven::runtime::ScopedLogCapture log;
        // Damage is removed at the smallest level: one list element, reported by its index, and
        // one member of the TLS object. The numeric port 443 is not damage and is read as text.
        const Sniffer s = safeSnifferFromJson(
            j(R"({"enable": true, "force-domain": ["a", 1], "sniff": {"TLS": {"ports": [443], "override-destination": "no"}}})"));
        EXPECT_TRUE(s.enable);
        EXPECT_EQ(s.forceDomain, QStringList { "a" });
        ASSERT_TRUE(s.sniff.find("TLS"));
        EXPECT_EQ(s.sniff.find("TLS")->ports, QStringList { "443" });
        EXPECT_FALSE(s.sniff.find("TLS")->overrideDest.has_value());
        EXPECT_EQ(log.count("Discarded damaged sniffer config values force-domain[1], sniff.TLS.override-destination: "), 1);
    }
    // An undamaged section logs nothing.
    kolven::runtime::ScopedLogCapture quiet;
    EXPECT_EQ(safeNtpFromJson(Ntp {}.toJson()), Ntp {});
    EXPECT_EQ(safeSnifferFromJson(Sniffer {}.toJson()), Sniffer {});
    EXPECT_TRUE(quiet.lines().empty());
}
