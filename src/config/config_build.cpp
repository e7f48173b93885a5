/*
 * Turns a profile's raw document into the configuration the core loads. buildRealProfile passes
 * one PlainMap through a fixed series of steps that change it in place, then writes it as YAML
 * with its counts and MD5. The order carries meaning: a later step overwrites an earlier one, the
 * DNS step leaves a map that two later steps rely on, and the MITM merge made midway is used again
 * when the rules are joined. A value of the wrong kind is either replaced or throws, depending on
 * the key. Apart from that, handleEvaluate passes a configuration through a script evaluator,
 * which is shared by all callers and guarded by a mutex.
 */
#include "config/config_build.h"

#include "platform/runtime/atomic_file.h"
#include "platform/runtime/error.h"
#include "util/json_parse.h"
#include "util/message_exception.h"
#include "util/string_extension.h"
#include "util/yaml_writer.h"
#include "models/dns.h"
#include "models/format_error.h"
#include "models/ntp.h"
#include "models/sniffer.h"
#include "platform/runtime/task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <mutex>

namespace kolven::config {

namespace {

using util::Plain;
using util::PlainMap;

using models::throwTypeError;

Plain textList(const QStringList& items)
{
    Plain::List list;
    list.reserve(std::size_t(items.size()));
    for (const QString& item : items)
        list.emplace_back(item);
    return Plain(std::move(list));
}

// The value as a map to write into: missing or null gives an empty map, another kind fails.
PlainMap mapForWriting(const PlainMap& doc, const QString& key)
{
    const Plain& value = doc.value(key);
    if (value.isNull())
        return {};
    if (!value.isMap())
        throwTypeError(QStringLiteral("\"%1\" is not a map").arg(key));
    // This is a copy, so the caller has to insert it again for its changes to reach the document.
    return value.asMap();
}

// More lenient than mapForWriting: a value of another kind is dropped and the caller starts from
// an empty map.
PlainMap mapOrEmpty(const Plain& value) { return value.isMap() ? value.asMap() : PlainMap{}; }

// Null counts as an empty list. Anything else has to be a list of strings, and one item of another
// kind throws instead of being skipped; the argument what serves only to name the value in that
// error.
QStringList textItems(const Plain& value, const QString& what)
{
    QStringList out;
    if (value.isNull())
        return out;
    if (!value.isList())
        throwTypeError(QStringLiteral("%1 is not a list").arg(what));
    out.reserve(qsizetype(value.asList().size()));
    for (const Plain& item : value.asList()) {
        if (!item.isString())
            throwTypeError(QStringLiteral("%1 holds an item that is not text").arg(what));
        out << item.asString();
    }
    return out;
}

// Gives a scalar the text form YAML would show: the integer 443 becomes "443", while a string such
// as "8080-8880" passes through unchanged. Null, lists and maps fall to the debug text.
QString scalarText(const Plain& value)
{
    switch (value.type()) {
    case Plain::Type::string:
        return value.asString();
    case Plain::Type::integer:
        return QString::number(value.toInt());
    case Plain::Type::real:
        return util::formatYamlReal(value.toReal());
    case Plain::Type::boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return util::plainDebugText(value);
    }
}

// A shallow merge: a key in both takes the source's whole value, nested maps included, and keys
// only the target has stay. A source that is not a map changes nothing.
void addOver(PlainMap& target, const Plain& source)
{
    if (!source.isMap())
        return;
    for (const auto& entry : source.asMap())
        target.insert(entry.first, entry.second);
}

Plain plainOf(const models::Json& json) { return util::plainFromJson(json); }

// An earlier naming scheme hashed the URL alone, in the same folder. A file found under that name
// is moved to the new location so that the core need not download it again. Two providers with one
// URL share the old name: the first one handled takes the file and the second finds none.
void migrateLegacyProviderFile(const QString& location, const QString& url)
{
    const QFileInfo target(location);
    const QString legacy = target.absolutePath() + QLatin1Char('/') + util::toMd5(url);
    // A file already at the new location wins, and the old one is then left where it is.
    if (legacy == location || target.exists() || !QFileInfo::exists(legacy))
        return;
    try {
        runtime::makePrivateDirs(target.absolutePath());
    } catch (const runtime::FileSystemException&) {
        return; // the core downloads again
    }
    QFile::rename(legacy, location); // a failed move leaves the core to download again
}

// Works on the section in place and overwrites the path of each map entry that is not inline,
// whatever the document gave, so the provider's file lies under the profile's own folder. Entries
// that are not maps are left alone, and a missing section is not created.
void confineProviders(PlainMap& doc, const QString& sectionKey, const QString& folder,
                      const MakeRealProfileState& state)
{
    Plain* section = doc.find(sectionKey);
    if (!section || !section->isMap())
        return;
    for (auto& entry : section->asMap()) {
        if (!entry.second.isMap())
            continue;
        PlainMap& provider = entry.second.asMap();
        if (provider.value(QStringLiteral("type")) == Plain("inline")) {
            // An inline provider has no file; a path it carries could only point elsewhere.
            provider.remove(QStringLiteral("path"));
            continue;
        }
        const QString location
            = providerFileLocation(state.profilesPath, state.profileId, folder, sectionKey, entry.first, entry.second);
        // An entry without a URL never had a file named by one, so there is nothing to move.
        const Plain& url = provider.value(QStringLiteral("url"));
        if (url.isString() && !url.asString().isEmpty())
            migrateLegacyProviderFile(location, url.asString());
        provider.insert(QStringLiteral("path"), location);
    }
}

// Starts from the injected providers and lays the document's own over them, so on a shared name
// the document wins: injected {a, b} with own {b, c} gives a injected, b and c from the document.
// A section that is not a map is replaced by the injected one, but with nothing to inject it stays
// untouched.
void injectProviders(PlainMap& doc, const QString& sectionKey, const PlainMap& injected)
{
    if (injected.empty())
        return;
    PlainMap merged = injected;
    const Plain& own = doc.value(sectionKey);
    if (own.isMap())
        for (const auto& entry : own.asMap())
            merged.insert(entry.first, entry.second);
    doc.insert(sectionKey, std::move(merged));
}

template<typename E>
models::KeySet<E> keys(std::initializer_list<E> items)
{
    return models::KeySet<E>(items);
}

// Guards g_evaluator, which may be replaced while a script is being started elsewhere. It is held
// just for the assignment or the copy, not while a script runs.
std::mutex g_evaluatorMutex;
ScriptEvaluator g_evaluator;

} // namespace

// Counts what stands in the document itself: a missing key or one that is not a list gives 0, and
// proxies that come from providers are not included.
ConfigCounts configCountsOf(const PlainMap& document)
{
    auto count = [&](const char* key) -> qint64 {
        const Plain& v = document.value(QString::fromLatin1(key));
        return v.isList() ? qint64(v.asList().size()) : 0;
    };
    // The values are passed by position, so their order has to follow ConfigCounts.
    return ConfigCounts{count("proxy-groups"), count("proxies"), count("rules")};
}

// Searches from the end, so with several MATCH lines the last one with a target decides:
// "DOMAIN,example.com,DIRECT" followed by "MATCH,Proxy" gives "Proxy". The result is empty when no
// line qualifies.
std::optional<QString> lastMatchTarget(const QStringList& ruleLines)
{
    for (auto it = ruleLines.crbegin(); it != ruleLines.crend(); ++it) {
        std::optional<models::Rule> rule;
        try {
            rule = models::Rule::tryParse(*it, 0);
        } catch (const std::exception&) {
            // One unreadable line must not end the search; it is passed over like a rule of
            // another kind.
            continue;
        }
        if (!rule || rule->ruleAction != models::RuleAction::MATCH)
            continue;
        const auto target = rule->target();
        if (target && !target->isEmpty())
            return target;
    }
    return std::nullopt;
}

// Builds profilesPath/providers/id/folder/hash. The name goes into the path only as part of the
// hash, so its characters do not shape the folders. With a URL the hash covers name and URL: two
// providers sharing a URL keep separate files, and a changed URL leads to a new file. Without one,
// the section key and the name are hashed. Changing either form makes the core lose sight of the
// files it has already stored.
QString providerFileLocation(const QString& profilesPath, qint64 profileId, const QString& folder,
                             const QString& sectionKey, const QString& name, const Plain& entry)
{
    const Plain& url = entry[QStringLiteral("url")];
    const QString fileName = url.isString() && !url.asString().isEmpty()
        ? util::toMd5(name + QLatin1Char('@') + url.asString())
        : util::toMd5(sectionKey + QLatin1Char('/') + name);
    return QStringList{profilesPath, QStringLiteral("providers"), QString::number(profileId), folder, fileName}.join(
        QLatin1Char('/'));
}

// Tells whether resolving may go through a proxy: either respect-rules is on, or a server in
// nameserver, fallback or a nameserver-policy value names a proxy in its URL fragment. applyDns
// uses the answer to decide whether a direct server is needed.
bool dnsMayUseProxy(const PlainMap& dns)
{
    if (dns.value(QStringLiteral("respect-rules")) == Plain(true))
        return true;
    std::vector<Plain> values{dns.value(QStringLiteral("nameserver")), dns.value(QStringLiteral("fallback"))};
    const Plain& policy = dns.value(QStringLiteral("nameserver-policy"));
    if (policy.isMap())
        for (const auto& entry : policy.asMap())
            values.push_back(entry.second);
    QStringList servers;
    // A policy value may be a single server or a list, so both shapes are gathered; items of other
    // kinds are ignored.
    for (const Plain& value : values) {
        if (value.isList()) {
            for (const Plain& item : value.asList())
                if (item.isString())
                    servers << item.asString();
        } else if (value.isString()) {
            servers << value.asString();
        }
    }
    for (const QString& server : servers) {
        const QUrl url(server, QUrl::StrictMode);
        if (!url.isValid() || !url.hasFragment())
            continue;
        QString name;
        // The fragment mixes a proxy name with options written as key=value. "Proxy&h3=true" gives
        // the name "Proxy", and "h3=true" alone gives none. If several parts lack "=", the last
        // one counts.
        for (const QString& part : url.fragment(QUrl::FullyDecoded).split(QLatin1Char('&')))
            if (!part.contains(QLatin1Char('=')))
                name = part;
        // DIRECT is the one name that does not lead through a proxy.
        if (!name.isEmpty() && name != QStringLiteral("DIRECT"))
            return true;
    }
    return false;
}

namespace {

// The controller listens only behind a secret, and never on the document's own addresses.
void applyController(PlainMap& doc, const MakeRealProfileState& state)
{
    const BuildSettings& s = state.realPatchConfig;
    // Safe mode keeps the controller closed even when a secret is set; closed is written as an
    // empty address.
    const bool controllerOpen = !state.safeMode && !s.secret.isEmpty();
    doc.insert(QStringLiteral("external-controller"), controllerOpen ? s.externalControllerAddress() : QString());
    doc.insert(QStringLiteral("secret"), s.secret);
    // The other ways to reach the controller are blanked even when it is open, or a profile could
    // open a second one beside the address from the settings.
    doc.insert(QStringLiteral("external-controller-tls"), QString());
    doc.insert(QStringLiteral("external-controller-unix"), QString());
    doc.insert(QStringLiteral("external-controller-pipe"), QString());
}

// The general keys: interfaces, ports, keep-alive, LAN access, authentication and mode.
void applyGeneral(PlainMap& doc, const MakeRealProfileState& state)
{
    const BuildSettings& s = state.realPatchConfig;
    const Plain& iptables = doc.value(QStringLiteral("iptables"));
    if (iptables.isMap()) {
        // An interface name holding a space switches the whole section off: "eth0 eth1" leaves
        // just enable: false, and the section's other keys are gone.
        const Plain& inbound = iptables[QStringLiteral("inbound-interface")];
        if (inbound.isString() && inbound.asString().contains(QLatin1Char(' ')))
            doc.insert(QStringLiteral("iptables"), PlainMap{{QStringLiteral("enable"), false}});
    }

    doc.insert(QStringLiteral("external-ui"), QString());

    // In any other mode the document's own interface-name stays as it is.
    if (s.interfaceNameMode == InterfaceNameMode::custom)
        doc.insert(QStringLiteral("interface-name"), s.interfaceName);
    else if (s.interfaceNameMode == InterfaceNameMode::clear)
        doc.insert(QStringLiteral("interface-name"), QString());

    doc.insert(QStringLiteral("external-ui-url"), QString());
    // Only these four keys are taken from generalOverride. One it does not hold leaves the
    // document's value in force.
    for (const char* key : {"unified-delay", "tcp-concurrent", "ipv6", "geodata-loader"})
        if (const Plain* value = s.generalOverride.find(QString::fromLatin1(key)))
            doc.insert(QString::fromLatin1(key), *value);

    doc.insert(QStringLiteral("log-level"), s.logLevel);
    // The zeros do not last, since the settings overwrite both ports below. Adding the keys here
    // fixes their place in the written YAML, and with it the MD5.
    if (!doc.contains(QStringLiteral("port")))
        doc.insert(QStringLiteral("port"), 0);
    if (!doc.contains(QStringLiteral("socks-port")))
        doc.insert(QStringLiteral("socks-port"), 0);

    doc.insert(QStringLiteral("keep-alive-interval"), s.keepAliveInterval);
    doc.insert(QStringLiteral("keep-alive-idle"), s.keepAliveIdle);
    doc.insert(QStringLiteral("disable-keep-alive"), s.disableKeepAlive);
    doc.insert(QStringLiteral("routing-mark"), s.routingMark);
    doc.insert(QStringLiteral("mixed-port"), s.mixedPort);
    doc.insert(QStringLiteral("port"), s.port);
    doc.insert(QStringLiteral("socks-port"), s.socksPort);
    doc.insert(QStringLiteral("redir-port"), s.redirPort);
    doc.insert(QStringLiteral("tproxy-port"), s.tproxyPort);
    doc.insert(QStringLiteral("find-process-mode"), s.findProcessMode);
    doc.insert(QStringLiteral("allow-lan"), s.allowLan);
    doc.insert(QStringLiteral("authentication"), textList(state.authentication));
    // Emptied so that no address range from the document is let past the authentication list.
    doc.insert(QStringLiteral("skip-auth-prefixes"), Plain::list());
    doc.insert(QStringLiteral("mode"), s.mode);
}

// TUN: the document's own, the overrides, the settings, and the private ranges left out when asked.
void applyTun(PlainMap& doc, const MakeRealProfileState& state)
{
    const BuildSettings& s = state.realPatchConfig;
    PlainMap tun = mapOrEmpty(doc.value(QStringLiteral("tun")));
    // Set before the two merges, so the overrides and then the settings may replace it. The
    // auto-route and auto-detect-interface keys are set after them and so stay true whatever those
    // say.
    tun.insert(QStringLiteral("dns-hijack"), textList({QStringLiteral("any:53")}));
    addOver(tun, plainOf(state.overrides.tun.overrideJson(state.overrides.tunOverrideKeys)));
    addOver(tun, plainOf(s.tun.coreJson()));
    tun.insert(QStringLiteral("auto-route"), true);
    tun.insert(QStringLiteral("auto-detect-interface"), true);
    if (state.bypassPrivateRoute) {
        // The private ranges are appended to the document's or the overrides' list, duplicates
        // included. A value that is not a list is dropped and the list starts empty.
        const Plain& existing = tun.value(QStringLiteral("route-exclude-address"));
        Plain::List ranges = existing.isList() ? existing.asList() : Plain::List{};
        for (const QString& range : kPrivateRanges)
            ranges.emplace_back(range);
        tun.insert(QStringLiteral("route-exclude-address"), Plain(std::move(ranges)));
    }
    doc.insert(QStringLiteral("tun"), std::move(tun));
}

void applyGeoUpdates(PlainMap& doc, const MakeRealProfileState& state)
{
    const BuildSettings& s = state.realPatchConfig;
    doc.insert(QStringLiteral("geo-auto-update"), s.geoAutoUpdate);
    doc.insert(QStringLiteral("geo-update-interval"), s.geoUpdateInterval);
}

// The sniffer with its override; its ports are written as text.
void applySniffer(PlainMap& doc, const MakeRealProfileState& state)
{
    // Without an override this part is skipped, so a document that has no sniffer does not gain
    // one.
    const models::Json snifferOverride = state.overrides.sniffer.overrideJson(state.overrides.snifferOverrideKeys);
    if (snifferOverride.is_object() && !snifferOverride.empty()) {
        const Plain& own = doc.value(QStringLiteral("sniffer"));
        const models::Json base = own.isMap() ? util::plainToJson(own) : models::Json::object();
        doc.insert(QStringLiteral("sniffer"), plainOf(models::mergeSnifferOverride(base, snifferOverride)));
    }
    // Looked up only after the merge, which may have created or replaced the section. The pointer
    // leads into the document, so the ports below are rewritten in place.
    Plain* sniffer = doc.find(QStringLiteral("sniffer"));
    if (sniffer && sniffer->isMap()) {
        Plain* sniff = sniffer->asMap().find(QStringLiteral("sniff"));
        // A null sniff counts as missing, while any other kind than a map fails the build. The
        // protocol entries are treated more mildly: those that are not maps, or have no list of
        // ports, are skipped.
        if (sniff && !sniff->isNull()) {
            if (!sniff->isMap())
                throwTypeError(QStringLiteral("\"sniff\" is not a map"));
            for (auto& protocol : sniff->asMap()) {
                if (!protocol.second.isMap())
                    continue;
                Plain* ports = protocol.second.asMap().find(QStringLiteral("ports"));
                if (!ports || !ports->isList())
                    continue;
                // A mixed list such as [443, "8080-8880"] becomes ["443", "8080-8880"], so single
                // ports and ranges share one type.
                Plain::List texts;
                for (const Plain& port : ports->asList())
                    texts.emplace_back(scalarText(port));
                *ports = Plain(std::move(texts));
            }
        }
    }
}

// The MITM modules merged with the settings' hosts; the merge's rules go first in the rule list.
MitmMerge applyMitm(PlainMap& doc, const MakeRealProfileState& state)
{
    const BuildSettings& s = state.realPatchConfig;
    MitmMerge mitm = mergeMitmModules(s.mitmHostnames, state.mitmModules);
    // When the settings supply this callable it decides the section's whole form. Otherwise the
    // merged lists are still written, but with enable set to false.
    if (s.mitmCoreForm) {
        doc.insert(QStringLiteral("mitm"), s.mitmCoreForm(mitm));
    } else {
        doc.insert(QStringLiteral("mitm"),
                   PlainMap{{QStringLiteral("enable"), false},
                            {QStringLiteral("hostname"), textList(mitm.rules.hostname)},
                            {QStringLiteral("url-rewrite"), textList(mitm.rules.urlRewrite)},
                            {QStringLiteral("header-rewrite"), textList(mitm.rules.headerRewrite)},
                            {QStringLiteral("body-rewrite"), textList(mitm.rules.bodyRewrite)},
                            {QStringLiteral("map-local"), textList(mitm.rules.mapLocal)},
                            {QStringLiteral("script"), textList(mitm.rules.script)}});
    }

    // Handed back because its rule lines can be placed only once the profile's own have been
    // collected; applyRules joins the two.
    return mitm;
}

// Providers confined to the profile's folder, the injected ones added, and no stored selection.
void applyProviders(PlainMap& doc, const MakeRealProfileState& state)
{
    // Read first, so a profile key of the wrong kind throws before the providers are touched and
    // files are moved.
    PlainMap profile = mapForWriting(doc, QStringLiteral("profile"));
    // Gives a missing key its place ahead of the provider sections; the filled copy replaces this
    // empty map at the end.
    if (doc.value(QStringLiteral("profile")).isNull())
        doc.insert(QStringLiteral("profile"), PlainMap{});
    // Has to come before the injection: confining afterwards would also rewrite the paths that the
    // injected providers bring with them.
    confineProviders(doc, QStringLiteral("proxy-providers"), QStringLiteral("proxies"), state);
    confineProviders(doc, QStringLiteral("rule-providers"), QStringLiteral("rules"), state);

    injectProviders(doc, QStringLiteral("proxy-providers"), state.injectedProxyProviders);
    injectProviders(doc, QStringLiteral("rule-providers"), state.injectedRuleProviders);

    profile.insert(QStringLiteral("store-selected"), false);
    doc.insert(QStringLiteral("profile"), std::move(profile));
}

// Geodata address, user agent and the settings' hosts.
void applyHosts(PlainMap& doc, const MakeRealProfileState& state)
{
    const BuildSettings& s = state.realPatchConfig;
    doc.insert(QStringLiteral("geox-url"), s.geoxUrl);
    // Only an unset value falls back to the default; a user agent set to empty text is kept.
    doc.insert(QStringLiteral("global-ua"), s.globalUa.value_or(state.defaultUA));

    PlainMap hosts = mapForWriting(doc, QStringLiteral("hosts"));
    for (const auto& [name, value] : s.hosts) {
        // Several parts become a list, while a value that does not split is written just as the
        // settings hold it. On a shared name the settings replace the document's entry.
        const QStringList parts = util::splitByMultipleSeparators(value);
        if (parts.size() > 1)
            hosts.insert(name, textList(parts));
        else
            hosts.insert(name, value);
    }
    doc.insert(QStringLiteral("hosts"), std::move(hosts));
}

// DNS: on with defaults unless the document turns it on, the overrides, and a direct server when
// the proxy may be needed to reach the others.
void applyDns(PlainMap& doc, const MakeRealProfileState& state)
{
    // A dns value that is not a map is treated as missing instead of failing the build.
    models::Json dns = doc.value(QStringLiteral("dns")).isMap() ? util::plainToJson(doc.value(QStringLiteral("dns")))
                                                                 : models::Json::object();
    // Only the boolean true counts as on. When enable is missing, false or the text "true", the
    // defaults of these three keys are merged over the document's section.
    if (!(dns.contains("enable") && dns["enable"] == true)) {
        const auto defaults = models::Dns{}.overrideJson(
            keys({models::DnsOverrideKey::enable, models::DnsOverrideKey::enhancedMode,
                  models::DnsOverrideKey::nameserver}));
        dns = models::mergeDnsOverride(dns, defaults);
    }
    // Merged after the defaults, so the chosen overrides have the last word, even to switch DNS
    // off again.
    dns = models::mergeDnsOverride(
        dns, state.overrides.dns.overrideJson(state.overrides.dnsOverrideKeys, state.keepEmptyDnsOverrides));
    PlainMap merged = plainOf(dns).asMap();
    // Tested on the merged section, because an override may have changed enable or brought a
    // direct server of its own.
    if (state.defaultDirectDns && merged.value(QStringLiteral("enable")) == Plain(true)) {
        const Plain& direct = merged.value(QStringLiteral("direct-nameserver"));
        // An empty list counts as no direct server; one with entries is left alone.
        const bool noDirect = direct.isNull() || (direct.isList() && direct.asList().empty());
        if (noDirect && dnsMayUseProxy(merged))
            merged.insert(QStringLiteral("direct-nameserver"), textList({QStringLiteral("system://")}));
    }
    // From here on dns is a map whatever the document held. The later steps that call asMap() on
    // it without a check depend on this.
    doc.insert(QStringLiteral("dns"), std::move(merged));
}

// With no override the document's section stays exactly as it was. With one, the override's keys
// are laid over it, and a section that is not a map is replaced.
void applyNtp(PlainMap& doc, const MakeRealProfileState& state)
{
    const models::Json ntpOverride = state.overrides.ntp.overrideJson(state.overrides.ntpOverrideKeys);
    if (ntpOverride.is_object() && !ntpOverride.empty()) {
        PlainMap ntp = mapOrEmpty(doc.value(QStringLiteral("ntp")));
        addOver(ntp, plainOf(ntpOverride));
        doc.insert(QStringLiteral("ntp"), std::move(ntp));
    }
}

void appendSystemDns(PlainMap& doc, const MakeRealProfileState& state)
{
    if (state.appendSystemDns) {
        // A reference into the document, so the insert below takes effect at once. It needs
        // applyDns to have run, both for the map and for the final list of servers.
        PlainMap& dns = doc[QStringLiteral("dns")].asMap();
        QStringList servers = textItems(dns.value(QStringLiteral("nameserver")), QStringLiteral("\"nameserver\""));
        if (!servers.contains(QStringLiteral("system://"))) {
            servers << QStringLiteral("system://");
            dns.insert(QStringLiteral("nameserver"), textList(servers));
        }
    }
}

// Safe mode: no listeners, tunnels, servers or system writes of the document's own.
void applySafeMode(PlainMap& doc, const MakeRealProfileState& state)
{
    // Runs after the DNS and NTP steps, so an override cannot bring back a DNS listener or a write
    // to the system clock.
    if (state.safeMode) {
        doc.insert(QStringLiteral("listeners"), Plain::list());
        doc.insert(QStringLiteral("tunnels"), Plain::list());
        doc.insert(QStringLiteral("ss-config"), QString());
        doc.insert(QStringLiteral("vmess-config"), QString());
        doc.insert(QStringLiteral("tuic-server"), PlainMap{{QStringLiteral("enable"), false}});
        doc.insert(QStringLiteral("iptables"), PlainMap{{QStringLiteral("enable"), false}});
        doc[QStringLiteral("dns")].asMap().insert(QStringLiteral("listen"), QString());
        // A missing ntp section is not created just to hold this key.
        if (doc.value(QStringLiteral("ntp")).isMap()) {
            PlainMap ntp = doc.value(QStringLiteral("ntp")).asMap();
            ntp.insert(QStringLiteral("write-to-system"), false);
            doc.insert(QStringLiteral("ntp"), std::move(ntp));
        }
    }
}

// The rule lines: the profile's own, or the document's with the added rules before them.
Plain::List collectRuleLines(PlainMap& doc, const MakeRealProfileState& state)
{
    Plain::List ruleLines;
    // The profile's own rules replace everything: the document's rules and the added ones are both
    // left out.
    if (!state.rules.empty()) {
        ruleLines.reserve(state.rules.size());
        for (const models::Rule& rule : state.rules)
            ruleLines.emplace_back(rule.rawValue());
    } else if (state.addedRules.empty()) {
        // The document's own rules move over, not copied: they are most of a large profile. The
        // key keeps its place for the final list.
        Plain* own = doc.find(QStringLiteral("rules"));
        if (own && !own->isNull()) {
            if (!own->isList())
                throwTypeError(QStringLiteral("\"rules\" is not a list"));
            // The whole list is checked before it is moved, so a bad item throws while the
            // document is still intact.
            for (const Plain& item : own->asList())
                if (!item.isString())
                    throwTypeError(QStringLiteral("\"rules\" holds an item that is not text"));
            ruleLines = std::move(own->asList());
            *own = Plain();
        }
    } else {
        const Plain& own = doc.value(QStringLiteral("rules"));
        QStringList base = textItems(own, QStringLiteral("\"rules\""));
        if (!state.addedRules.empty()) {
            // Looks at the target, not the action: an added rule whose target reads MATCH, in any
            // case, stands for "wherever the document's final rule goes".
            auto isMatch = [](const models::Rule& r) { return r.target().value_or(QString()).toUpper() == "MATCH"; };
            std::optional<QString> matchTarget;
            if (state.matchTarget && !state.matchTarget->trimmed().isEmpty())
                matchTarget = state.matchTarget->trimmed();
            // A target given by the state comes first. The document's lines are searched only when
            // some added rule needs the answer, since that means parsing them.
            if (!matchTarget && std::any_of(state.addedRules.begin(), state.addedRules.end(), isMatch))
                matchTarget = lastMatchTarget(base);
            for (const models::Rule& rule : state.addedRules) {
                // With "MATCH,Proxy" ending the document, the added "DOMAIN,example.com,MATCH"
                // becomes "DOMAIN,example.com,Proxy". If no target was found, the rule goes out
                // unchanged.
                if (matchTarget && !matchTarget->isEmpty() && isMatch(rule)) {
                    models::Rule retargeted = rule;
                    // A sub-rule keeps its destination in a different field from the other
                    // actions.
                    if (retargeted.ruleAction == models::RuleAction::SUB_RULE)
                        retargeted.subRule = *matchTarget;
                    else
                        retargeted.ruleTarget = *matchTarget;
                    ruleLines.emplace_back(retargeted.rawValue());
                } else {
                    ruleLines.emplace_back(rule.rawValue());
                }
            }
        }
        ruleLines.reserve(ruleLines.size() + std::size_t(base.size()));
        for (QString& line : base)
            ruleLines.emplace_back(std::move(line));
    }

    return ruleLines;
}

// The profile's groups replace the document's list as a whole, with no merging by name; an empty
// list leaves the document's groups in force.
void applyProxyGroups(PlainMap& doc, const MakeRealProfileState& state)
{
    if (!state.proxyGroups.empty()) {
        Plain::List groups;
        for (const models::ProxyGroup& group : state.proxyGroups)
            groups.push_back(plainOf(group.definition()));
        doc.insert(QStringLiteral("proxy-groups"), Plain(std::move(groups)));
    }
}

// The core takes the first rule that matches, so the MITM lines have to stand ahead of the rest.
// The key is written even for an empty list, which also replaces the null that collectRuleLines
// may have left.
void applyRules(PlainMap& doc, const MitmMerge& mitm, Plain::List ruleLines)
{
    Plain::List rules;
    if (mitm.ruleLines.empty()) {
        rules = std::move(ruleLines);
    } else {
        rules.reserve(std::size_t(mitm.ruleLines.size()) + ruleLines.size());
        for (const QString& line : mitm.ruleLines)
            rules.emplace_back(line);
        for (Plain& line : ruleLines)
            rules.push_back(std::move(line));
    }
    doc.insert(QStringLiteral("rules"), Plain(std::move(rules)));
}

} // namespace

RealProfile buildRealProfile(MakeRealProfileState state)
{
    // The raw document is moved out, so no step may read state.rawConfig after this; the steps
    // treat the rest of the state as read-only.
    PlainMap doc = std::move(state.rawConfig);
    // In this order: a key a step adds first stands where that step put it.
    applyController(doc, state);
    applyGeneral(doc, state);
    applyTun(doc, state);
    applyGeoUpdates(doc, state);
    applySniffer(doc, state);
    const MitmMerge mitm = applyMitm(doc, state);
    applyProviders(doc, state);
    applyHosts(doc, state);
    applyDns(doc, state);
    applyNtp(doc, state);
    appendSystemDns(doc, state);
    applySafeMode(doc, state);
    Plain::List ruleLines = collectRuleLines(doc, state);
    applyProxyGroups(doc, state);
    applyRules(doc, mitm, std::move(ruleLines));

    RealProfile result;
    // Counted before the next line moves the document into the writer.
    result.counts = configCountsOf(doc);
    result.yaml = util::writeYamlUtf8(Plain(std::move(doc)));
    // Taken over the exact bytes written, so a mere change in key order gives another hash.
    result.md5 = QString::fromLatin1(QCryptographicHash::hash(result.yaml, QCryptographicHash::Md5).toHex());
    return result;
}

QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state)
{
    // The lambda is mutable so that the captured state can be moved on; a const capture would be
    // copied, large document included.
    auto task = runtime::runInWorker([state = std::move(state)]() mutable { return buildRealProfile(std::move(state)); });
    co_return co_await std::move(task);
}

// An empty evaluator is accepted; handleEvaluate then fails with a message until another one is
// set.
void setScriptEvaluator(ScriptEvaluator evaluator)
{
    std::lock_guard lock(g_evaluatorMutex);
    g_evaluator = std::move(evaluator);
}

// Sends the configuration to the script as JSON text and builds a new map from the answer. The
// caller's map gains at most an empty proxy-providers and is not read again once configText is
// made, so the wait does not depend on it.
QCoro::Task<PlainMap> handleEvaluate(QString script, PlainMap& config)
{
    // The script then finds a map under this key, not null or nothing.
    if (config.value(QStringLiteral("proxy-providers")).isNull())
        config.insert(QStringLiteral("proxy-providers"), PlainMap{});
    const QString configText = QString::fromStdString(util::plainToJson(Plain(config)).dump());
    ScriptEvaluator evaluator;
    {
        std::lock_guard lock(g_evaluatorMutex);
        // Copied out so that the lock is released before the wait, and a new evaluator set
        // meanwhile does not disturb this run.
        evaluator = g_evaluator;
    }
    QString answer;
    try {
        // Thrown inside the try, so a missing evaluator reaches the caller as a MessageException,
        // just like a failing script.
        if (!evaluator)
            throw std::runtime_error("no script evaluator");
        auto task = evaluator(std::move(script), configText);
        answer = co_await std::move(task);
    } catch (const std::exception& e) {
        throw util::MessageException(runtime::errorText(e));
    }
    const models::Json decoded = util::parseJson(answer.toStdString()); // throws the decoder's error
    // Valid JSON is not enough: an array, a number or null from the script is refused, since
    // asMap() below needs an object.
    if (!decoded.is_object())
        throw util::MessageException(QStringLiteral("script did not return a configuration object"));
    co_return util::plainFromJson(decoded).asMap();
}

} // namespace kolven::config
