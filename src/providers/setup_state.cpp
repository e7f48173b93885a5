/*
 * Gathers the build inputs in two stages: watched providers first, then a single database read.
 * The profile's type and extend type choose both the source of the overrides and the tables to
 * query, so fields that belong to another kind of profile keep their defaults. appWideOverrides is
 * the selector for profiles that are not custom; custom ones combine their own overrides with the
 * application's TUN settings. The database results are moved into the state only after the read
 * has succeeded.
 */
#include "providers/setup_state.h"

#include "database/custom_proxy_rows.h"
#include "database/daos.h"
#include "database/resource_rows.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"

#include <utility>

namespace kolven::providers {

models::ProfileOverrides appWideOverrides(const models::PatchClashConfig& config)
{
    using models::DnsOverrideKey;
    // Filters the keys, not the values: the DNS settings are copied whole, but a key outside this
    // set is not marked as overriding. With ipv6, nameserver and one unlisted key configured, only
    // the first two reach the result.
    static const models::KeySet<DnsOverrideKey> kProfileDnsKeys{
        DnsOverrideKey::listen,           DnsOverrideKey::ipv6,
        DnsOverrideKey::preferH3,         DnsOverrideKey::enhancedMode,
        DnsOverrideKey::fakeIpFilter,     DnsOverrideKey::fakeIpFilterMode,
        DnsOverrideKey::defaultNameserver, DnsOverrideKey::nameserver,
        DnsOverrideKey::fallback,         DnsOverrideKey::proxyServerNameserver,
        DnsOverrideKey::directNameserver,
    };
    models::ProfileOverrides o;
    o.dns = config.dns;
    for (const DnsOverrideKey key : config.dnsOverrideKeys)
        if (kProfileDnsKeys.contains(key))
            o.dnsOverrideKeys.insert(key);
    // TUN keys are taken over without a filter.
    o.tun = config.tunOverride;
    o.tunOverrideKeys = config.tunOverrideKeys;
    return o;
}

namespace {

// What the database gives one build; read in one trip to the database worker.
struct StoredInputs {
    // One read fills at most one group: addedRules for a standard profile, script for a scripted
    // one, and the other five fields for a custom one.
    std::vector<models::Rule> rules;
    std::vector<models::ProxyGroup> proxyGroups;
    std::vector<models::Rule> addedRules;
    std::optional<models::Script> script;
    std::vector<models::ClashProvider> clashProviders;
    std::vector<models::CustomProxy> appProxies;
    std::map<qint64, QString> proxyDialers;
};

} // namespace

QCoro::Task<models::SetupState> setupState(reactive::Ref& ref, std::optional<qint64> profileId)
{
    // Every watch is taken before the first wait.
    const std::optional<models::Profile> profile = ref.watch(profileProvider(profileId));
    // A missing profile counts as a file profile, so it takes the application-wide overrides and
    // never reaches the custom branches. This also makes the dereference in the custom selector
    // valid.
    const models::ProfileType type = profile ? profile->type : models::ProfileType::file;
    const bool custom = type == models::ProfileType::custom;
    const models::ProfileOverrides overrides =
        custom ? ref.watch(patchClashConfigProvider.select([profile](const models::PatchClashConfig& c) {
            return profile->overrides.overAppTun(c.tunOverride, c.tunOverrideKeys);
        }))
               : ref.watch(patchClashConfigProvider.select(appWideOverrides));
    // Watched for every type, although only custom profiles use the value below.
    const std::map<QString, qint64> profileProviders = ref.watch(profileProvidersProvider);
    database::AppDatabase* database = ref.watch(appDatabaseProvider);

    models::SetupState s;
    s.profileId = profileId;
    s.profileType = type;
    s.overrides = overrides;
    if (profile) {
        s.extendType = profile->extendType;
        // Without an update date the field keeps its default.
        if (profile->lastUpdateDate)
            s.profileLastUpdateDate = profile->lastUpdateDate->toMSecsSinceEpoch();
    }
    // Tested on the state, not on the profile, so that a missing profile falls back to the default
    // extend type of SetupState.
    const bool standard = s.extendType == models::ExtendType::standard;
    if (!custom && standard && profile)
        s.matchTarget = profile->matchTarget;
    if (custom)
        s.profileProviders = profileProviders;
    // Without an id there are no rows to look up. An id whose profile is missing does go on to the
    // read.
    if (!profileId)
        co_return s;

    const qint64 id = *profileId;
    const std::optional<qint64> scriptId = profile ? profile->scriptId : std::nullopt;
    // The lambda runs on the database worker, so it captures plain copies and neither ref nor the
    // profile. For example, id 7 with a custom profile runs five queries, a standard one only
    // queryAddedRules, and a script profile without a scriptId none.
    auto read = database->sql().read([id, custom, standard, scriptId](sql::Connection& c) {
        StoredInputs in;
        if (custom) {
            in.rules = database::queryRulesOwnedBy(c, id);
            in.proxyGroups = database::queryProxyGroups(c, id);
            in.clashProviders = database::queryClashProviders(c);
            in.appProxies = database::queryCustomProxies(c);
            in.proxyDialers = database::dialerMap(database::queryProxyDialers(c, id));
        } else if (standard) {
            in.addedRules = database::queryAddedRules(c, id);
        } else if (scriptId) {
            in.script = database::getScript(c, *scriptId);
        }
        return in;
    });
    // A failed read throws here, before any of the moves, so no half-filled state is returned.
    StoredInputs in = co_await std::move(read);
    s.rules = std::move(in.rules);
    s.proxyGroups = std::move(in.proxyGroups);
    s.addedRules = std::move(in.addedRules);
    s.script = std::move(in.script);
    s.clashProviders = std::move(in.clashProviders);
    s.appProxies = std::move(in.appProxies);
    s.proxyDialers = std::move(in.proxyDialers);
    co_return s;
}

} // namespace kolven::providers
