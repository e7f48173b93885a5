#pragma once

#include "config/config_build.h"
#include "core/core_controller.h"
#include "models/build_inputs.h"
#include "models/core_requests.h"
#include "models/network_props.h"
#include "models/patch_clash_config.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::config {

// What one build of a profile gives: the core-side base with the overlay for file and URL
// profiles, else the whole configuration text.
struct ProfileBuildResult {
    std::optional<models::SetupBase> base;
    ConfigCounts counts;
    QString md5;
    QString yaml;
};

// The proxy and rule providers a custom profile names, as configuration entries.
struct InjectedProviders {
    models::Json proxies = models::Json::object();
    models::Json rules = models::Json::object();
    friend bool operator==(const InjectedProviders&, const InjectedProviders&) = default;
};

// Everything a build reads besides the settings and the profile's state.
struct ProfileBuildContext {
    QString dataDir;
    QString profilesPath;
    QString userAgent;
    models::NetworkProps network;
    bool safeMode = false;
    // Makes a stored rule provider's file ready (compiled or downloaded when missing); a failure
    // keeps the provider as it was. Without one the providers are taken as they are.
    std::function<QCoro::Task<models::ClashProvider>(models::ClashProvider)> prepareRuleProvider;
    // The "proxies" list of a custom profile; without one, membersPayload.
    std::function<models::Json(const std::vector<models::CustomProxy>&, const std::map<qint64, QString>&,
                               const std::vector<models::ProxyGroup>&)>
        appProxiesPayload;
};

// The custom proxies that a group names, in their order, each with its dialer when following
// the dialers never comes back to it; a "dialer-proxy" of the definition itself is replaced.
[[nodiscard]] models::Json membersPayload(const std::vector<models::CustomProxy>& proxies,
                                          const std::map<qint64, QString>& dialers,
                                          const std::vector<models::ProxyGroup>& groups);

// The settings as the core runs them now: TUN only once authorised, the controller only with
// a secret, geodata updated every 720 hours, and the safe-mode limits.
[[nodiscard]] models::PatchClashConfig effectivePatchConfig(const models::PatchClashConfig& settings, bool safeMode,
                                                            bool tunAuthorized);

// The profile file of a profile id below the profiles directory.
[[nodiscard]] QString profileFilePath(const QString& profilesPath, qint64 id);

[[nodiscard]] QCoro::Task<InjectedProviders> resolveInjectedProviders(models::SetupState state,
                                                                      std::vector<models::ProxyGroup> groups,
                                                                      std::vector<models::Rule> rules,
                                                                      ProfileBuildContext context);

// Gathers the inputs of one build and runs the generator on a worker. Core queries, the script
// and the generator are not caught: their failure fails the build.
[[nodiscard]] QCoro::Task<ProfileBuildResult> buildProfile(core::CoreController controller,
                                                           models::PatchClashConfig settings,
                                                           models::SetupState state, ProfileBuildContext context);

} // namespace kolven::config
