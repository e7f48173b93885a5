/*
 * Finds and rewrites the names of rule sets, proxies, groups and proxy providers inside rules,
 * groups, profiles and override settings. Small helpers locate a name within a text, as a position
 * range or a regex group, and the public functions apply them field by field. Finders such as
 * ruleSets() and dnsProxies() have renaming counterparts that share these helpers, so a change to
 * the accepted syntax reaches both sides. Renamers copy their input, edit the copy and return it,
 * leaving names absent from the map as they were.
 */
#include "models/renaming.h"

#include "util/string_extension.h"
#include "util/utf8_text.h"

#include <QRegularExpression>
#include <QSet>

namespace kolven::models {

namespace {

// find() gives a null pointer for a name that is not in the map, and the name then passes through
// unchanged.
QString renamed(const QString& name, const Renames& renames)
{
    const QString* n = renames.find(name);
    return n ? *n : name;
}

// Gives the start and end offsets of the name list after the prefix, or nothing if the prefix is
// absent. For "rule-set:a,b:x" the list is "a,b", offsets 9 to 12, ending at the colon.
std::optional<std::pair<qsizetype, qsizetype>> ruleSetRange(const QString& text, bool policyPattern)
{
    if (!text.startsWith(QLatin1String("rule-set:"), Qt::CaseInsensitive))
        return std::nullopt;
    // The length of "rule-set:".
    constexpr qsizetype start = 9;
    // Without a comma the rest is taken as one name, colons included: "rule-set:a:b" gives "a:b"
    // for a policy pattern but "a" otherwise.
    if (policyPattern && text.indexOf(QLatin1Char(','), start) < 0)
        return std::pair { start, text.size() };
    const auto colon = text.indexOf(QLatin1Char(':'), start);
    return std::pair { start, colon < 0 ? text.size() : colon };
}

// Matches a rule line that itself starts with RULE-SET, in any letter case. Groups 1 and 3 hold
// the text around the name, with its spaces, so replaceNames() can swap group 2 alone.
const QRegularExpression& leadingRuleSet()
{
    static const QRegularExpression re(QStringLiteral("^(\\s*RULE-SET\\s*,\\s*)([^,]+?)(\\s*(?:,|$))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Matches a RULE-SET condition in parentheses inside a larger rule: in
// "((RULE-SET,ads),(NETWORK,udp))" group 2 is "ads". Excluding parentheses from the name keeps a
// match from running into the next condition.
const QRegularExpression& nestedRuleSet()
{
    static const QRegularExpression re(QStringLiteral("(\\(\\s*RULE-SET\\s*,\\s*)([^,()]+?)(\\s*[,)])"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Replaces group 2 of every match (or the first only) by its new name.
QString replaceNames(const QString& text, const QRegularExpression& re, const Renames& renames, bool all)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart(2) - last);
        out += renamed(m.captured(2), renames);
        // Continue from the end of the name, not of the match, so the text of group 3 is copied by
        // the next round or by the tail below.
        last = m.capturedEnd(2);
        if (!all)
            break;
    }
    out += text.mid(last);
    return out;
}

std::optional<std::pair<qsizetype, qsizetype>> proxyHostRange(const QString& address)
{
    const auto sep = address.indexOf(QStringLiteral("://"));
    if (sep < 1)
        return std::nullopt;
    const QString scheme = address.left(sep).toLower();
    if (scheme != QLatin1String("ts") && scheme != QLatin1String("tailscale") && scheme != QLatin1String("et")
        && scheme != QLatin1String("easytier"))
        return std::nullopt;
    const qsizetype start = sep + 3;
    qsizetype end = address.size();
    for (qsizetype i = start; i < address.size(); ++i) {
        if (address[i] == QLatin1Char('/') || address[i] == QLatin1Char('?')) {
            end = i;
            break;
        }
    }
    return std::pair { start, end };
}

QStringList policyServers(const QString& value)
{
    return util::splitByMultipleSeparators(value);
}

// Escapes a name for use after the "#" of a DNS server text. The percent sign must go first, or
// the escapes added later would be escaped again: "a b" would end as "a%2520b" instead of "a%20b".
// A raw comma would read as the separator that renamedPolicyServers() joins with.
QString encodeName(QString name)
{
    name.replace(QLatin1Char('%'), QStringLiteral("%25"));
    name.replace(QLatin1Char(' '), QStringLiteral("%20"));
    name.replace(QLatin1Char(','), QStringLiteral("%2C"));
    name.replace(QLatin1Char(';'), QStringLiteral("%3B"));
    return name;
}

QString renamedPolicyServers(const QString& value, const Renames& renames)
{
    const QStringList servers = policyServers(value);
    QStringList out;
    bool changed = false;
    for (const auto& s : servers) {
        out << renamedDnsServer(s, renames);
        changed = changed || out.last() != s;
    }
    // Rejoin only after a real change, so a value without renamed servers keeps its original
    // separators and spacing.
    return changed ? out.join(QStringLiteral(", ")) : value;
}

QStringList renamedList(const QStringList& list, const Renames& renames, QString (*fn)(const QString&, const Renames&))
{
    QStringList out;
    for (const auto& s : list)
        out << fn(s, renames);
    return out;
}

StringMap renamedKeys(const StringMap& map, const std::function<QString(const QString&)>& rename)
{
    // A key that becomes equal to an earlier one keeps that place and takes the later value.
    StringMap out;
    for (const auto& [k, v] : map)
        out.insert(rename(k), v);
    return out;
}

} // namespace

// Works on UTF-8 bytes because one character can span several escapes: "%C3%A9" is a single
// letter. Decoding is all or nothing, so a text with one bad escape comes back whole, not half
// decoded.
QString decodedOrSelf(const QString& text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes += utf8[i];
            continue;
        }
        // An escape needs two more bytes, so "50%" and "%2" are returned as they are.
        if (i + 2 >= utf8.size())
            return text;
        bool ok = false;
        const int v = utf8.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok)
            return text;
        bytes += char(v);
        i += 2;
    }
    // The collected bytes may still not form valid UTF-8, in which case the original text is kept.
    return util::strictUtf8(bytes).value_or(text);
}

QStringList ruleSetsIn(const QString& text, bool policyPattern)
{
    const auto range = ruleSetRange(text, policyPattern);
    if (!range)
        return {};
    return text.mid(range->first, range->second - range->first).split(QLatin1Char(','));
}

QString renamedRuleSetsIn(const QString& text, const Renames& renames, bool policyPattern)
{
    const auto range = ruleSetRange(text, policyPattern);
    if (!range)
        return text;
    QStringList names = text.mid(range->first, range->second - range->first).split(QLatin1Char(','));
    for (auto& n : names)
        n = renamed(n, renames);
    // Puts back the prefix and whatever followed the list, so only the names differ.
    return text.left(range->first) + names.join(QLatin1Char(',')) + text.mid(range->second);
}

// A RULE_SET rule keeps its name in ruleProvider, while a rule that nests others has them inside
// its content text and needs the regex. Other actions refer to no rule set. Names can repeat in
// the result.
QStringList RuleReferences::ruleSets(const Rule& rule)
{
    if (rule.ruleAction == RuleAction::RULE_SET)
        return rule.ruleProvider ? QStringList { *rule.ruleProvider } : QStringList {};
    if (!nestsRules(rule.ruleAction))
        return {};
    QStringList out;
    auto it = nestedRuleSet().globalMatch(rule.content.value_or(QString()));
    while (it.hasNext())
        out << it.next().captured(2);
    return out;
}

// Follows the same two cases as ruleSets(), so what that finds is what gets renamed here.
Rule RuleReferences::renamedRuleSets(const Rule& rule, const Renames& renames)
{
    Rule r = rule;
    if (rule.ruleAction == RuleAction::RULE_SET) {
        if (rule.ruleProvider)
            r.ruleProvider = renamed(*rule.ruleProvider, renames);
    } else if (nestsRules(rule.ruleAction) && rule.content) {
        r.content = replaceNames(*rule.content, nestedRuleSet(), renames, true);
    }
    return r;
}

ProxyGroup ProxyGroupReferences::renamedProxies(const ProxyGroup& group, const Renames& renames)
{
    ProxyGroup g = group;
    if (g.proxies) {
        for (auto& m : *g.proxies)
            m = renamed(m, renames);
    }
    if (g.defaultSelected)
        g.defaultSelected = renamed(*g.defaultSelected, renames);
    if (g.emptyFallback)
        g.emptyFallback = renamed(*g.emptyFallback, renames);
    return g;
}

// Updates the pick stored for each group and, when groups are being renamed, also the map keys,
// the current group and the unfolded groups. When proxies are renamed those group names must stay,
// even if a group shares its name with a renamed proxy.
Profile ProfileReferences::renamedPicks(const Profile& profile, const Renames& renames, bool renamingGroups,
    const std::map<QString, QStringList>& membersBefore)
{
    Profile p = profile;
    StringMap picks;
    for (const auto& [group, pick] : profile.selectedMap) {
        const QString key = renamingGroups ? renamed(group, renames) : group;
        // Look up by the old group name, since membersBefore is keyed by it; key may already be
        // the new one.
        auto members = membersBefore.find(group);
        const bool wasMember = members != membersBefore.end() && members->second.contains(pick);
        // A pick that was not a member of its group is left alone, as the rename does not concern
        // it.
        picks.insert(key, wasMember ? renamed(pick, renames) : pick);
    }
    p.selectedMap = picks;
    if (renamingGroups) {
        if (p.currentGroupName)
            p.currentGroupName = renamed(*p.currentGroupName, renames);
        StringSet unfold;
        for (const auto& name : profile.unfoldSet)
            unfold.insert(renamed(name, renames));
        p.unfoldSet = unfold;
    }
    return p;
}

namespace {

// Pairs a field with the key that tells whether the override is switched on. Finders and renamers
// loop over these tables, so a new field of the same kind needs just a row here, with the matching
// key.
struct PolicyRef {
    StringMap Dns::*map;
    DnsOverrideKey key;
};
constexpr PolicyRef kPolicies[] = { { &Dns::nameserverPolicy, DnsOverrideKey::nameserverPolicy },
    { &Dns::proxyServerNameserverPolicy, DnsOverrideKey::proxyServerNameserverPolicy } };

struct ServerListRef {
    QStringList Dns::*list;
    DnsOverrideKey key;
};
constexpr ServerListRef kServerLists[] = { { &Dns::defaultNameserver, DnsOverrideKey::defaultNameserver },
    { &Dns::nameserver, DnsOverrideKey::nameserver }, { &Dns::fallback, DnsOverrideKey::fallback },
    { &Dns::proxyServerNameserver, DnsOverrideKey::proxyServerNameserver },
    { &Dns::directNameserver, DnsOverrideKey::directNameserver } };

struct SnifferListRef {
    QStringList Sniffer::*list;
    SnifferOverrideKey key;
};
constexpr SnifferListRef kSnifferMatchers[] = { { &Sniffer::forceDomain, SnifferOverrideKey::forceDomain },
    { &Sniffer::skipDomain, SnifferOverrideKey::skipDomain }, { &Sniffer::skipSrcAddress, SnifferOverrideKey::skipSrcAddress },
    { &Sniffer::skipDstAddress, SnifferOverrideKey::skipDstAddress } };

} // namespace

// Reports names from overrides that are switched on, since a field whose key is absent is not in
// effect. The set merges names used in several places.
StringSet ProfileOverridesReferences::ruleSets(const ProfileOverrides& o)
{
    StringSet out;
    auto add = [&](const QStringList& names) {
        for (const auto& n : names)
            out.insert(n);
    };
    // In rule mode the fake-IP filter entries are full rules and are parsed as such; otherwise
    // they are plain patterns with an optional "rule-set:" prefix. Entries that fail to parse are
    // skipped.
    const bool ruleMode = o.dnsOverrideKeys.contains(DnsOverrideKey::fakeIpFilterMode) && o.dns.fakeIpFilterMode == FakeIpFilterMode::rule;
    for (const auto& p : kPolicies) {
        if (!o.dnsOverrideKeys.contains(p.key))
            continue;
        for (const auto& [pattern, servers] : o.dns.*p.map)
            add(ruleSetsIn(pattern, true));
    }
    if (o.dnsOverrideKeys.contains(DnsOverrideKey::fakeIpFilter)) {
        for (const auto& entry : o.dns.fakeIpFilter) {
            if (ruleMode) {
                if (auto r = Rule::tryParse(entry, 0))
                    add(RuleReferences::ruleSets(*r));
            } else {
                add(ruleSetsIn(entry, false));
            }
        }
    }
    for (const auto& s : kSnifferMatchers) {
        if (!o.snifferOverrideKeys.contains(s.key))
            continue;
        for (const auto& entry : o.sniffer.*s.list)
            add(ruleSetsIn(entry, false));
    }
    return out;
}

// Unlike ruleSets(), this ignores the override keys, so fields that are switched off also get the
// new names and still match if they are switched on later.
ProfileOverrides ProfileOverridesReferences::renamedRuleSets(const ProfileOverrides& o, const Renames& renames)
{
    ProfileOverrides r = o;
    for (const auto& p : kPolicies)
        r.dns.*p.map = renamedKeys(o.dns.*p.map, [&](const QString& k) { return renamedRuleSetsIn(k, renames, true); });
    // Tries each form an entry can take, whatever the filter mode. The first two exclude each
    // other, as "rule-set" is followed by a colon in one and a comma in the other.
    for (auto& entry : r.dns.fakeIpFilter) {
        entry = renamedRuleSetsIn(entry, renames, false);
        entry = replaceNames(entry, leadingRuleSet(), renames, false);
        entry = replaceNames(entry, nestedRuleSet(), renames, true);
    }
    for (const auto& s : kSnifferMatchers) {
        for (auto& entry : r.sniffer.*s.list)
            entry = renamedRuleSetsIn(entry, renames, false);
    }
    return r;
}

// A server text can name a proxy in two places: as the host of a proxy scheme and as a parameter
// after "#". Both are percent-decoded before the lookup, so "#my%20node" matches the name "my
// node".
QString renamedDnsServer(const QString& server, const Renames& renames)
{
    const auto hash = server.indexOf(QLatin1Char('#'));
    QString address = hash < 0 ? server : server.left(hash);
    if (auto range = proxyHostRange(address)) {
        const QString host = address.mid(range->first, range->second - range->first);
        if (const QString* n = renames.find(decodedOrSelf(host)))
            address = address.left(range->first) + *n + address.mid(range->second);
    }
    if (hash < 0)
        return address;
    QStringList params = server.mid(hash + 1).split(QLatin1Char('&'));
    for (auto& p : params) {
        // A parameter with "=" is an option, not a proxy name, and stays untouched.
        if (p.contains(QLatin1Char('=')))
            continue;
        if (const QString* n = renames.find(decodedOrSelf(p)))
            p = encodeName(*n);
    }
    return address + QLatin1Char('#') + params.join(QLatin1Char('&'));
}

QStringList dnsServerProxies(const QString& server)
{
    const auto hash = server.indexOf(QLatin1Char('#'));
    const QString address = hash < 0 ? server : server.left(hash);
    QStringList out;
    if (auto range = proxyHostRange(address)) {
        const QString host = decodedOrSelf(address.mid(range->first, range->second - range->first));
        if (!host.isEmpty())
            out << host;
    }
    if (hash >= 0) {
        // Searches backwards because the last parameter without "=" is the one that counts: "#a&b"
        // gives "b". The search ends there even if that parameter is empty.
        const QStringList params = decodedOrSelf(server.mid(hash + 1)).split(QLatin1Char('&'));
        for (auto it = params.rbegin(); it != params.rend(); ++it) {
            if (!it->contains(QLatin1Char('='))) {
                if (!it->isEmpty())
                    out << *it;
                break;
            }
        }
    }
    return out;
}

// Covers all server lists and policies, switched on or not, as renamedRuleSets() does. Policy
// patterns keep their text, because proxies appear in the values.
ProfileOverrides ProfileOverridesReferences::renamedProxies(const ProfileOverrides& o, const Renames& renames)
{
    ProfileOverrides r = o;
    for (const auto& s : kServerLists)
        r.dns.*s.list = renamedList(o.dns.*s.list, renames, &renamedDnsServer);
    for (const auto& p : kPolicies) {
        StringMap m;
        for (const auto& [pattern, servers] : o.dns.*p.map)
            m.insert(pattern, renamedPolicyServers(servers, renames));
        r.dns.*p.map = m;
    }
    r.ntp.dialerProxy = renamed(o.ntp.dialerProxy, renames);
    return r;
}

ProfileOverrides ProfileOverridesReferences::renamedProxyProviders(const ProfileOverrides& o, const Renames& renames)
{
    ProfileOverrides r = o;
    TextMap<ProxyProviderOptions> providers;
    for (const auto& [name, options] : o.proxyProviders)
        providers.insert(renamed(name, renames), options);
    r.proxyProviders = providers;
    return r;
}

// Collects the proxies that active DNS overrides go through. A policy value can hold several
// servers, so it is split before each one is examined.
StringSet ProfileOverridesReferences::dnsProxies(const ProfileOverrides& o)
{
    StringSet out;
    for (const auto& s : kServerLists) {
        if (!o.dnsOverrideKeys.contains(s.key))
            continue;
        for (const auto& server : o.dns.*s.list) {
            for (const auto& n : dnsServerProxies(server))
                out.insert(n);
        }
    }
    for (const auto& p : kPolicies) {
        if (!o.dnsOverrideKeys.contains(p.key))
            continue;
        for (const auto& [pattern, value] : o.dns.*p.map) {
            for (const auto& server : policyServers(value)) {
                for (const auto& n : dnsServerProxies(server))
                    out.insert(n);
            }
        }
    }
    return out;
}

// An empty dialer proxy counts as none, even when its override is switched on.
std::optional<QString> ProfileOverridesReferences::ntpProxy(const ProfileOverrides& o)
{
    if (o.ntpOverrideKeys.contains(NtpOverrideKey::dialerProxy) && !o.ntp.dialerProxy.isEmpty())
        return o.ntp.dialerProxy;
    return std::nullopt;
}

// Gathers every referenced name into one set, then filters the candidates against it. References
// that are not candidates, such as built-in targets or group names, thus drop out by themselves,
// and a candidate listed twice stays listed twice.
QStringList proxyNamesInUse(const QStringList& candidates, const QStringList& dialerTargets,
    const std::vector<ProxyGroup>& groups, const ProfileOverrides& overrides, const QStringList& ruleTargets)
{
    QSet<QString> used(ruleTargets.begin(), ruleTargets.end());
    for (const auto& t : dialerTargets)
        used.insert(t);
    for (const auto& g : groups) {
        if (g.proxies)
            for (const auto& m : *g.proxies)
                used.insert(m);
        if (g.defaultSelected)
            used.insert(*g.defaultSelected);
    }
    for (const auto& n : ProfileOverridesReferences::dnsProxies(overrides))
        used.insert(n);
    if (auto ntp = ProfileOverridesReferences::ntpProxy(overrides))
        used.insert(*ntp);
    QStringList out;
    for (const auto& c : candidates) {
        if (used.contains(c))
            out << c;
    }
    return out;
}

} // namespace kolven::models
