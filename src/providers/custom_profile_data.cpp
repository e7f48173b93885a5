/*
 * Derives from the database rows what the editor of a custom profile needs: the names that may be
 * referred to, the providers that are referred to, and whether a rule target is acceptable. Each
 * function watches its sources through select, so it depends on the selected part and not on the
 * whole async value. customProfileDataOf builds on appProviderNamesOf and answers with nothing
 * until its rows are there, while customReferencedProvidersOf works with whatever has loaded so
 * far.
 */
#include "providers/custom_profile_data.h"

#include "models/renaming.h"
#include "providers/profile_state.h"
#include "util/rule_target.h"

namespace kolven::providers {

namespace {

// Copies the value out, so that a source without one becomes an empty optional that callers can
// test.
template<typename V>
std::optional<V> latestOf(const reactive::AsyncValue<V>& v)
{
    if (const V* value = v.valueOrNull())
        return *value;
    return std::nullopt;
}

} // namespace

models::StringSet appProviderNamesOf(reactive::Ref& ref, ProviderKind kind)
{
    if (kind == ProviderKind::proxy)
        return ref.watch(profileProvidersProvider.select([](const std::map<QString, qint64>& providers) {
            models::StringSet out;
            for (const auto& [name, id] : providers)
                out.insert(name);
            return out;
        }));
    return ref.watch(database::clashProvidersProvider.select([](const reactive::AsyncValue<std::vector<models::ClashProvider>>& v) {
        models::StringSet out;
        if (const auto* list = v.valueOrNull())
            for (const auto& p : *list)
                out.insert(p.label);
        return out;
    }));
}

std::optional<models::CustomProfileData> customProfileDataOf(reactive::Ref& ref, qint64 profileId)
{
    const auto groups = ref.watch(database::proxyGroupsProvider(profileId).select(latestOf<std::vector<models::ProxyGroup>>));
    const auto proxies = ref.watch(database::customProxiesProvider.select(latestOf<std::vector<models::CustomProxy>>));
    const auto dialers = ref.watch(database::proxyDialersProvider(profileId).select(latestOf<std::map<qint64, QString>>));
    // Only the fact of having loaded is selected here, since the labels themselves come through
    // appProviderNamesProvider. Without this flag, an unloaded list would look the same as an
    // empty one.
    const bool rulesLoaded = ref.watch(database::clashProvidersProvider.select(
        [](const reactive::AsyncValue<std::vector<models::ClashProvider>>& v) { return v.hasValue(); }));
    const models::StringSet proxyNames = ref.watch(appProviderNamesProvider(ProviderKind::proxy));
    const models::StringSet ruleNames = ref.watch(appProviderNamesProvider(ProviderKind::rule));
    if (!groups || !proxies || !dialers || !rulesLoaded)
        return std::nullopt;
    models::CustomProfileData data;
    data.proxyGroups = *groups;
    data.proxyProviders = proxyNames;
    data.ruleProviders = ruleNames;
    // Rule targets are the base names plus the profile's own group names; proxy names go into a
    // set of their own below.
    for (const QString& t : util::baseTargetNames())
        data.ruleTargets.insert(t);
    for (const auto& g : *groups)
        data.ruleTargets.insert(g.name);
    for (const auto& p : *proxies) {
        data.proxies.insert(p.name());
        // Dialers are stored by proxy id but looked up by name from here on: a proxy with id 7
        // named A and a row 7 to B becomes A to B.
        if (auto it = dialers->find(p.id); it != dialers->end())
            data.dialers.insert(p.name(), it->second);
    }
    return data;
}

ReferencedProviders customReferencedProvidersOf(reactive::Ref& ref, qint64 profileId)
{
    const auto groups = ref.watch(database::proxyGroupsProvider(profileId).select(latestOf<std::vector<models::ProxyGroup>>));
    const auto rules = ref.watch(database::profileRulesProvider(profileId).select(latestOf<std::vector<models::Rule>>));
    const models::StringSet overrideSets =
        ref.watch(profileProvider(profileId).select([](const std::optional<models::Profile>& p) {
            return p ? models::ProfileOverridesReferences::ruleSets(p->overrides) : models::StringSet{};
        }));
    models::StringSet proxy;
    // Groups that have not loaded add no names; the result is recomputed when they arrive.
    if (groups)
        for (const auto& g : *groups)
            for (const QString& name : g.use.value_or(QStringList()))
                proxy.insert(name);
    models::StringSet rule;
    if (rules)
        for (const auto& r : *rules)
            for (const QString& name : models::RuleReferences::ruleSets(r))
                rule.insert(name);
    // Added after the rules, so sets named only by the overrides come last in the order of first
    // reference.
    for (const QString& name : overrideSets)
        rule.insert(name);
    return ReferencedProviders{QStringList(proxy.items().begin(), proxy.items().end()),
                               QStringList(rule.items().begin(), rule.items().end())};
}

bool customProfileTargetIsValid(const std::optional<models::CustomProfileData>& data, const std::optional<QString>& target)
{
    if (!data)
        return true;
    // A comma separates the fields of a rule's text, so a target containing one could not be
    // written back as a single field.
    return target && !target->contains(QLatin1Char(',')) && data->isRuleTarget(*target);
}

models::ProxyGroup newEditedProxyGroup()
{
    models::ProxyGroup g;
    g.id = -1;
    g.name = QString();
    g.type = models::GroupType::Selector;
    return g;
}

} // namespace kolven::providers
