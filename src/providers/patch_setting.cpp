/*
 * Chooses the user agent for the application's downloads and gives the global state a function
 * that works it out anew at each call.
 */
#include "providers/patch_setting.h"

#include "providers/global_state.h"
#include "util/platform_info.h"

namespace kolven::providers {

QString userAgentFor(const std::optional<QString>& globalUa, const PackageInfo& package)
{
    if (globalUa && !globalUa->trimmed().isEmpty())
        return globalUa->trimmed();
    const QString fallback = package.appName + QStringLiteral("/v") + package.version + QStringLiteral(" clash-verge ")
        + util::PlatformInfo::current().userAgentTag;
    return fallback.trimmed();
}

void installUserAgentSource()
{
    GlobalState& state = globalState();
    state.userAgentSource = [&state] {
        std::optional<QString> global;
        // Without a container the global user agent stays unset, and userAgentFor falls back to
        // the package's default.
        if (state.container)
            global = state.container->read(patchClashConfigProvider).globalUa;
        return userAgentFor(global, state.packageInfo);
    };
}

} // namespace kolven::providers
