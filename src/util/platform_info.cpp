/*
 * Builds the two fixed platform descriptions and hands out the one the preprocessor picks; both
 * builders compile on every platform, so either set of values can be checked anywhere.
 */
#include "util/platform_info.h"

namespace kolven::util {

PlatformInfo PlatformInfo::forMacOS()
{
    return PlatformInfo{QStringLiteral("macos"), QStringLiteral("Platform/macos"), QStringLiteral("macos_version"),
        QStringLiteral("macos_download_url"), true};
}

PlatformInfo PlatformInfo::forLinux()
{
    return PlatformInfo{QStringLiteral("linux"), QStringLiteral("Platform/linux"), QStringLiteral("linux_version"),
        QStringLiteral("linux_download_url"), false};
}

const PlatformInfo& PlatformInfo::current()
{
#if defined(Q_OS_MACOS)
    static const PlatformInfo info = forMacOS();
#else
    // Any build other than macOS takes the Linux values.
    static const PlatformInfo info = forLinux();
#endif
    return info;
}

} // namespace kolven::util
