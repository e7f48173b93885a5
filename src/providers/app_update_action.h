#pragma once

#include "config/http_client.h"
#include "core/completer.h"
#include "platform/reactive/providers.h"
#include "platform/runtime/lifetime_scope.h"
#include "providers/action.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::providers {

// A newer release of the application, made from the panel's offer.
struct AppUpdateRelease {
    QString version; // "v1.2.4"
    std::optional<QString> releaseNotes;
    QUrl downloadAddress; // the package, or the release's page when pageOnly
    // The panel's SHA-256 of the package; the download is refused when the file differs.
    std::optional<QString> sha256;
    // Nothing to download here: confirming the offer opens the address in the browser.
    bool pageOnly = false;
    bool operator==(const AppUpdateRelease&) const = default;
};

// The panel, the request layer and the files the update needs. The application binds them to
// the panel client and the application paths; tests bind their own.
struct AppUpdateSeams {
    // The newest release above the installed version, none without one. Failures carry the
    // text the user reads.
    std::function<QCoro::Task<std::optional<AppUpdateRelease>>(QString installedVersion)> check;
    using Progress = std::function<void(qint64 received, qint64 total)>;
    // Saves the package as directory/fileName and answers its path; nothing is left on failure.
    std::function<QCoro::Task<QString>(std::shared_ptr<config::CancelToken> cancel, QString directory, QString fileName,
                                       Progress progress, QString address, std::optional<QString> sha256)>
        download;
    // The private directory the package is saved in, and the removal of every earlier download.
    std::function<QCoro::Task<QString>()> updateDirectory;
    std::function<QCoro::Task<void>()> clearDownloads;
};

// The seams without a panel: no release is ever offered, downloads use the request layer into
// "update" below the system's cache directory.
[[nodiscard]] std::shared_ptr<const AppUpdateSeams> standaloneAppUpdateSeams();

inline const reactive::Provider<std::shared_ptr<const AppUpdateSeams>> appUpdateSeamsProvider{
    "appUpdateSeamsProvider", [](reactive::Ref&) { return standaloneAppUpdateSeams(); }, reactive::Lifetime::keepAlive};

// What the update shows. The shell installs dialogs and banners of the kit; the stand-in logs
// and answers as if every dialog was closed. UI thread only.
class AppUpdateShell {
public:
    virtual ~AppUpdateShell() = default;
    // The offer: true for "Update", false for the cancel button ("Skip this version" when
    // automatic), none when closed without an answer.
    virtual QCoro::Task<std::optional<bool>> showOffer(AppUpdateRelease release, bool automatic) = 0;
    virtual QCoro::Task<void> showAlert(QString title, QString message) = 0;
    virtual void showInfoBanner(const QString& text) = 0;
    // The update-failure dialog; true when the user chose to download in the browser.
    virtual QCoro::Task<bool> showFailure(QString message) = 0;
    // Opens an address or a local folder with the desktop's opener; false when none took it.
    virtual bool openExternal(const QUrl& url) = 0;
    // Shows the dashboard's update popover unless one is open.
    virtual void showUpdatePopover() = 0;
};

[[nodiscard]] std::shared_ptr<AppUpdateShell> makeStandInAppUpdateShell();

inline const reactive::Provider<std::shared_ptr<AppUpdateShell>> appUpdateShellProvider{
    "appUpdateShellProvider", [](reactive::Ref&) { return makeStandInAppUpdateShell(); }, reactive::Lifetime::keepAlive};

// The file a package is saved as: "KOLVEN-update" and the kind of the address's last segment
// (".AppImage", ".deb", ".rpm", ".tar.gz", ".pkg"); none for any other kind.
[[nodiscard]] std::optional<QString> appUpdatePackageName(const QUrl& address);

// The application's own updates: the panel's offer as a dialog, the package downloaded into a
// private directory with its progress in updateDownloadStateProvider, and "install". Nothing
// downloaded is ever run: installing opens the package's folder with the desktop's opener.
// One check, one automatic offer, one download and one install at a time. UI thread only.
class AppUpdateAction final : public Action {
public:
    ~AppUpdateAction() override;
    ActionState build(reactive::Ref& ref) override;

    // Concurrent callers share one check. Fails with the text the user reads.
    QCoro::Task<std::optional<AppUpdateRelease>> checkForUpdate();
    // Whether an offer was shown; failures are only logged.
    QCoro::Task<bool> autoCheckUpdate();
    // Whether an offer was shown; isUser says the about screen asked.
    QCoro::Task<bool> checkUpdateResultHandle(std::optional<AppUpdateRelease> release, bool isUser = false);
    void cancelUpdateDownload();
    QCoro::Task<void> installUpdate();

    // Versions whose automatic offer was closed without an answer since start.
    [[nodiscard]] const QSet<QString>& dismissedVersions() const { return m_dismissed; }
    [[nodiscard]] bool installing() const { return m_installing; }

private:
    // The bodies of the public tasks, bound to m_scope; the public ones still end once it went.
    QCoro::Task<bool> autoCheckUpdateScoped();
    QCoro::Task<bool> checkUpdateResultHandleScoped(std::optional<AppUpdateRelease> release, bool isUser);
    QCoro::Task<void> downloadUpdate(QString version, QString packageName, QUrl address, std::optional<QString> sha256);
    QCoro::Task<void> showUpdateFailure(QString message, QUrl address);
    void publish(std::optional<UpdateDownload> state);
    [[nodiscard]] std::optional<UpdateDownload> downloadState();
    [[nodiscard]] AppUpdateSeams seams();
    [[nodiscard]] std::shared_ptr<AppUpdateShell> shell();

    std::shared_ptr<config::CancelToken> m_cancel;
    std::optional<core::Completer<std::optional<AppUpdateRelease>>> m_pendingCheck;
    QSet<QString> m_dismissed;
    bool m_installing = false;
    bool m_autoOfferOpen = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

inline const reactive::NotifierProvider<AppUpdateAction> appUpdateActionProvider{"appUpdateActionProvider",
                                                                                 reactive::Lifetime::keepAlive};

} // namespace kolven::providers
