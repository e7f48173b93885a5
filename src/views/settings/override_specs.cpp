/*
 * Describes the DNS, TUN, NTP and sniffer settings as tables of data from which generic rows can
 * be built. For a key, a field tells the kind of row, its limits and checks, and how to read the
 * value from the record and write it back. Values travel as an OverrideValue, so the alternative a
 * field's read puts in has to be the one its write and its row take out. The fields are made from
 * member pointers by Fields, and the accessors at the end join them with labels, groups and
 * descriptions into specs that are built once and shared. Texts are looked up in the localization
 * passed to each call, so a spec holds no language of its own. The remaining functions check
 * numbers and convert the sniffer's three-way destination.
 */
#include "views/settings/override_specs.h"

#include "ui/validators.h"

#include <type_traits>

namespace kolven::views::settings {

using models::Dns;
using models::DnsOverrideKey;
using models::Ntp;
using models::NtpOverrideKey;
using models::ProfileTun;
using models::Sniffer;
using models::SnifferOverrideKey;
using models::TunOverrideKey;
using L = l10n::AppLocalizations;

// Tells whether a value counts as blank. Text, lists and maps can be blank; other alternatives
// return false, so a toggle set to false, the number 0 and a sniffer config without ports are all
// real values.
bool isEmptyOverrideValue(const OverrideValue& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        return text->isEmpty();
    if (const auto* list = std::get_if<QStringList>(&value))
        return list->isEmpty();
    if (const auto* map = std::get_if<models::StringMap>(&value))
        return map->empty();
    return false;
}

// Returns the message to show, or nullopt when the text is acceptable. Both bounds are inclusive:
// with 1280 to 65535, "1280" passes, "1279" gives the range message and "12a" the not-a-number
// message. Blank text passes, so a caller that cannot accept a blank has to test for it first, as
// numbersField does.
std::optional<QString> overrideNumberIssue(const QString& text, const OverrideNumberTexts& says, qint64 minimum,
                                           qint64 maximum, const L& l10n)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A number too large for 64 bits also clears ok, so it gets the not-a-number message instead
    // of the range message.
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok)
        return (l10n.*says.notNumber)();
    if (value < minimum || value > maximum)
        return (l10n.*says.outOfRange)(QString::number(minimum), QString::number(maximum));
    return std::nullopt;
}

namespace {

// The largest signed 32-bit value. It has ten digits, which agrees with the length of 10 passed
// beside it in the number fields below.
constexpr qint64 kMaxInt32 = 2147483647;

// Adapts a validator that takes an optional text to the plain text a field passes. The text
// becomes a filled optional, so the validator sees an empty string for a blank, never nullopt.
OverrideTextCheck shellCheck(std::optional<QString> (*check)(const std::optional<QString>&, const L&))
{
    return [check](const QString& text, const L& l10n) { return check(text, l10n); };
}

// Fields over a member of the record, or of a part of it reached through part().
template <class T, class P = T>
struct Fields {
    // Used by write, while cpart is used by read. Both must reach the same part of the record,
    // otherwise a row would show one member and change another.
    std::function<P&(T&)> part;
    std::function<const P&(const T&)> cpart;

    // Available just when the part is the record itself, where both accessors are the identity. A
    // nested part has to pass its own pair of accessors.
    Fields()
        requires std::is_same_v<T, P>
        : part([](T& t) -> P& { return t; }), cpart([](const T& t) -> const P& { return t; })
    {
    }
    Fields(std::function<P&(T&)> p, std::function<const P&(const T&)> cp) : part(std::move(p)), cpart(std::move(cp)) {}

    // The base of the simple kinds. V comes from the member pointer and selects the alternative of
    // OverrideValue: a qint64 member is read as qint64 and must be written with one, since
    // std::get throws std::bad_variant_access on any other alternative.
    template <class V>
    OverrideField<T> of(OverrideFieldKind kind, V P::*member) const
    {
        OverrideField<T> f;
        f.kind = kind;
        // The closures copy the accessor and the member pointer instead of capturing this, because
        // the Fields object is a local of the function that builds the field and is gone by the
        // time they run.
        f.read = [member, cpart = cpart](const T& t) { return OverrideValue(cpart(t).*member); };
        // The record comes in by value and the changed copy is returned, so the caller's record
        // stays as it was until it stores the result.
        f.write = [member, part = part](T t, const OverrideValue& v) {
            part(t).*member = std::get<V>(v);
            return t;
        };
        return f;
    }
    OverrideField<T> toggle(bool P::*m) const { return of(OverrideFieldKind::toggle, m); }
    // The limits are carried as data for the row's validator. The write closure does not compare
    // against them and stores the number it is given.
    OverrideField<T> number(qint64 P::*m, qint64 min, qint64 max, int length, OverrideNumberTexts says) const
    {
        auto f = of(OverrideFieldKind::number, m);
        f.minimum = min;
        f.maximum = max;
        f.numberTexts = says;
        f.maxLength = length;
        return f;
    }
    // Without a check the validator stays empty, and the length is then the one limit the field
    // carries.
    OverrideField<T> text(QString P::*m, int length, OverrideTextCheck check = {}) const
    {
        auto f = of(OverrideFieldKind::text, m);
        f.maxLength = length;
        f.validator = std::move(check);
        return f;
    }
    // The length and the check apply to one item, not to the whole list: the row hands them on as
    // the item's maximum length and item validator.
    OverrideField<T> list(QStringList P::*m, int length, OverrideTextCheck check = {}, OverrideText description = {}) const
    {
        auto f = of(OverrideFieldKind::list, m);
        f.maxLength = length;
        f.validator = std::move(check);
        f.description = std::move(description);
        return f;
    }
    // Sets neither a length nor a check, so those members keep the defaults of OverrideField. The
    // description is meant for the editor the row opens.
    OverrideField<T> policy(models::StringMap P::*m, OverrideText description) const
    {
        auto f = of(OverrideFieldKind::policy, m);
        f.description = std::move(description);
        return f;
    }
    // A choice among the values of an enumeration (or texts), read and written by its label.
    template <class E>
    OverrideField<T> options(E P::*member, std::vector<E> choices, std::function<QString(E)> labelOf) const
    {
        // The value travels as its label and is matched back by text, so two choices must not
        // share a label: the loop in write runs to the end, and the last match would win.
        OverrideField<T> f;
        f.kind = OverrideFieldKind::options;
        for (const E& e : choices)
            f.choices << labelOf(e);
        f.read = [member, labelOf, cpart = cpart](const T& t) { return OverrideValue(labelOf(cpart(t).*member)); };
        // Holds its own copies of the choices and of labelOf. A label that matches no choice
        // leaves the member unchanged, so an unknown text cannot produce an enumeration value
        // outside the list.
        f.write = [member, labelOf, choices, part = part](T t, const OverrideValue& v) {
            const QString& label = std::get<QString>(v);
            for (const E& e : choices)
                if (labelOf(e) == label)
                    part(t).*member = e;
            return t;
        };
        return f;
    }
};

// Turns a table of enumeration names into a labelling function. The table is captured by reference
// and must outlive the function, which holds for the tables of the models namespace passed below.
// The names take no localization, so the label that is read and the one written back agree in any
// language.
template <class E, std::size_t N>
std::function<QString(E)> namesOf(const models::EnumNames<E, N>& names)
{
    return [&names](E e) { return QString::fromLatin1(names.name(e)); };
}

// For labels that are the same in every language and so have no entry in the localizations.
QString fixed(const char* text)
{
    return QString::fromUtf8(text);
}

// Maps a key to the member it edits, with its limits. The switch has no default label, so a
// compiler that warns about unhandled enumerators can point at a new key that has no field yet.
OverrideField<Dns> dnsField(DnsOverrideKey key)
{
    using K = DnsOverrideKey;
    const Fields<Dns> d;
    // Reaches through Dns into its fallbackFilter. A write by one of these fields changes one
    // member of the nested record and returns the whole Dns with the rest of the filter intact.
    const Fields<Dns, models::FallbackFilter> ff([](Dns& t) -> models::FallbackFilter& { return t.fallbackFilter; },
                                                 [](const Dns& t) -> const models::FallbackFilter& { return t.fallbackFilter; });
    switch (key) {
    case K::enable: return d.toggle(&Dns::enable);
    case K::listen: return d.text(&Dns::listen, 255, shellCheck(&ui::validateListenAddress));
    case K::listenRoutingMark:
        // The braces hold the not-a-number message first and the range message second. The two
        // have different signatures, as the second takes both bounds, so swapping them does not
        // compile.
        return d.number(&Dns::listenRoutingMark, 0, kMaxInt32, 10, {&L::listenRoutingMarkNumberTip, &L::listenRoutingMarkRangeTip});
    case K::useHosts: return d.toggle(&Dns::useHosts);
    case K::useSystemHosts: return d.toggle(&Dns::useSystemHosts);
    case K::ipv6: return d.toggle(&Dns::ipv6);
    case K::ipv6Timeout:
        return d.number(&Dns::ipv6Timeout, 0, kMaxInt32, 10, {&L::ipv6TimeoutNumberTip, &L::ipv6TimeoutRangeTip});
    case K::respectRules: return d.toggle(&Dns::respectRules);
    case K::preferH3: return d.toggle(&Dns::preferH3);
    case K::cacheAlgorithm:
        return d.options<models::DnsCacheAlgorithm>(&Dns::cacheAlgorithm, {models::DnsCacheAlgorithm::lru, models::DnsCacheAlgorithm::arc},
                                                    namesOf(models::kDnsCacheAlgorithmTexts));
    case K::cacheMaxSize:
        return d.number(&Dns::cacheMaxSize, 0, kMaxInt32, 10, {&L::cacheMaxSizeNumberTip, &L::cacheMaxSizeRangeTip});
    case K::enhancedMode:
        return d.options<models::DnsMode>(&Dns::enhancedMode, {models::DnsMode::normal, models::DnsMode::fakeIp, models::DnsMode::redirHost},
                                          namesOf(models::kDnsModeTexts));
    case K::fakeIpRange: return d.text(&Dns::fakeIpRange, 64, shellCheck(&ui::validateCidr));
    // Goes through the same CIDR check as fakeIpRange. A length of 64 leaves room for a full IPv6
    // prefix: eight groups of four digits and seven colons make 39 characters, and "/128" brings
    // it to 43.
    case K::fakeIpRange6: return d.text(&Dns::fakeIpRange6, 64, shellCheck(&ui::validateCidr));
    // The empty braces stand for no item check, so that the description can follow as the next
    // argument.
    case K::fakeIpFilter: return d.list(&Dns::fakeIpFilter, 512, {}, [](const L& l) { return l.fakeipFilterDesc(); });
    case K::fakeIpFilterMode:
        return d.options<models::FakeIpFilterMode>(&Dns::fakeIpFilterMode,
                                                   {models::FakeIpFilterMode::blacklist, models::FakeIpFilterMode::whitelist,
                                                    models::FakeIpFilterMode::rule},
                                                   namesOf(models::kFakeIpFilterModeTexts));
    case K::fakeIpTtl:
        return d.number(&Dns::fakeIpTtl, 0, kMaxInt32, 10, {&L::fakeipTtlNumberTip, &L::fakeipTtlRangeTip});
    case K::defaultNameserver: return d.list(&Dns::defaultNameserver, 2048, {}, [](const L& l) { return l.defaultNameserverDesc(); });
    case K::nameserverPolicy: return d.policy(&Dns::nameserverPolicy, [](const L& l) { return l.nameserverPolicyDesc(); });
    case K::nameserver: return d.list(&Dns::nameserver, 2048, {}, [](const L& l) { return l.nameserverDesc(); });
    case K::fallback: return d.list(&Dns::fallback, 2048, {}, [](const L& l) { return l.fallbackDesc(); });
    case K::fallbackLazyQuery: return d.toggle(&Dns::fallbackLazyQuery);
    case K::proxyServerNameserver:
        return d.list(&Dns::proxyServerNameserver, 2048, {}, [](const L& l) { return l.proxyServerNameserverDesc(); });
    case K::proxyServerNameserverPolicy:
        return d.policy(&Dns::proxyServerNameserverPolicy, [](const L& l) { return l.proxyServerNameserverPolicyDesc(); });
    case K::directNameserver: return d.list(&Dns::directNameserver, 2048, {}, [](const L& l) { return l.directNameserverDesc(); });
    case K::directNameserverFollowPolicy: return d.toggle(&Dns::directNameserverFollowPolicy);
    case K::fallbackFilterGeoip: return ff.toggle(&models::FallbackFilter::geoip);
    case K::fallbackFilterGeoipCode: return ff.text(&models::FallbackFilter::geoipCode, 16);
    case K::fallbackFilterGeosite:
        return ff.list(&models::FallbackFilter::geosite, 128, {}, [](const L& l) { return l.fallbackFilterGeositeDesc(); });
    case K::fallbackFilterIpcidr:
        // Unlike the other DNS lists, this one checks each item, which must pass as a CIDR.
        return ff.list(&models::FallbackFilter::ipcidr, 64, shellCheck(&ui::validateCidr),
                       [](const L& l) { return l.fallbackFilterIpcidrDesc(); });
    case K::fallbackFilterDomain:
        return ff.list(&models::FallbackFilter::domain, 512, {}, [](const L& l) { return l.fallbackFilterDomainDesc(); });
    }
    // Reached just for a value that matches no case. It still gives a complete field, because
    // calling the empty read or write of a blank one would throw.
    return d.toggle(&Dns::enable);
}

QString dnsLabel(DnsOverrideKey key, const L& l)
{
    using K = DnsOverrideKey;
    switch (key) {
    case K::enable: return l.status();
    case K::listen: return l.listen();
    case K::listenRoutingMark: return l.listenRoutingMark();
    case K::useHosts: return l.useHosts();
    case K::useSystemHosts: return l.useSystemHosts();
    case K::ipv6: return fixed("IPv6");
    case K::ipv6Timeout: return l.ipv6Timeout();
    case K::respectRules: return l.respectRules();
    case K::preferH3: return fixed("Prefer H3");
    case K::cacheAlgorithm: return l.cacheAlgorithm();
    case K::cacheMaxSize: return l.cacheMaxSize();
    case K::enhancedMode: return l.dnsMode();
    case K::fakeIpRange: return l.fakeipRange();
    case K::fakeIpRange6: return l.fakeipRange6();
    case K::fakeIpFilter: return l.fakeipFilter();
    case K::fakeIpFilterMode: return l.fakeipFilterMode();
    case K::fakeIpTtl: return l.fakeipTtl();
    case K::defaultNameserver: return fixed("Default Nameserver");
    case K::nameserverPolicy: return fixed("Nameserver Policy");
    case K::nameserver: return fixed("Nameserver");
    case K::fallback: return fixed("Fallback");
    case K::fallbackLazyQuery: return fixed("Fallback Lazy Query");
    case K::proxyServerNameserver: return fixed("Proxy Server Nameserver");
    case K::proxyServerNameserverPolicy: return fixed("Proxy Server Nameserver Policy");
    case K::directNameserver: return fixed("Direct Nameserver");
    case K::directNameserverFollowPolicy: return fixed("Direct Nameserver Follow Policy");
    case K::fallbackFilterGeoip: return fixed("GeoIP");
    case K::fallbackFilterGeoipCode: return fixed("GeoIP Code");
    case K::fallbackFilterGeosite: return fixed("GeoSite");
    case K::fallbackFilterIpcidr: return fixed("IP-CIDR");
    case K::fallbackFilterDomain: return l.domain();
    }
    return {};
}

// Groups a key by its position in the enumeration, not by its name, so inserting or moving an
// enumerator can move rows to another group. The tests run from the highest threshold down: a key
// from fallbackFilterGeoip on also meets the two lower conditions and has to be caught first.
QString dnsSection(DnsOverrideKey key, const L& l)
{
    const int i = static_cast<int>(key);
    if (i >= static_cast<int>(DnsOverrideKey::fallbackFilterGeoip))
        return l.fallbackFilter();
    if (i >= static_cast<int>(DnsOverrideKey::defaultNameserver))
        return fixed("Nameserver");
    if (i >= static_cast<int>(DnsOverrideKey::fakeIpRange))
        return fixed("Fake-IP");
    return l.options();
}

// Casts 0 to N - 1, so the values of E must run from 0 without gaps and N must equal their count.
// For NtpOverrideKey and 6 the result holds the values 0 to 5. N is written by hand: a new key is
// not offered until the number at the call is raised.
template <class E, std::size_t N>
std::vector<E> allKeys()
{
    std::vector<E> out;
    for (std::size_t i = 0; i < N; ++i)
        out.push_back(static_cast<E>(i));
    return out;
}

// The quick edit of a section whose record reads and writes its own override YAML; model is where
// the applied text leaves the record.
template <class K, class T>
std::function<QString(const T&, const models::KeySet<K>&)> ownOverrideYaml()
{
    return [](const T& record, const models::KeySet<K>& keys) { return record.overrideYaml(keys); };
}

// The model parameter is a pointer to a member of the record's own result type, such as
// &Dns::Applied::dns. That lets one template serve records whose results name that member
// differently. The record passed in is not changed; the keys and the model come back as a new
// pair.
template <class K, class T, auto model>
std::function<OverridePair<K, T>(const T&, const QString&)> ownApplyOverrideYaml()
{
    return [](const T& record, const QString& text) {
        auto applied = record.applyOverrideYaml(text);
        return OverridePair<K, T>{applied.keys, applied.*model};
    };
}

// A list of whole numbers edited as texts: each item trimmed and checked against the range.
OverrideField<ProfileTun> numbersField(std::vector<qint64> ProfileTun::*member, qint64 min, qint64 max,
                                       OverrideNumberTexts says)
{
    OverrideField<ProfileTun> f;
    f.kind = OverrideFieldKind::list;
    // The number of digits in the upper bound: 65535 allows 5 characters and 4294967295 allows 10.
    f.maxLength = static_cast<int>(QString::number(max).size());
    f.read = [member](const ProfileTun& t) {
        QStringList out;
        for (const qint64 n : t.*member)
            out << QString::number(n);
        return OverrideValue(out);
    };
    // Relies on the validator having accepted each item, because toLongLong gives 0 for a text
    // that is not a number. The whole list is replaced, in the order of the items.
    f.write = [member](ProfileTun t, const OverrideValue& v) {
        std::vector<qint64> numbers;
        for (const QString& item : std::get<QStringList>(v))
            numbers.push_back(item.trimmed().toLongLong());
        t.*member = std::move(numbers);
        return t;
    };
    f.validator = [min, max, says](const QString& text, const L& l) -> std::optional<QString> {
        // overrideNumberIssue accepts a blank, which suits a number row, where clearing means
        // going back to the default. In a list a blank item would be stored as 0, so it is refused
        // here first.
        if (text.trimmed().isEmpty())
            return (l.*says.notNumber)();
        return overrideNumberIssue(text, says, min, max, l);
    };
    return f;
}

// Covers all fifteen TUN keys, while tunOverrideSpec lists seven of them. A key left out of that
// list keeps its field and label ready here.
OverrideField<ProfileTun> tunField(TunOverrideKey key)
{
    using K = TunOverrideKey;
    const Fields<ProfileTun> t;
    switch (key) {
    case K::mtu: return t.number(&ProfileTun::mtu, 1280, 65535, 10, {&L::mtuNumberTip, &L::mtuRangeTip});
    case K::congestionController:
        // The template argument has to be spelled out, since a lambda cannot be deduced as a
        // std::function. The label is the stored text itself, so read shows a text outside the
        // four choices as it stands, while write accepts just the four.
        return t.options<QString>(&ProfileTun::congestionController,
                                  {QStringLiteral("cubic"), QStringLiteral("reno"), QStringLiteral("bbr"), QStringLiteral("bbr3")},
                                  [](QString s) { return s; });
    case K::strictRoute: return t.toggle(&ProfileTun::strictRoute);
    case K::routeAddress: return t.list(&ProfileTun::routeAddress, 64, shellCheck(&ui::validateCidr));
    case K::routeExcludeAddress: return t.list(&ProfileTun::routeExcludeAddress, 64, shellCheck(&ui::validateCidr));
    case K::dnsHijack: return t.list(&ProfileTun::dnsHijack, 255);
    case K::udpTimeout:
        return t.number(&ProfileTun::udpTimeout, 1, kMaxInt32, 10, {&L::udpTimeoutNumberTip, &L::udpTimeoutRangeTip});
    case K::disableIcmpForwarding: return t.toggle(&ProfileTun::disableIcmpForwarding);
    case K::gso: return t.toggle(&ProfileTun::gso);
    case K::includeInterface: return t.list(&ProfileTun::includeInterface, 64);
    case K::excludeInterface: return t.list(&ProfileTun::excludeInterface, 64);
    case K::includeUid:
        // The upper bound is the largest unsigned 32-bit value. It does not fit a signed 32-bit
        // integer, so these lists need the 64-bit type.
        return numbersField(&ProfileTun::includeUid, 0, 4294967295LL, {&L::includeUidNumberTip, &L::includeUidRangeTip});
    case K::excludeUid:
        return numbersField(&ProfileTun::excludeUid, 0, 4294967295LL, {&L::excludeUidNumberTip, &L::excludeUidRangeTip});
    case K::excludeSrcPort:
        // Ports start at 1, so "0" gets the range message.
        return numbersField(&ProfileTun::excludeSrcPort, 1, 65535, {&L::excludeSrcPortNumberTip, &L::excludeSrcPortRangeTip});
    case K::excludeDstPort:
        return numbersField(&ProfileTun::excludeDstPort, 1, 65535, {&L::excludeDstPortNumberTip, &L::excludeDstPortRangeTip});
    }
    return t.toggle(&ProfileTun::gso);
}

QString tunLabel(TunOverrideKey key, const L& l)
{
    using K = TunOverrideKey;
    switch (key) {
    case K::mtu: return fixed("MTU");
    case K::congestionController: return l.congestionController();
    case K::strictRoute: return l.strictRoute();
    case K::routeAddress: return l.routeAddress();
    case K::routeExcludeAddress: return l.routeExcludeAddress();
    case K::dnsHijack: return l.dnsHijacking();
    case K::udpTimeout: return l.udpTimeout();
    case K::disableIcmpForwarding: return l.disableIcmpForwarding();
    case K::gso: return fixed("GSO");
    case K::includeInterface: return l.includeInterface();
    case K::excludeInterface: return l.excludeInterface();
    case K::includeUid: return l.includeUid();
    case K::excludeUid: return l.excludeUid();
    case K::excludeSrcPort: return l.excludeSrcPort();
    case K::excludeDstPort: return l.excludeDstPort();
    }
    return {};
}

// Keys without an explanation fall to the default and give nullopt. A new key does so as well,
// with no warning from the compiler.
std::optional<QString> tunDescription(TunOverrideKey key, const L& l)
{
    using K = TunOverrideKey;
    switch (key) {
    case K::congestionController: return l.congestionControllerDesc();
    case K::strictRoute: return l.strictRouteDesc();
    case K::dnsHijack: return l.dnsHijackDesc();
    case K::udpTimeout: return l.udpTimeoutDesc();
    case K::disableIcmpForwarding: return l.disableIcmpForwardingDesc();
    case K::includeInterface: return l.includeInterfaceDesc();
    default: return std::nullopt;
    }
}

OverrideField<Ntp> ntpField(NtpOverrideKey key)
{
    using K = NtpOverrideKey;
    const Fields<Ntp> n;
    switch (key) {
    case K::enable: return n.toggle(&Ntp::enable);
    case K::server: return n.text(&Ntp::server, 512, shellCheck(&ui::validateHost));
    // Five characters still leave room for a number such as 70000, which the range check then
    // refuses.
    case K::port: return n.number(&Ntp::port, 1, 65535, 5, {&L::ntpPortNumberTip, &L::ntpPortRangeTip});
    case K::interval:
        return n.number(&Ntp::interval, 1, kMaxInt32, 10, {&L::ntpIntervalNumberTip, &L::ntpIntervalRangeTip});
    case K::dialerProxy: return n.text(&Ntp::dialerProxy, 64);
    case K::writeToSystem: return n.toggle(&Ntp::writeToSystem);
    }
    return n.toggle(&Ntp::enable);
}

QString ntpLabel(NtpOverrideKey key, const L& l)
{
    using K = NtpOverrideKey;
    switch (key) {
    case K::enable: return l.status();
    case K::server: return l.server();
    case K::port: return l.port();
    case K::interval: return l.ntpInterval();
    case K::dialerProxy: return l.dialerProxy();
    case K::writeToSystem: return l.writeToSystem();
    }
    return {};
}

OverrideField<Sniffer> snifferField(SnifferOverrideKey key)
{
    using K = SnifferOverrideKey;
    const Fields<Sniffer> s;
    switch (key) {
    case K::enable: return s.toggle(&Sniffer::enable);
    case K::overrideDest: return s.toggle(&Sniffer::overrideDest);
    case K::forceDnsMapping: return s.toggle(&Sniffer::forceDnsMapping);
    case K::parsePureIp: return s.toggle(&Sniffer::parsePureIp);
    case K::forceDomain: return s.list(&Sniffer::forceDomain, 512);
    case K::skipDomain: return s.list(&Sniffer::skipDomain, 512);
    case K::skipSrcAddress: return s.list(&Sniffer::skipSrcAddress, 64, shellCheck(&ui::validateIpMatcher));
    case K::skipDstAddress: return s.list(&Sniffer::skipDstAddress, 64, shellCheck(&ui::validateIpMatcher));
    // The three protocols share one field. The key is captured to pick the right config through
    // sniffOf and withSniff, and the whole config travels as one value, so a writer must pass on
    // the parts it does not mean to change.
    case K::sniffHttp:
    case K::sniffTls:
    case K::sniffQuic: {
        OverrideField<Sniffer> f;
        f.kind = OverrideFieldKind::sniff;
        f.read = [key](const Sniffer& t) { return OverrideValue(t.sniffOf(key)); };
        f.write = [key](Sniffer t, const OverrideValue& v) { return t.withSniff(key, std::get<models::SnifferConfig>(v)); };
        return f;
    }
    }
    return s.toggle(&Sniffer::enable);
}

QString snifferLabel(SnifferOverrideKey key, const L& l)
{
    using K = SnifferOverrideKey;
    switch (key) {
    case K::enable: return l.status();
    case K::overrideDest: return l.overrideDestination();
    case K::forceDnsMapping: return l.forceDnsMapping();
    case K::parsePureIp: return l.parsePureIp();
    case K::forceDomain: return l.forceDomain();
    case K::skipDomain: return l.skipDomain();
    case K::skipSrcAddress: return l.skipSrcAddress();
    case K::skipDstAddress: return l.skipDstAddress();
    case K::sniffHttp:
    case K::sniffTls:
    case K::sniffQuic: return sniffProtocolName(key);
    }
    return {};
}

} // namespace

// Derived from the configuration name of the key, so there is no second table of protocol names to
// keep in step. It takes no localization and reads the same in every language.
QString sniffProtocolName(SnifferOverrideKey key)
{
    return models::keyField(models::overrideKey(key));
}

// The optional carries three states: empty is inherit, true is enabled and false is disabled. The
// first test asks whether a value is present, so a stored false gives disabled, not inherit.
SniffDestination sniffDestinationOf(const models::SnifferConfig& config)
{
    if (!config.overrideDest)
        return SniffDestination::inherit;
    return *config.overrideDest ? SniffDestination::enabled : SniffDestination::disabled;
}

// The reverse of sniffDestinationOf. Inherit empties the optional instead of storing false, and
// the ports of the config pass through unchanged.
models::SnifferConfig withSniffDestination(models::SnifferConfig config, SniffDestination destination)
{
    config.overrideDest = destination == SniffDestination::inherit ? std::nullopt
                                                                    : std::optional<bool>(destination == SniffDestination::enabled);
    return config;
}

QString sniffDestinationLabel(SniffDestination destination, const L& l)
{
    switch (destination) {
    case SniffDestination::inherit: return l.defaultText();
    case SniffDestination::enabled: return l.enabled();
    case SniffDestination::disabled: return l.disabled();
    }
    return {};
}

QString sniffPortsText(const L& l, const QStringList& ports)
{
    return ports.isEmpty() ? l.defaultText() : l.itemsCount(qint64(ports.size()));
}

// Built on the first call and shared afterwards. A caller that needs a different set of keys has
// to change a copy, as dnsOverrideSection does. The 31 matches the number of cases in dnsField.
const OverrideSpec<DnsOverrideKey, Dns>& dnsOverrideSpec()
{
    static const OverrideSpec<DnsOverrideKey, Dns> spec{
        .title = [](const L&) { return QStringLiteral("DNS"); },
        .values = allKeys<DnsOverrideKey, 31>(),
        .defaults = Dns{},
        .fieldOf = dnsField,
        .label = dnsLabel,
        .sectionOf = dnsSection,
        .description = [](DnsOverrideKey key, const L& l) -> std::optional<QString> {
            switch (key) {
            case DnsOverrideKey::enable: return l.statusDesc();
            case DnsOverrideKey::listenRoutingMark: return l.listenRoutingMarkDesc();
            case DnsOverrideKey::respectRules: return l.respectRulesDesc();
            default: return std::nullopt;
            }
        },
        .overrideYaml = ownOverrideYaml<DnsOverrideKey, Dns>(),
        .applyOverrideYaml = ownApplyOverrideYaml<DnsOverrideKey, Dns, &Dns::Applied::dns>(),
        .schema = QStringLiteral("dns"),
        .pageDescription = [](const L& l) { return l.profileSettingsDesc(); },
    };
    return spec;
}

// Leaves overrideYaml, applyOverrideYaml and schema unset, the three members the other specs fill
// for editing a section as text. The keys are listed by hand because just a part of the
// enumeration is offered.
const OverrideSpec<TunOverrideKey, ProfileTun>& tunOverrideSpec()
{
    using K = TunOverrideKey;
    static const OverrideSpec<K, ProfileTun> spec{
        .title = [](const L& l) { return l.tun(); },
        .values = {K::mtu, K::congestionController, K::routeAddress, K::routeExcludeAddress, K::dnsHijack, K::udpTimeout,
                   K::disableIcmpForwarding},
        .defaults = ProfileTun{},
        .fieldOf = tunField,
        .label = tunLabel,
        .sectionOf = [](K, const L& l) { return l.options(); },
        .description = tunDescription,
        .pageDescription = [](const L& l) { return l.profileTunSettingsDesc(); },
    };
    return spec;
}

const OverrideSpec<NtpOverrideKey, Ntp>& ntpOverrideSpec()
{
    static const OverrideSpec<NtpOverrideKey, Ntp> spec{
        .title = [](const L&) { return QStringLiteral("NTP"); },
        .values = allKeys<NtpOverrideKey, 6>(),
        .defaults = Ntp{},
        .fieldOf = ntpField,
        .label = ntpLabel,
        .sectionOf = [](NtpOverrideKey, const L& l) { return l.options(); },
        .description = [](NtpOverrideKey key, const L& l) -> std::optional<QString> {
            if (key == NtpOverrideKey::writeToSystem)
                return l.writeToSystemDesc();
            return std::nullopt;
        },
        .overrideYaml = ownOverrideYaml<NtpOverrideKey, Ntp>(),
        .applyOverrideYaml = ownApplyOverrideYaml<NtpOverrideKey, Ntp, &Ntp::Applied::ntp>(),
        .schema = QStringLiteral("ntp"),
        .pageDescription = [](const L& l) { return l.profileSettingsDesc(); },
    };
    return spec;
}

const OverrideSpec<SnifferOverrideKey, Sniffer>& snifferOverrideSpec()
{
    static const OverrideSpec<SnifferOverrideKey, Sniffer> spec{
        .title = [](const L& l) { return l.sniffer(); },
        .values = allKeys<SnifferOverrideKey, 11>(),
        .defaults = Sniffer{},
        .fieldOf = snifferField,
        .label = snifferLabel,
        .sectionOf = [](SnifferOverrideKey key, const L& l) {
            // The group follows the key's path: a key with a parent goes to the protocols and the
            // others to the options. Unlike dnsSection, this does not depend on the order of the
            // enumeration.
            return models::keyParent(models::overrideKey(key)) ? l.sniffProtocols() : l.options();
        },
        .description = [](SnifferOverrideKey key, const L& l) -> std::optional<QString> {
            if (key == SnifferOverrideKey::forceDnsMapping)
                return l.forceDnsMappingDesc();
            if (key == SnifferOverrideKey::forceDomain)
                return l.forceDomainDesc();
            return std::nullopt;
        },
        .overrideYaml = ownOverrideYaml<SnifferOverrideKey, Sniffer>(),
        .applyOverrideYaml = ownApplyOverrideYaml<SnifferOverrideKey, Sniffer, &Sniffer::Applied::sniffer>(),
        .schema = QStringLiteral("sniffer"),
        .pageDescription = [](const L& l) { return l.profileSettingsDesc(); },
    };
    return spec;
}

} // namespace kolven::views::settings
