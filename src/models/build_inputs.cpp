/*
 * Gives the build and migration records their text form and, where JSON members are involved,
 * their equality. Each text form lists the members by hand under their own names. The two
 * comparisons are also written out because JSON members go through json::deepEquals, while the
 * remaining members use their own operator. A member added to a record must therefore be added
 * here too, or it goes missing from the text and, in the handwritten comparisons, changes to it go
 * unnoticed.
 */
#include "models/build_inputs.h"

#include "models/credentials.h"
#include "models/record_text.h"

namespace kolven::models {

namespace {

// Two absent values are equal, and an absent value differs from a present one, even from a present
// JSON null.
bool sameJson(const std::optional<Json>& a, const std::optional<Json>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Presence is already known to match, so an empty a means both are empty and neither is
    // dereferenced.
    return !a || json::deepEquals(*a, *b);
}

} // namespace

QString MitmModuleSource::toString() const
{
    return text::Record("MitmModuleSource").add("text", text).add("values", values).add("resources", resources).str();
}

// Enums are printed by name through their tables, not as numbers. Equality of this record is
// defaulted in the header, so a new member has to be added by hand only here.
QString SetupState::toString() const
{
    return text::Record("SetupState")
        .add("profileId", profileId)
        .add("profileLastUpdateDate", profileLastUpdateDate)
        .add("profileType", enumText("ProfileType", kProfileTypeNames, profileType))
        .add("extendType", enumText("ExtendType", kExtendTypeNames, extendType))
        .add("rules", rules)
        .add("proxyGroups", proxyGroups)
        .add("addedRules", addedRules)
        .add("script", script)
        .add("overrides", overrides)
        .add("clashProviders", clashProviders)
        .add("profileProviders", profileProviders)
        .add("appProxies", appProxies)
        .add("proxyDialers", proxyDialers)
        .add("matchTarget", matchTarget)
        .add("mitmModules", mitmModules)
        .str();
}

// The authentication list passes through maskedAuthentication first; adding the member directly,
// like its neighbours, would put the credentials into the text.
QString MakeRealProfileState::toString() const
{
    return text::Record("MakeRealProfileState")
        .add("profilesPath", profilesPath)
        .add("profileId", profileId)
        .add("rawConfig", rawConfig)
        .add("realPatchConfig", realPatchConfig)
        .add("overrides", overrides)
        .add("bypassPrivateRoute", bypassPrivateRoute)
        .add("keepEmptyDnsOverrides", keepEmptyDnsOverrides)
        .add("defaultDirectDns", defaultDirectDns)
        .add("appendSystemDns", appendSystemDns)
        .add("proxyGroups", proxyGroups)
        .add("rules", rules)
        .add("addedRules", addedRules)
        .add("defaultUA", defaultUA)
        .add("authentication", maskedAuthentication(authentication))
        .add("injectedProxyProviders", injectedProxyProviders)
        .add("injectedRuleProviders", injectedRuleProviders)
        .add("matchTarget", matchTarget)
        .add("safeMode", safeMode)
        .add("mitmModules", mitmModules)
        .str();
}

// Compares the real authentication entries, not the masked ones, so two records with the same text
// can still be unequal. The path and profile id come first, so records of different profiles are
// told apart before the deep walk through rawConfig.
bool operator==(const MakeRealProfileState& a, const MakeRealProfileState& b)
{
    return a.profilesPath == b.profilesPath && a.profileId == b.profileId && json::deepEquals(a.rawConfig, b.rawConfig)
        && a.realPatchConfig == b.realPatchConfig && a.overrides == b.overrides
        && a.bypassPrivateRoute == b.bypassPrivateRoute && a.keepEmptyDnsOverrides == b.keepEmptyDnsOverrides
        && a.defaultDirectDns == b.defaultDirectDns && a.appendSystemDns == b.appendSystemDns
        && a.proxyGroups == b.proxyGroups && a.rules == b.rules && a.addedRules == b.addedRules
        && a.defaultUA == b.defaultUA && a.authentication == b.authentication
        && json::deepEquals(a.injectedProxyProviders, b.injectedProxyProviders)
        && json::deepEquals(a.injectedRuleProviders, b.injectedRuleProviders) && a.matchTarget == b.matchTarget
        && a.safeMode == b.safeMode && a.mitmModules == b.mitmModules;
}

QString MigrationData::toString() const
{
    return text::Record("MigrationData")
        .add("configMap", configMap)
        .add("rules", rules)
        .add("scripts", scripts)
        .add("profiles", profiles)
        .add("disabledRules", disabledRules)
        .add("proxyGroups", proxyGroups)
        .add("clashProviders", clashProviders)
        .add("customProxies", customProxies)
        .add("proxyDialers", proxyDialers)
        .add("mitmModules", mitmModules)
        .str();
}

// configMap is optional JSON and needs sameJson; the lists compare element by element, so a
// different order makes the records unequal.
bool operator==(const MigrationData& a, const MigrationData& b)
{
    return sameJson(a.configMap, b.configMap) && a.rules == b.rules && a.scripts == b.scripts
        && a.profiles == b.profiles && a.disabledRules == b.disabledRules && a.proxyGroups == b.proxyGroups
        && a.clashProviders == b.clashProviders && a.customProxies == b.customProxies
        && a.proxyDialers == b.proxyDialers && a.mitmModules == b.mitmModules;
}

} // namespace kolven::models
