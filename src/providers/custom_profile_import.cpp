/*
 * Turns the bytes of a YAML configuration into the parts of a custom profile, without storing
 * anything itself. readCustomProfileImport loads the document, settles the provider labels and the
 * proxy and group names, and then rewrites rules, groups, provider options and overrides to those
 * final names. The rename tables built by importProviderSection and importProxyList are what link
 * the steps, so they must be complete before anything that refers to a name is read. Entries that
 * match something the app already has are mapped to it instead of being added again. Failures
 * found along the way are reported as CustomImportException, with the offending entry where one is
 * known.
 */
#include "providers/custom_profile_import.h"

#include "l10n/app_localizations.h"
#include "models/custom_proxy.h"
#include "models/enum_names.h"
#include "models/override_keys.h"
#include "models/proxy_field.h"
#include "models/proxy_provider_options.h"
#include "models/renaming.h"
#include "models/tun.h"
#include "providers/profile_action.h"
#include "util/message_exception.h"
#include "util/plain.h"
#include "util/string_extension.h"
#include "util/yaml_loader.h"
#include "util/yaml_writer.h"

#include <QCryptographicHash>
#include <QHash>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace kolven::providers {

using models::Json;

QString customImportIssueText(CustomImportIssue issue)
{
    static constexpr models::EnumNames<CustomImportIssue, 3> names {{"unreadable", "ruleType", "entry"}};
    return names.text(issue);
}

CustomImportException::CustomImportException(CustomImportIssue issue, QString key, QString detail)
    : runtime::Error(QStringLiteral("custom_import"), {})
    , m_issue(issue)
    , m_key(std::move(key))
    , m_detail(std::move(detail))
{
    // Set in the body because toString reads the three members, which are initialised after the
    // base class.
    setWhat(toString());
}

QString CustomImportException::toString() const
{
    return QStringLiteral("CustomImportException(") + customImportIssueText(m_issue) + QStringLiteral(", ") + m_key
        + QStringLiteral(", ") + m_detail + QLatin1Char(')');
}

// For a bad rule type the key is the rule's own text, so the user sees which line failed; for an
// entry it is the entry's or section's name, and the detail carries the underlying error.
QString customImportMessage(const CustomImportException& e)
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    switch (e.issue()) {
    case CustomImportIssue::unreadable:
        return t.importConfigInvalid();
    case CustomImportIssue::ruleType:
        return t.failedItem(e.key(), t.ruleTextInvalid());
    case CustomImportIssue::entry:
        return t.failedItem(e.key(), e.detail());
    }
    return {};
}

QString customImportDroppedSubRules(int count)
{
    return l10n::currentAppLocalizations().customImportDroppedSubRules(count, QString::number(count));
}

// Turns one text of importedProxies back into its definition; text that is not valid JSON makes
// the parser throw.
models::Json importedProxy(const std::string& text)
{
    return Json::parse(text);
}

namespace {

// A document must be a map with at least one of these keys to count as a configuration.
const char* const kCustomImportKeys[] = {"proxies", "proxy-groups", "proxy-providers", "rule-providers",
                                   "rules",   "dns",          "ntp",             "sniffer"};

// The text form of a YAML value: texts as they are, numbers and booleans as written, nothing
// for null; lists and maps in their flow form.
QString importText(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    // Seventeen significant digits are enough to tell any two different doubles apart.
    if (v.is_number())
        return QString::number(v.get<double>(), 'g', 17);
    return QString::fromStdString(v.dump());
}

// A missing key and a null value both give an empty text, so callers need only one test for
// either.
QString importField(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : importText(*it);
}

Json importTextJson(const QString& text)
{
    return Json(text.toStdString());
}

using ImportRenameHash = QHash<QString, QString>;

// A hashed copy of the renames, for the lookups made for each member of each group.
ImportRenameHash importRenameHash(const models::StringMap& renames)
{
    ImportRenameHash out;
    for (const auto& [from, to] : renames)
        out.insert(from, to);
    return out;
}

// sources holds only the providers that must be created, while renames maps every accepted key to
// its label, including those that reuse an existing provider.
struct ImportedProviders {
    std::vector<ProviderSource> sources;
    models::StringMap renames;
};

// Maps each provider of a section to a label. An http entry whose source is already known, from
// the app or from earlier in the same section, takes that label; the rest get a fresh one and a
// new source. Entries that are not maps, or whose key is blank, are skipped and get no rename, so
// later steps leave references to them as written.
ImportedProviders importProviderSection(const Json& section, const QStringList& labels, const ProviderSources& existing,
                                        const char* payloadKey, bool readAgeKeys)
{
    ImportedProviders out;
    QSet<QString> taken(labels.begin(), labels.end());
    std::map<ProviderSourceKey, QString> sources;
    // Finds a label by URL alone, whatever its key; the first source listed for a URL keeps the
    // place.
    QHash<QString, QString> byUrl;
    for (const auto& [key, label] : existing) {
        sources[key] = label;
        if (!byUrl.contains(key.second))
            byUrl.insert(key.second, label);
    }
    if (!section.is_object())
        return out;
    for (auto it = section.begin(); it != section.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const Json& entry = it.value();
        if (!entry.is_object() || key.trimmed().isEmpty())
            continue;
        const QString type = importField(entry, "type");
        // Only the http type has a URL that counts. For the other types it stays empty, which also
        // turns off the search for an existing source.
        const QString url = type == QLatin1String("http") ? importField(entry, "url").trimmed() : QString();
        const QString age = readAgeKeys && !url.isEmpty() ? importField(entry, "age-secret-key").trimmed() : QString();
        std::optional<QString> label;
        // An entry with an age key must match on both key and URL, while one without matches on
        // the URL alone. If the app holds URL u with no key, a plain entry for u reuses its label,
        // but an entry for u with key k gets a new one.
        if (!url.isEmpty() && !age.isEmpty()) {
            if (auto s = sources.find({age, url}); s != sources.end())
                label = s->second;
        } else if (!url.isEmpty()) {
            if (auto u = byUrl.constFind(url); u != byUrl.constEnd())
                label = *u;
        }
        if (!label) {
            label = util::uniqueLabelFor(key, key, [&taken](const QString& l) { return taken.contains(l); });
            // Recorded at once, so that a later entry of this section cannot be given the same
            // label.
            taken.insert(*label);
            if (!url.isEmpty()) {
                sources[{age, url}] = *label;
                if (!byUrl.contains(url))
                    byUrl.insert(url, *label);
            }
            QString content;
            const auto payload = entry.find("payload");
            // An inline provider carries its entries in the file, so they are written out as a
            // YAML document of their own under payloadKey. Other types leave the content empty.
            if (type == QLatin1String("inline") && payload != entry.end() && payload->is_array()) {
                Json doc = Json::object();
                doc[payloadKey] = *payload;
                content = util::writeYaml(doc);
            }
            out.sources.push_back(ProviderSource{age, content, *label, url});
        }
        out.renames.insert(key, *label);
    }
    return out;
}

// Numbers become their decimal text, also nested; key order does not count.
nlohmann::json importSignatureValue(const Json& v)
{
    // A port written as 443 and one written as "443" both become the text 443, so the two
    // definitions get the same signature.
    if (v.is_number())
        return nlohmann::json(importText(v).toStdString());
    if (v.is_object()) {
        // nlohmann::json keeps its object keys sorted, which is what makes the written order of a
        // definition irrelevant.
        nlohmann::json out = nlohmann::json::object();
        for (auto it = v.begin(); it != v.end(); ++it)
            out[it.key()] = importSignatureValue(it.value());
        return out;
    }
    if (v.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : v)
            out.push_back(importSignatureValue(item));
        return out;
    }
    return nlohmann::json(v);
}

// The digest of the definition's values, name and dialer left out: a large import keeps one per
// proxy, so it holds 32 bytes of each rather than its whole text.
std::string importSignature(const Json& definition)
{
    // Works on a copy, because the caller still needs the definition with its name.
    Json copy = definition;
    copy.erase("name");
    copy.erase("dialer-proxy");
    const std::string text = importSignatureValue(copy).dump();
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                                       QCryptographicHash::Sha256);
    return digest.toStdString();
}

// Name, type, server, port and the account values of the type; none without a server or
// without account fields.
std::optional<std::string> importIdentity(const Json& definition)
{
    models::CustomProxy proxy;
    proxy.definition = definition;
    const auto server = proxy.server();
    if (!server || server->isEmpty())
        return std::nullopt;
    const auto fields = proxy.accountKeys();
    if (fields.empty())
        return std::nullopt;
    // An array keeps the parts apart, and null holds the place of a missing one, so a value cannot
    // slide into its neighbour's position and produce a false match.
    nlohmann::json out = nlohmann::json::array();
    out.push_back(proxy.name().toStdString());
    out.push_back(proxy.type().toStdString());
    out.push_back(server->toStdString());
    if (const auto port = proxy.port())
        out.push_back(*port);
    else
        out.push_back(nullptr);
    for (models::ProxyField f : fields) {
        const auto value = proxy.valueAt(models::proxyFieldPath(f));
        if (value && !value->is_null())
            out.push_back(importText(*value).toStdString());
        else
            out.push_back(nullptr);
    }
    return out.dump();
}

// proxies holds the JSON text of the proxies to be added, and dialers maps a final proxy name to
// its final dialer target. renames covers proxies and groups alike, from the written name to the
// final one.
struct ImportedProxies {
    std::vector<std::string> proxies;
    models::StringMap dialers;
    QStringList groupNames; // final, one per incoming group
    ImportRenameHash renames;
};

// An incoming proxy seen before under the same name with the same values: the digest of both.
using ImportEarlierKey = std::array<char, 32>;

struct ImportEarlierHash {
    std::size_t operator()(const ImportEarlierKey& k) const noexcept
    {
        std::size_t h;
        std::memcpy(&h, k.data(), sizeof h); // a digest: any word of it is spread well
        return h;
    }
};

// The signature goes in first and has a fixed 32 bytes, so the border between it and the name is
// unambiguous.
ImportEarlierKey importEarlierKey(const QString& name, const std::string& signature)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(signature.data(), qsizetype(signature.size())));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(name.utf16()), name.size() * qsizetype(sizeof(char16_t))));
    const QByteArray digest = hash.result();
    ImportEarlierKey key;
    std::memcpy(key.data(), digest.constData(), key.size());
    return key;
}

// A large import keeps a few words per proxy beside its definition, and the definition as its
// text: each name is one shared text, a name the user wrote as it is read is not held twice, the
// names on offer are held once, and a proxy met before is found by a digest of its name and values.
ImportedProxies importProxyList(std::vector<Json> incoming, const std::vector<Json>& groups, const CustomImportApp& app)
{
    ImportedProxies out;
    std::map<std::string, QString> bySignature;
    std::set<std::string> identities;
    QSet<QString> existingNames;
    for (const Json& p : app.proxies) {
        const QString name = importField(p, "name");
        existingNames.insert(name);
        if (name.isEmpty())
            continue;
        // When several stored proxies share the same values, the first one listed gives its name
        // to matching imports.
        bySignature.try_emplace(importSignature(p), name);
        if (auto id = importIdentity(p))
            identities.insert(*id);
    }
    const QSet<QString> otherGroups(app.groupNames.begin(), app.groupNames.end());
    const QSet<QString> reserved(kReservedProxyNames.begin(), kReservedProxyNames.end());
    std::vector<QString> names;
    names.reserve(incoming.size());
    // The incoming names no stored proxy or other group holds, each with whether an incoming
    // proxy or group has claimed it.
    QHash<QString, bool> offered;
    // All incoming proxy and group names are collected before any is given out, so a clash on the
    // first entry can already take account of names wanted by the last.
    for (const Json& p : incoming) {
        names.push_back(linkProxyName(p));
        if (!existingNames.contains(names.back()) && !otherGroups.contains(names.back()))
            offered.insert(names.back(), false);
    }
    std::vector<QString> groupNames;
    groupNames.reserve(groups.size());
    for (const Json& g : groups) {
        groupNames.push_back(importField(g, "name").trimmed());
        if (!existingNames.contains(groupNames.back()))
            offered.insert(groupNames.back(), false);
    }
    // Hands out an offered name once: the first call for A marks it and returns true, a second
    // call returns false. A name that was never offered is refused as well.
    auto claim = [&offered](const QString& name) {
        auto it = offered.find(name);
        if (it == offered.end() || *it)
            return false;
        *it = true;
        return true;
    };
    // Every name taken at the start, gathered at the first clash: most imports have none.
    std::optional<util::NumberedNames> numbered;
    auto take = [&](const QString& name) {
        if (!numbered) {
            // Offered names count as taken even when nobody has claimed them yet. Otherwise a
            // numbered name could occupy one that a later proxy or group was going to use.
            QSet<QString> taken = reserved;
            taken.unite(existingNames).unite(otherGroups);
            for (auto it = offered.cbegin(); it != offered.cend(); ++it)
                taken.insert(it.key());
            numbered.emplace(std::move(taken));
        }
        return numbered->take(name);
    };
    auto knownIdentity = [&identities](const Json& definition) {
        // Spares an import into an empty app the work of building an identity for each proxy.
        if (identities.empty())
            return false;
        const auto id = importIdentity(definition);
        return id && identities.count(*id) > 0;
    };
    std::unordered_map<ImportEarlierKey, QString, ImportEarlierHash> earlier;
    // (final name, written dialer target) of the proxies that name one.
    std::vector<std::pair<QString, QString>> dialerTargets;
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        Json& p = incoming[i];
        const QString& name = names[i];
        QString written = importField(p, "name");
        if (written == name)
            written = name;
        // The target and the written name have to be read before the move below empties p.
        const QString target = importField(p, "dialer-proxy");
        Json definition = std::move(p); // each definition is read once: it moves into the plan
        definition.erase("dialer-proxy");
        definition["name"] = name.toStdString();
        const std::string signature = importSignature(definition);
        QString final;
        // Tries the cheapest outcome first. The same values as a stored proxy give that proxy's
        // name, even if the import calls it something else. The same identity means the stored
        // proxy is kept although other settings differ; name is then right, because the identity
        // includes it. A repeat of an earlier entry, equal in name and values, shares its final
        // name. Only the last branch adds a proxy.
        if (auto s = bySignature.find(signature); s != bySignature.end()) {
            final = s->second;
        } else if (knownIdentity(definition)) {
            final = name;
        } else if (const ImportEarlierKey key = importEarlierKey(name, signature); earlier.count(key)) {
            final = earlier.at(key);
        } else {
            // Two different proxies both called A, with A free: the first claims A, the second
            // fails to claim it and gets its name from take.
            final = !reserved.contains(name) && !otherGroups.contains(name) && claim(name) ? name : take(name);
            earlier.emplace(key, final);
            definition["name"] = final.toStdString();
            // The replace handler writes a substitute character for invalid UTF-8, where the
            // default handler would throw.
            out.proxies.push_back(definition.dump(-1, ' ', false, Json::error_handler_t::replace));
        }
        if (!target.isEmpty())
            dialerTargets.emplace_back(final, target);
        // The first entry with a written name decides where references to it lead. If two proxies
        // are written as A and the second is renamed, rules and groups that say A still reach the
        // first.
        if (!out.renames.contains(written))
            out.renames.insert(written, final);
    }
    // Groups come after all the proxies, so when both want the same offered name the proxy keeps
    // it and the group is renamed. Names are appended in the order of groups, since the caller
    // pairs them by index.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const QString& name = groupNames[i];
        const QString final = claim(name) ? name : take(name);
        out.groupNames << final;
        QString written = importField(groups[i], "name");
        if (written == name)
            written = name;
        if (!out.renames.contains(written))
            out.renames.insert(written, final);
    }
    // Targets can be resolved only now, because a proxy may dial through a group or a later proxy.
    // Where several entries share one final name, the first that names a target wins; a target
    // without a rename stays as written.
    QSet<QString> dialing;
    for (const auto& [final, target] : dialerTargets) {
        if (dialing.contains(final))
            continue;
        dialing.insert(final);
        out.dialers.insert(final, out.renames.value(target, target));
    }
    return out;
}

// Reads one rule and points its rule sets and its target at the final names. The type is compared
// in upper case and without surrounding spaces, so a line starting with "domain" is matched as
// DOMAIN. An unknown type ends the whole import, with the full line as the key.
models::Rule importRuleLine(const QString& text, const models::StringMap& ruleSets, const ImportRenameHash& names)
{
    const QString first = text.section(QLatin1Char(','), 0, 0).trimmed().toUpper();
    bool known = false;
    for (std::size_t i = 0; i < models::kRuleActionCount && !known; ++i)
        known = models::ruleActionValue(static_cast<models::RuleAction>(i)) == first;
    if (!known)
        throw CustomImportException(CustomImportIssue::ruleType, text);
    models::Rule rule = models::Rule::parse(text, 0);
    rule = models::RuleReferences::renamedRuleSets(rule, ruleSets);
    // A target without a rename is kept as written.
    if (rule.ruleTarget)
        rule.ruleTarget = names.value(*rule.ruleTarget, *rule.ruleTarget);
    return rule;
}

Json importRenamedList(const Json& value, const ImportRenameHash& renames)
{
    Json out = Json::array();
    if (!value.is_array())
        return out;
    // Duplicates are judged by the final name: with B renamed to A, the list A, B becomes just A.
    QSet<QString> seen;
    for (const auto& item : value) {
        const QString text = importText(item);
        const QString name = renames.value(text, text);
        if (seen.contains(name))
            continue;
        seen.insert(name);
        out.push_back(name.toStdString());
    }
    return out;
}

// Builds one group from its map, with members, providers and default choices already renamed. It
// edits a copy, so that an error can still quote the name as the user wrote it.
models::ProxyGroup importGroup(const Json& map, const QString& finalName, const ImportRenameHash& names,
                               const models::StringMap& providers, const ImportRenameHash& providerHash)
{
    Json g = map;
    g["id"] = 0;
    g["name"] = finalName.toStdString();
    if (g.contains("proxies"))
        g["proxies"] = importRenamedList(g["proxies"], names);
    if (g.contains("use"))
        g["use"] = importRenamedList(g["use"], providerHash);
    std::optional<Json> usePosition;
    // Taken out before fromJson, because the position depends on the provider renames and is
    // worked out separately by usePositionOf.
    if (auto it = g.find("use-position"); it != g.end()) {
        usePosition = *it;
        g.erase(it);
    }
    // These two fields hold names of proxies or groups, so they have to follow the same renames as
    // the member list.
    for (const char* key : {"default-selected", "empty-fallback"})
        if (auto it = g.find(key); it != g.end()) {
            const QString text = importText(*it);
            *it = importTextJson(names.value(text, text));
        }
    // YAML reads an unquoted 200 as a number; these fields are passed on as text, so it becomes
    // "200". Null is left alone.
    for (const char* key : {"name", "url", "filter", "exclude-filter", "exclude-type", "expected-status", "hash-key",
                            "default-selected", "empty-fallback", "icon"})
        if (auto it = g.find(key); it != g.end() && !it->is_null() && !it->is_string())
            *it = importTextJson(importText(*it));
    models::ProxyGroup group;
    try {
        group = models::ProxyGroup::fromJson(g);
    } catch (const std::exception& e) {
        throw CustomImportException(CustomImportIssue::entry, importField(map, "name"), runtime::errorText(e));
    }
    group.id = 0;
    if (usePosition)
        group.usePosition = models::usePositionOf(*usePosition, providers);
    // Comes last, since it is worked out from the group with its renamed members and the position
    // set just above.
    group.usePosition = group.effectiveUsePosition();
    return group;
}

// Collects the filter, override and health-check settings of the proxy providers under their final
// labels. Entries that got no label in importProviderSection are skipped, and other keys of an
// entry are ignored.
models::TextMap<models::ProxyProviderOptions> importProviderOptions(const Json& section,
                                                                    const models::StringMap& renames)
{
    models::TextMap<models::ProxyProviderOptions> out;
    if (!section.is_object())
        return out;
    const models::ProxyProviderOptions defaults;
    for (auto it = section.begin(); it != section.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const QString* label = renames.find(key);
        if (!it->is_object() || !label)
            continue;
        const Json& entry = it.value();
        Json m = Json::object();
        if (auto h = entry.find("health-check"); h != entry.end() && h->is_object()) {
            const auto enable = h->find("enable");
            // A health check is carried over only when enable is a real boolean true; a missing
            // enable, false or the text "true" leaves it out.
            if (enable != h->end() && enable->is_boolean() && enable->get<bool>()) {
                Json check = *h;
                for (const char* k : {"url", "expected-status"})
                    if (auto v = check.find(k); v != check.end() && !v->is_null())
                        *v = importTextJson(importText(*v));
                m["health-check"] = std::move(check);
            }
        }
        for (const char* k : {"filter", "exclude-filter"})
            if (auto v = entry.find(k); v != entry.end() && !v->is_null())
                m[k] = importTextJson(importText(*v));
        if (auto o = entry.find("override"); o != entry.end() && o->is_object()) {
            Json over = *o;
            for (const char* k : {"additional-prefix", "additional-suffix", "ip-version"})
                if (auto v = over.find(k); v != over.end() && !v->is_null())
                    *v = importTextJson(importText(*v));
            m["override"] = std::move(over);
        }
        models::ProxyProviderOptions options;
        try {
            options = models::ProxyProviderOptions::fromJson(m);
        } catch (const std::exception& e) {
            throw CustomImportException(CustomImportIssue::entry, key, runtime::errorText(e));
        }
        // Options equal to the defaults are not stored, so an entry with nothing but a URL leaves
        // no trace here.
        if (!(options == defaults))
            out.insert(*label, options);
    }
    return out;
}

// The section reduced to the known keys: plain keys as they are, parents with only their known
// sub-keys (upper-cased for the comparison when asked).
Json importKnownKeys(const Json& section, const QStringList& known, bool upperSubKeys)
{
    QSet<QString> plain;
    QSet<QString> parents;
    // With a and b.c known, a goes to plain and b to parents. The section a: 1, b: {c: 2, d: 3},
    // e: 4 is then reduced to a: 1, b: {c: 2}.
    for (const QString& k : known) {
        if (auto parent = models::keyParent(k))
            parents.insert(*parent);
        else
            plain.insert(k);
    }
    const QSet<QString> all(known.begin(), known.end());
    Json out = Json::object();
    for (auto it = section.begin(); it != section.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (!parents.contains(key)) {
            if (plain.contains(key))
                out[it.key()] = it.value();
            continue;
        }
        // A parent key whose value is not a map has no sub-keys to check and is dropped.
        if (!it->is_object())
            continue;
        Json sub = Json::object();
        for (auto s = it->begin(); s != it->end(); ++s) {
            const QString subKey = QString::fromStdString(s.key());
            // Upper-casing affects the comparison alone; the sub-key is copied with the spelling
            // it was written in.
            if (all.contains(key + QLatin1Char('.') + (upperSubKeys ? subKey.toUpper() : subKey)))
                sub[s.key()] = s.value();
        }
        out[it.key()] = std::move(sub);
    }
    return out;
}

// Runs one section and turns an ordinary exception into an import error that carries the section's
// label. A CustomImportException passes through unchanged, so its more exact key is not lost.
template<typename F>
void importSection(const char* label, F apply)
{
    try {
        apply();
    } catch (const CustomImportException&) {
        throw;
    } catch (const std::exception& e) {
        throw CustomImportException(CustomImportIssue::entry, QString::fromLatin1(label), runtime::errorText(e));
    }
}

// Leaves out the names that map to themselves, so the overrides are searched only for real
// changes.
models::StringMap importChangingRenames(const models::StringMap& renames)
{
    models::StringMap out;
    for (const auto& [from, to] : renames)
        if (from != to)
            out.insert(from, to);
    return out;
}

models::StringMap importChangingRenames(const ImportRenameHash& renames)
{
    models::StringMap out;
    for (auto it = renames.cbegin(); it != renames.cend(); ++it)
        if (it.key() != it.value())
            out.insert(it.key(), it.value());
    return out;
}

// Builds the overrides from the sections that are present as maps; the others keep their defaults.
// Each section is first cut down to its known keys, and the keys found are recorded next to the
// values, so that the profile overrides just what the file set.
models::ProfileOverrides importOverrides(const Json& doc, models::TextMap<models::ProxyProviderOptions> options,
                                         const ImportRenameHash& names, const models::StringMap& ruleSets)
{
    models::ProfileOverrides o;
    o.proxyProviders = std::move(options);
    auto section = [&doc](const char* key) -> const Json* {
        auto it = doc.find(key);
        return it != doc.end() && it->is_object() ? &*it : nullptr;
    };
    if (const Json* dns = section("dns"))
        importSection("DNS", [&] {
            auto applied = models::Dns{}.applyOverrideYaml(
                util::writeYaml(importKnownKeys(*dns, models::allOverrideKeys<models::DnsOverrideKey>(), false)));
            o.dns = applied.dns;
            o.dnsOverrideKeys = applied.keys;
        });
    if (const Json* ntp = section("ntp"))
        importSection("NTP", [&] {
            auto applied = models::Ntp{}.applyOverrideYaml(
                util::writeYaml(importKnownKeys(*ntp, models::allOverrideKeys<models::NtpOverrideKey>(), false)));
            o.ntp = applied.ntp;
            o.ntpOverrideKeys = applied.keys;
        });
    if (const Json* sniffer = section("sniffer"))
        importSection("Sniffer", [&] {
            auto applied = models::Sniffer{}.applyOverrideYaml(
                util::writeYaml(importKnownKeys(*sniffer, models::allOverrideKeys<models::SnifferOverrideKey>(), true)));
            o.sniffer = applied.sniffer;
            o.snifferOverrideKeys = applied.keys;
        });
    if (const Json* tun = section("tun"))
        importSection("TUN", [&] {
            const Json filtered = importKnownKeys(*tun, models::allOverrideKeys<models::TunOverrideKey>(), false);
            o.tun = models::ProfileTun::fromJson(filtered);
            o.tunOverrideKeys = {};
            // The TUN section is read through fromJson, which reports no keys, so the override
            // keys are derived from what is present in the filtered map.
            for (auto key : models::allOverrideKeyValues<models::TunOverrideKey>())
                if (filtered.contains(models::overrideKey(key).toStdString()))
                    o.tunOverrideKeys.insert(key);
        });
    // Renaming waits until all sections are filled in, because it walks the finished overrides for
    // proxy and rule-set names.
    o = models::ProfileOverridesReferences::renamedProxies(o, importChangingRenames(names));
    o = models::ProfileOverridesReferences::renamedRuleSets(o, importChangingRenames(ruleSets));
    return o;
}

// Takes the maps of a list out of the document: the list is not read again, and a large
// profile's proxies are not held twice.
std::vector<Json> takeMaps(Json& doc, const char* key)
{
    std::vector<Json> out;
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array())
        return out;
    // List items that are not maps are dropped without an error.
    for (auto& item : *it)
        if (item.is_object())
            out.push_back(std::move(item));
    *it = Json::array();
    return out;
}

} // namespace

// The steps depend on one another: providers and proxies first, as they produce the renames, then
// the rules, groups, options and overrides that use them. An exception from any step abandons the
// import as a whole, so there is no partial result.
CustomProfileImport readCustomProfileImport(const CustomImportInput& input)
{
    // Strict UTF-8 first: the loader would otherwise take replacement characters. The bytes are
    // read as they are, with no UTF-16 copy, and the loaded tree is taken apart as it becomes
    // JSON, so a large file is not held three times over.
    if (!util::PlainText::isValidUtf8(std::string_view(input.bytes.constData(), std::size_t(input.bytes.size()))))
        throw CustomImportException(CustomImportIssue::unreadable);
    Json doc;
    try {
        doc = util::plainToJson(util::loadPlainYaml(input.bytes));
    } catch (const util::YamlLoadError&) {
        throw CustomImportException(CustomImportIssue::unreadable);
    }
    bool readable = doc.is_object();
    if (readable) {
        readable = false;
        for (const char* key : kCustomImportKeys)
            readable = readable || doc.contains(key);
    }
    if (!readable)
        throw CustomImportException(CustomImportIssue::unreadable);

    const Json none = Json::object();
    auto at = [&doc, &none](const char* key) -> const Json& {
        auto it = doc.find(key);
        return it == doc.end() ? none : *it;
    };
    const ImportedProviders profiles =
        importProviderSection(at("proxy-providers"), input.app.profileLabels, input.app.profileSources, "proxies", true);
    const ImportedProviders ruleProviders = importProviderSection(
        at("rule-providers"), input.app.ruleProviderLabels, input.app.ruleProviderSources, "payload", false);
    // Both lists are taken before names are settled, since importProxyList has to see the groups
    // to know which names they want.
    std::vector<Json> groups = takeMaps(doc, "proxy-groups");
    ImportedProxies proxies = importProxyList(takeMaps(doc, "proxies"), groups, input.app);

    CustomProfileImport out;
    if (auto rules = doc.find("rules"); rules != doc.end() && rules->is_array()) {
        // Thousands of rules name a few targets: they share one copy of each name.
        QSet<QString> targets;
        out.importedRules.reserve(rules->size());
        for (auto& item : *rules) {
            models::Rule rule = importRuleLine(importText(item), ruleProviders.renames, proxies.renames);
            // Releases each rule's text as soon as it is parsed, so the document shrinks while the
            // result grows.
            item = nullptr;
            if (rule.ruleTarget) {
                if (auto known = targets.constFind(*rule.ruleTarget); known != targets.cend())
                    rule.ruleTarget = *known;
                else
                    targets.insert(*rule.ruleTarget);
            }
            // Sub-rules are not imported, only counted, so that the user can be told how many were
            // dropped.
            if (rule.ruleAction == models::RuleAction::SUB_RULE)
                ++out.droppedSubRules;
            else
                out.importedRules.push_back(std::move(rule));
        }
        // The space was reserved for all rules, including those just dropped.
        out.importedRules.shrink_to_fit();
    }
    const ImportRenameHash providerHash = importRenameHash(profiles.renames);
    out.importedGroups.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // groupNames has one entry per group in the same order, so the shared index pairs each map
        // with its final name.
        out.importedGroups.push_back(importGroup(groups[i], proxies.groupNames[qsizetype(i)], proxies.renames,
                                                 profiles.renames, providerHash));
        groups[i] = nullptr;
    }
    auto options = importProviderOptions(at("proxy-providers"), profiles.renames);
    out.importedOverrides = importOverrides(doc, std::move(options), proxies.renames, ruleProviders.renames);
    out.importedProfileSources = profiles.sources;
    out.importedRuleProviderSources = ruleProviders.sources;
    out.importedProxies = std::move(proxies.proxies);
    out.importedDialers = std::move(proxies.dialers);
    return out;
}

} // namespace kolven::providers
