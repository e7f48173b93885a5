#pragma once

#include "platform/reactive/provider_container.h"
#include "providers/app_update_action.h"
#include "util/platform_info.h"

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::xboard {

class XBoardController;

// A newer release the panel offers. Where the platform installs no packages (Linux) and the
// panel gives no digest, the address is the release's page, offered to open; a package is never
// run.
struct XBoardAppUpdate {
    QString version; // "1.2.4"
    QUrl downloadUrl;
    std::optional<QString> releaseNotes;
    bool pageOnly = false;
    // The package's SHA-256 ("<platform>_download_sha256", 64 hexadecimal digits) when the panel
    // gives one; a Linux offer downloads only with it.
    std::optional<QString> sha256;
    bool operator==(const XBoardAppUpdate&) const = default;
};

// True when both texts are versions and the candidate is greater (build suffixes ignored).
[[nodiscard]] bool xboardNewerVersion(const QString& candidate, const QString& installed);
[[nodiscard]] QString releaseAssetName(const QString& version, const QString& suffix);
// The release asset of the running platform for a self update: none outside Android.
[[nodiscard]] std::optional<QString> selfUpdateSuffix();
// A 32-digit hexadecimal subscription token of a subscription address, or none.
[[nodiscard]] std::optional<QString> xboardSubscriptionToken(const nlohmann::ordered_json& address);
// The Apple-silicon package for a translated process: "-arm64" before ".pkg".
[[nodiscard]] QUrl xboardPackageAddress(const QUrl& address, bool translated);
// Whether the process runs translated on Apple silicon; false off macOS.
[[nodiscard]] bool xboardRunsTranslated();

// Asks the panel for the newest release of this platform for the signed-in account; none
// when there is nothing newer or the session changed. Fails only with XBoardException.
[[nodiscard]] QCoro::Task<std::optional<XBoardAppUpdate>> checkXBoardAppUpdate(std::shared_ptr<XBoardController> controller,
    QString installedVersion, util::PlatformInfo platform = util::PlatformInfo::current(),
    std::function<bool()> translated = xboardRunsTranslated);

// The application's update check through its panel controller: absent without a newer release,
// a panel failure as the message the user reads (network, else "not configured").
[[nodiscard]] QCoro::Task<std::optional<providers::AppUpdateRelease>> checkAppUpdateThroughPanel(
    reactive::ProviderContainer& container, QString installedVersion);
[[nodiscard]] providers::AppUpdateRelease appUpdateReleaseOf(const XBoardAppUpdate& update);

} // namespace kolven::xboard
