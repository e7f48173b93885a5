#pragma once

#include "models/custom_proxy.h"
#include "models/json_fields.h"
#include "models/managed_resources.h"
#include "models/patch_clash_config.h"
#include "models/profile.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/rule.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kolven::models {

// One MITM module as the configuration build takes it.
struct MitmModuleSource {
    QString text;
    std::map<QString, QString> values;
    std::map<QString, QString> resources;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const MitmModuleSource&, const MitmModuleSource&) = default;
};

// Everything one configuration apply needs; an equal record counts as already applied.
struct SetupState {
    std::optional<qint64> profileId;
    std::optional<qint64> profileLastUpdateDate;
    ProfileType profileType = ProfileType::file;
    ExtendType extendType = ExtendType::standard;
    std::vector<Rule> rules;
    std::vector<ProxyGroup> proxyGroups;
    std::vector<Rule> addedRules;
    std::optional<Script> script;
    ProfileOverrides overrides;
    std::vector<ClashProvider> clashProviders;
    std::map<QString, qint64> profileProviders;
    std::vector<CustomProxy> appProxies;
    std::map<qint64, QString> proxyDialers;
    std::optional<QString> matchTarget;
    std::vector<MitmModuleSource> mitmModules; // empty: the MITM feature is off

    [[nodiscard]] QString toString() const;
    friend bool operator==(const SetupState&, const SetupState&) = default;
};

// The argument of the configuration generator; plain values only, so it can cross to a worker.
struct MakeRealProfileState {
    QString profilesPath;
    qint64 profileId = 0;
    json::Json rawConfig = json::Json::object();
    PatchClashConfig realPatchConfig;
    ProfileOverrides overrides;
    bool bypassPrivateRoute = false;
    bool keepEmptyDnsOverrides = false;
    bool defaultDirectDns = false;
    bool appendSystemDns = false;
    std::vector<ProxyGroup> proxyGroups;
    std::vector<Rule> rules;
    std::vector<Rule> addedRules;
    QString defaultUA;
    QStringList authentication;
    json::Json injectedProxyProviders = json::Json::object();
    json::Json injectedRuleProviders = json::Json::object();
    std::optional<QString> matchTarget;
    bool safeMode = false;
    std::vector<MitmModuleSource> mitmModules;

    // Credentials show as asterisks.
    [[nodiscard]] QString toString() const;
    friend bool operator==(const MakeRealProfileState& a, const MakeRealProfileState& b);
};

// What the preferences migration carries from older stored data into the database.
struct MigrationData {
    std::optional<json::Json> configMap;
    std::vector<Rule> rules;
    std::vector<Script> scripts;
    std::vector<Profile> profiles;
    std::vector<DisabledRule> disabledRules;
    std::vector<ProxyGroup> proxyGroups;
    std::vector<ClashProvider> clashProviders;
    std::vector<CustomProxy> customProxies;
    std::vector<ProxyDialer> proxyDialers;
    std::vector<MitmModule> mitmModules;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const MigrationData& a, const MigrationData& b);
};

} // namespace kolven::models
