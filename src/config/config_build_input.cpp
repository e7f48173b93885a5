/*
 * Turns the data model's records into the input types of the build. The conversion of the whole
 * state calls the one for the core settings, and both pass their JSON objects through one helper
 * that yields plain maps. The task overload carries the record to a worker and converts and builds
 * it there, so the calling thread does neither.
 */
#include "config/config_build_input.h"

#include "platform/runtime/task.h"

namespace kolven::config {

namespace {

// JSON null, an array or a scalar gives an empty map, so a section that is not an object reads as
// one without keys.
util::PlainMap plainMapOf(const models::Json& json)
{
    if (!json.is_object())
        return {};
    util::Plain plain = util::plainFromJson(json);
    // The map is moved out of the local value, which spares a second copy of a large document.
    return std::move(plain.asMap());
}

} // namespace

BuildSettings buildSettingsFrom(const models::PatchClashConfig& s)
{
    BuildSettings b;
    b.externalControllerOpen = s.externalController == models::ExternalControllerStatus::open;
    b.secret = s.secret;
    // The setting starts as follow, so an enumerator added to the model without a case here would
    // build as follow.
    switch (s.interfaceNameMode) {
    case models::InterfaceNameMode::clear: b.interfaceNameMode = InterfaceNameMode::clear; break;
    case models::InterfaceNameMode::follow: b.interfaceNameMode = InterfaceNameMode::follow; break;
    case models::InterfaceNameMode::custom: b.interfaceNameMode = InterfaceNameMode::custom; break;
    }
    b.interfaceName = s.interfaceName;
    b.generalOverride = plainMapOf(s.generalOverrideJson());
    b.logLevel = models::kLogLevelNames.text(s.logLevel);
    b.keepAliveInterval = s.keepAliveInterval;
    b.keepAliveIdle = s.keepAliveIdle;
    b.disableKeepAlive = s.disableKeepAlive;
    b.routingMark = util::Plain(s.routingMark);
    b.mixedPort = s.mixedPort;
    b.port = s.port;
    b.socksPort = s.socksPort;
    b.redirPort = s.redirPort;
    b.tproxyPort = s.tproxyPort;
    b.findProcessMode = models::kFindProcessModeNames.text(s.findProcessMode);
    b.allowLan = s.allowLan;
    b.mode = models::kModeNames.text(s.mode);
    b.tun = s.tun;
    b.geoAutoUpdate = s.geoAutoUpdate;
    b.geoUpdateInterval = s.geoUpdateInterval;
    // Only these four names are taken over, in this order; an entry under another name is dropped.
    for (const char* key : {"mmdb", "asn", "geoip", "geosite"}) {
        for (const auto& [name, url] : s.geoXUrl)
            if (name == QLatin1String(key))
                b.geoxUrl.insert(name, url);
    }
    b.globalUa = s.globalUa;
    for (const auto& [name, value] : s.hosts)
        b.hosts.emplace_back(name, value);
    b.mitmHostnames = s.mitm.hostname;
    // The function below runs later, during the build, when the record behind the reference may be
    // gone, so it captures its own copy.
    const models::Mitm mitm = s.mitm;
    b.mitmCoreForm = [mitm](const MitmMerge& merge) {
        return util::plainFromJson(mitm.coreJson(merge.rules));
    };
    return b;
}

MakeRealProfileState makeRealProfileStateFrom(const models::MakeRealProfileState& m)
{
    MakeRealProfileState s;
    s.profilesPath = m.profilesPath;
    s.profileId = m.profileId;
    s.rawConfig = plainMapOf(m.rawConfig);
    s.realPatchConfig = buildSettingsFrom(m.realPatchConfig);
    s.overrides = m.overrides;
    s.bypassPrivateRoute = m.bypassPrivateRoute;
    s.keepEmptyDnsOverrides = m.keepEmptyDnsOverrides;
    s.defaultDirectDns = m.defaultDirectDns;
    s.appendSystemDns = m.appendSystemDns;
    s.proxyGroups = m.proxyGroups;
    s.rules = m.rules;
    s.addedRules = m.addedRules;
    s.defaultUA = m.defaultUA;
    s.authentication = m.authentication;
    s.injectedProxyProviders = plainMapOf(m.injectedProxyProviders);
    s.injectedRuleProviders = plainMapOf(m.injectedRuleProviders);
    s.matchTarget = m.matchTarget;
    s.safeMode = m.safeMode;
    s.mitmModules = m.mitmModules;
    return s;
}

QCoro::Task<RealProfile> makeRealProfileTask(models::MakeRealProfileState state)
{
    // The converted state is a temporary, so the build takes over its raw document instead of
    // copying it again.
    auto task = runtime::runInWorker([state = std::move(state)] { return buildRealProfile(makeRealProfileStateFrom(state)); });
    co_return co_await std::move(task);
}

} // namespace kolven::config
