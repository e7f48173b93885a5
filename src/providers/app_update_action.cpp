/*
 * Takes an update from check to offer, download and opening the package's folder, with the outside
 * work behind replaceable seams and a shell. An accepted offer starts the download, which
 * publishes its progress and then a ready state; installUpdate acts on that state alone. The
 * published download state also serves as a lock: while it is set, no new offer or download
 * begins. Waits go through m_scope, so work still suspended when the action goes is dropped, and
 * the public wrappers then answer with a fallback value.
 */
#include "providers/app_update_action.h"

#include "config/request.h"
#include "l10n/app_localizations.h"
#include "l10n/user_facing_error.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/settings_state.h"
#include "platform/runtime/common_print.h"
#include "util/message_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kolven::providers {

namespace {

class StandInAppUpdateShell final : public AppUpdateShell {
public:
    QCoro::Task<std::optional<bool>> showOffer(AppUpdateRelease release, bool) override
    {
        runtime::logInfo(QStringLiteral("update offer: ") + release.version);
        // No answer counts as closed, so an automatic offer made through this shell marks the
        // version as dismissed until the next start and does not write it to the skipped versions.
        co_return std::nullopt;
    }
    QCoro::Task<void> showAlert(QString title, QString message) override
    {
        runtime::logInfo(QStringLiteral("alert: ") + title + QStringLiteral(": ") + message);
        co_return;
    }
    void showInfoBanner(const QString& text) override { runtime::logInfo(QStringLiteral("banner: ") + text); }
    QCoro::Task<bool> showFailure(QString message) override
    {
        runtime::logInfo(QStringLiteral("update failed: ") + message);
        co_return false;
    }
    // Since nothing opens, installUpdate goes on to showFailure, whose false ends the matter
    // there.
    bool openExternal(const QUrl&) override { return false; }
    void showUpdatePopover() override { }
};

QString standaloneUpdateDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("update"));
}

} // namespace

std::shared_ptr<AppUpdateShell> makeStandInAppUpdateShell()
{
    return std::make_shared<StandInAppUpdateShell>();
}

std::shared_ptr<const AppUpdateSeams> standaloneAppUpdateSeams()
{
    auto seams = std::make_shared<AppUpdateSeams>();
    seams->check = [](QString) -> QCoro::Task<std::optional<AppUpdateRelease>> { co_return std::nullopt; };
    seams->download = [](std::shared_ptr<config::CancelToken> cancel, QString directory, QString fileName,
                         AppUpdateSeams::Progress progress, QString address, std::optional<QString> sha256) {
        return config::Request::instance().downloadPanelRelease(std::move(cancel), std::move(directory),
                                                                std::move(fileName), std::move(progress),
                                                                std::move(address), std::move(sha256));
    };
    seams->updateDirectory = []() -> QCoro::Task<QString> { co_return standaloneUpdateDirectory(); };
    seams->clearDownloads = []() -> QCoro::Task<void> {
        const QString dir = standaloneUpdateDirectory();
        // A missing directory counts as cleared. A failed removal is only logged, so the download
        // that asked for the clearing still goes ahead.
        if (QDir(dir).exists() && !QDir(dir).removeRecursively())
            runtime::logWarning(QStringLiteral("Clearing update downloads failed: cannot delete ") + dir);
        co_return;
    };
    return seams;
}

std::optional<QString> appUpdatePackageName(const QUrl& address)
{
    // Only the path is looked at, so a query after the file name does not hide the ending. Lower
    // case lets "App.DEB" match ".deb", and the extension then comes from the table: "app-1.2.tgz"
    // is saved with ".tar.gz".
    const QString last = address.path().section(QLatin1Char('/'), -1).toLower();
    struct Kind {
        const char* ending;
        const char* extension;
    };
    static const Kind kinds[] = {{".appimage", ".AppImage"}, {".deb", ".deb"}, {".rpm", ".rpm"},
                                 {".tar.gz", ".tar.gz"},     {".tgz", ".tar.gz"}, {".pkg", ".pkg"}};
    // The segment must be longer than the ending, so a bare ".deb" with no name before it is
    // refused.
    for (const Kind& k : kinds)
        if (last.size() > qsizetype(qstrlen(k.ending)) && last.endsWith(QLatin1String(k.ending)))
            return QStringLiteral("KOLVEN-update") + QLatin1String(k.extension);
    return std::nullopt;
}

ActionState AppUpdateAction::build(reactive::Ref& ref)
{
    // Disposing the action ends the running download as a cancellation.
    ref.onDispose([this] {
        if (m_cancel)
            m_cancel->cancel();
    });
    return {};
}

AppUpdateAction::~AppUpdateAction() = default;

AppUpdateSeams AppUpdateAction::seams()
{
    const auto bound = container().read(appUpdateSeamsProvider);
    // A provider bound to null falls back to the standalone seams. The result is a copy, so a
    // caller keeps its functions across a wait even if the provider is rebound.
    return bound ? *bound : *standaloneAppUpdateSeams();
}

std::shared_ptr<AppUpdateShell> AppUpdateAction::shell()
{
    auto bound = container().read(appUpdateShellProvider);
    return bound ? bound : makeStandInAppUpdateShell();
}

std::optional<UpdateDownload> AppUpdateAction::downloadState()
{
    return container().read(updateDownloadStateProvider);
}

void AppUpdateAction::publish(std::optional<UpdateDownload> state)
{
    // An empty state means that no download runs or waits to be installed, which opens the way for
    // the next one.
    container().read(updateDownloadStateProvider.notifier())->setValue(std::move(state));
}

QCoro::Task<std::optional<AppUpdateRelease>> AppUpdateAction::checkForUpdate()
{
    if (!m_pendingCheck) {
        // The coroutine lambda below gets all it needs as parameters, which live in its frame.
        // Captures would die with the temporary lambda while the check is still waiting.
        auto check = seams().check;
        const QString installed = globalState().packageInfo.version;
        // Shared by every caller, so it ends for them (with no release) also when the action goes.
        auto run = core::share(runtime::valueOr(
            [](AppUpdateAction* self, runtime::ScopeRef scope, decltype(check) check,
               QString installed) -> QCoro::Task<std::optional<AppUpdateRelease>> {
                std::optional<AppUpdateRelease> release = co_await scope.guard(check(installed));
                if (!self->mounted())
                    co_return std::nullopt;
                co_return release;
            }(this, m_scope.ref(), std::move(check), installed),
            std::nullopt));
        m_pendingCheck = run;
        // Forgotten once settled, also after a failure, so the next caller asks again.
        run.onDone(m_scope.bind([this, run] {
            // Compared first, so a late callback of an old check cannot forget a newer one.
            if (m_pendingCheck == run)
                m_pendingCheck.reset();
        }));
    }
    // A local copy is awaited because m_pendingCheck may be reset before this caller resumes.
    const auto run = *m_pendingCheck;
    co_return co_await run.future();
}

QCoro::Task<bool> AppUpdateAction::autoCheckUpdate()
{
    return runtime::valueOr(autoCheckUpdateScoped(), false);
}

QCoro::Task<bool> AppUpdateAction::autoCheckUpdateScoped()
{
    std::optional<AppUpdateRelease> release;
    try {
        release = co_await m_scope.guard(checkForUpdate());
    } catch (...) {
        runtime::logWarning(QStringLiteral("checkForUpdate failed: ") + runtime::errorText(std::current_exception()));
        co_return false;
    }
    // Tested after the wait, as the flag may have changed meanwhile. While it is on, the automatic
    // result is held back.
    if (!mounted() || container().read(loadingProvider(LoadingTag::checkUpdate)))
        co_return false;
    co_return co_await m_scope.guard(checkUpdateResultHandleScoped(std::move(release), false));
}

QCoro::Task<bool> AppUpdateAction::checkUpdateResultHandle(std::optional<AppUpdateRelease> release, bool isUser)
{
    // An offer left open when the action goes counts as shown.
    return runtime::valueOr(checkUpdateResultHandleScoped(std::move(release), isUser), true);
}

QCoro::Task<bool> AppUpdateAction::checkUpdateResultHandleScoped(std::optional<AppUpdateRelease> release, bool isUser)
{
    auto ui = shell();
    const l10n::AppLocalizations l10n = l10n::currentAppLocalizations();
    if (!release) {
        if (isUser)
            co_await ui->showAlert(l10n.checkUpdate(), l10n.checkUpdateError());
        co_return false;
    }
    // A download that runs or is ready blocks a further offer, also one the user asked for.
    if (downloadState())
        co_return false;
    // Trimmed so that " v1.2.4" and "v1.2.4" count as the same version in the dismissed and
    // skipped lists.
    const QString version = release->version.trimmed();
    const bool automatic = !isUser;
    if (automatic) {
        // These tests apply to automatic offers alone, so a user who asks still sees a version
        // that was skipped or dismissed before.
        if (m_autoOfferOpen || m_dismissed.contains(version)
            || container().read(appSettingProvider).skippedUpdateVersions.contains(version))
            co_return false;
        // Set before the wait below, so a second automatic check cannot open another offer over
        // this one.
        m_autoOfferOpen = true;
    }
    // Also runs when the task is dropped with its action: it then leaves the action alone.
    struct OfferMark {
        AppUpdateAction* self;
        runtime::ScopeRef scope;
        bool automatic;
        ~OfferMark()
        {
            if (automatic && !scope.isGone())
                self->m_autoOfferOpen = false;
        }
    } mark{this, m_scope.ref(), automatic};

    // Three answers are told apart. True goes to the browser or the download, an automatic false
    // is stored in the settings as skipped, and an automatic close without an answer is remembered
    // in m_dismissed only. A user's own refusal or close leaves no record.
    const std::optional<bool> answer = co_await m_scope.guard(ui->showOffer(*release, automatic));
    if (!mounted())
        co_return true;
    if (answer == true) {
        // The download is started but not awaited, so this task answers true while the package is
        // still loading.
        const std::optional<QString> packageName = appUpdatePackageName(release->downloadAddress);
        // Without a digest or a package kind this platform knows, the release page is the offer.
        if (release->pageOnly || !packageName)
            ui->openExternal(release->downloadAddress);
        else
            (void)downloadUpdate(release->version, *packageName, release->downloadAddress, release->sha256);
    } else if (automatic && answer == false) {
        // The list is tested inside the update, against the settings as they are at that moment,
        // so a version is not added twice.
        container().read(appSettingProvider.notifier())->update([version](models::AppSettingProps s) {
            if (!s.skippedUpdateVersions.contains(version))
                s.skippedUpdateVersions.append(version);
            return s;
        });
    } else if (automatic) {
        m_dismissed.insert(version);
    }
    co_return true;
}

QCoro::Task<void> AppUpdateAction::downloadUpdate(QString version, QString packageName, QUrl address,
                                                  std::optional<QString> sha256)
{
    // Refused during an install as well, because the clearing below would delete the package whose
    // folder is being opened.
    if (downloadState() || m_installing)
        co_return;
    const AppUpdateSeams s = seams();
    auto ui = shell();
    const l10n::AppLocalizations l10n = l10n::currentAppLocalizations();
    auto token = std::make_shared<config::CancelToken>();
    m_cancel = token;
    // Releases the token only while it is still the current one, so a later download keeps its
    // own.
    const auto forget = [this, token] {
        if (m_cancel == token)
            m_cancel.reset();
    };
    // Published before the first wait, so a second call already finds the state set. The token is
    // in place by now, so the download can be cancelled as soon as it shows.
    publish(UpdateDownload{UpdateDownloading{version, 0, 0}});
    ui->showInfoBanner(l10n.updateDownloadStarted());

    QString path;
    // The failure is kept and handled after the try block, because C++ allows no co_await inside a
    // catch handler.
    std::exception_ptr failure;
    try {
        const QString directory = co_await m_scope.guard(s.updateDirectory());
        // Clearing may remove the directory itself, so mkpath has to come after it.
        co_await m_scope.guard(s.clearDownloads());
        if (!QDir().mkpath(directory))
            throw std::runtime_error("could not create the update directory");
        // Held by pointer so that copies of the callback count from the same last published value.
        auto lastPublished = std::make_shared<qint64>(0);
        auto progress = m_scope.bind([this, version, lastPublished](qint64 received, qint64 total) {
            if (!mounted())
                return;
            total = std::max<qint64>(total, 0);
            // Limits updates to about one per percent: with a total of 50,000,000 the step is
            // 500,000, so 499,999 bytes publish nothing and 500,000 do. With an unknown total,
            // taken as 0, the step is 1 MiB. Reaching the total publishes whatever the step.
            const double step = total > 0 ? total * 0.01 : 1'048'576.0;
            if (double(received - *lastPublished) >= step || received == total) {
                *lastPublished = received;
                publish(UpdateDownload{UpdateDownloading{version, received, total}});
            }
        });
        path = co_await m_scope.guard(s.download(token, directory, packageName, progress, address.toString(), sha256));
        // A cancel that arrives as the download finishes still takes the failure path, so the
        // saved file is cleared. This text is not shown, as a cancelled download returns before
        // the log line.
        if (token->isCancelled())
            throw std::runtime_error("Request cancelled");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!mounted()) {
            forget();
            co_return;
        }
        // Published before the popover opens, so the popover finds the package ready.
        publish(UpdateDownload{UpdateReady{version, path, address.toString()}});
        forget();
        ui->showUpdatePopover();
        co_return;
    }

    // Cleared while the state is still set. Were the state emptied first, a new download could
    // start and lose its files to this clearing.
    co_await m_scope.guard(s.clearDownloads());
    if (!mounted()) {
        forget();
        co_return;
    }
    publish(std::nullopt);
    forget();
    // A cancelled download ends silently, without a warning or a dialog.
    if (token->isCancelled())
        co_return;
    runtime::logWarning(QStringLiteral("Update download failed: ") + runtime::errorText(failure));
    co_await m_scope.guard(showUpdateFailure(l10n::userFacingErrorMessage(failure, l10n), address));
}

QCoro::Task<void> AppUpdateAction::showUpdateFailure(QString message, QUrl address)
{
    auto ui = shell();
    // The browser opens without waiting on it.
    if (co_await ui->showFailure(std::move(message)))
        ui->openExternal(address);
}

void AppUpdateAction::cancelUpdateDownload()
{
    // Only signals the token; downloadUpdate then clears the files and empties the state. Without
    // a running download nothing happens.
    if (m_cancel)
        m_cancel->cancel();
}

QCoro::Task<void> AppUpdateAction::installUpdate()
{
    if (m_installing)
        co_return;
    const std::optional<UpdateDownload> state = downloadState();
    if (!state || !std::holds_alternative<UpdateReady>(*state))
        co_return;
    // Copied out so that the download address is still at hand for the failure dialog after the
    // state is emptied.
    const UpdateReady ready = std::get<UpdateReady>(*state);
    auto ui = shell();
    m_installing = true;
    // Also runs when the task is dropped with its action: it then leaves the action alone.
    struct InstallMark {
        AppUpdateAction* self;
        runtime::ScopeRef scope;
        ~InstallMark()
        {
            if (!scope.isGone())
                self->m_installing = false;
        }
    } mark{this, m_scope.ref()};

    bool opened = false;
    try {
        const QFileInfo file(ready.filePath);
        const bool exists = file.isFile();
        if (!mounted()) {
            opened = false;
        } else if (exists) {
            // Nothing downloaded is run here: the package's folder opens for the user to install from.
            opened = ui->openExternal(QUrl::fromLocalFile(file.absolutePath()));
        } else {
            // The package has vanished, so the ready state is dropped and a new offer becomes
            // possible. opened stays false, which leads to the failure dialog below.
            publish(std::nullopt);
        }
    } catch (...) {
        runtime::logWarning(QStringLiteral("Update install failed: ") + runtime::errorText(std::current_exception()));
        opened = false;
    }
    // The mark lives until this wait ends, so m_installing stays set while the dialog is open and
    // a second install is refused.
    if (!opened && mounted())
        co_await m_scope.guard(showUpdateFailure(l10n::currentAppLocalizations().updateInstallFailed(), QUrl(ready.downloadAddress)));
}

} // namespace kolven::providers
