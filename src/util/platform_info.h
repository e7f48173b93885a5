#pragma once

#include <QString>

namespace kolven::util {

// What the running build tells peers about its platform: the panel's platform key, the
// user agent's platform tag and the panel's per-platform update fields. Chosen once at build
// time; the macOS values stay available so the texts peers expect of it can be checked here.
struct PlatformInfo {
    QString name; // "macos", "linux"
    QString userAgentTag; // "Platform/macos"
    QString updateVersionKey; // "macos_version"
    QString updateDownloadKey; // "macos_download_url"
    // macOS downloads and opens the offered package; Linux only offers the release's page.
    bool installsPackages = false;

    bool operator==(const PlatformInfo&) const = default;

    [[nodiscard]] static PlatformInfo forMacOS();
    [[nodiscard]] static PlatformInfo forLinux();
    [[nodiscard]] static const PlatformInfo& current();
};

} // namespace kolven::util
