/*
 * Builds the list of overrides that joins the state's providers to the panel client, the updater
 * and the shell. runApp hands the function to Bootstrap as appOverrides, and nothing is kept here
 * between calls. The two seam overrides are factories that receive a Ref, while the two shell
 * overrides carry objects made during the call.
 */
#include "app/app_bindings.h"

#include "ui/shell_services.h"
#include "manager/app_path.h"
#include "manager/bootstrap.h"
#include "platform/prefs/preferences.h"
#include "providers/app_update_action.h"
#include "xboard/app_seams.h"
#include "xboard/app_update.h"
#include "views/support/support_web_view.h"

#include <QDesktopServices>

#include <QCoreApplication>

namespace kolven::app {

std::vector<reactive::Override> applicationOverrides()
{
    std::vector<reactive::Override> out;
    out.push_back(xboard::xboardSeamsProvider.overrideWith([](reactive::Ref& ref) {
        xboard::XBoardApplicationInputs inputs;
        inputs.preferences = &prefs::Preferences::instance();
        inputs.dataDirectory = [] { return manager::appPath().homeDirPath(); };
        inputs.version = QCoreApplication::applicationVersion();
        // The version is filled in first because this text is built from it: version 1.2.0 gives
        // KVMAC/1.2.0.
        inputs.liveSupport.webViews = views::support::supportWebViews(QStringLiteral("KVMAC/") + inputs.version);
        inputs.liveSupport.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
        inputs.liveSupport.saveFile = views::support::saveSupportDownload;
        return xboard::applicationXBoardSeams(ref.container(), std::move(inputs));
    }));
    out.push_back(providers::appUpdateSeamsProvider.overrideWith([](reactive::Ref& ref) {
        // Works on a copy of the standalone seams: the members replaced below change, the others
        // keep the standalone behaviour.
        auto seams = std::make_shared<providers::AppUpdateSeams>(*providers::standaloneAppUpdateSeams());
        // The check can run after this factory has returned, so it captures the container's
        // address instead of the ref; the container must outlive the seams.
        reactive::ProviderContainer* container = &ref.container();
        seams->check = [container](QString installed) {
            return xboard::checkAppUpdateThroughPanel(*container, std::move(installed));
        };
        seams->updateDirectory = [] { return manager::appPath().updateDirPath(); };
        seams->clearDownloads = manager::clearUpdateDownloads;
        return std::shared_ptr<const providers::AppUpdateSeams>(std::move(seams));
    }));
    out.push_back(providers::appUpdateShellProvider.overrideWithValue(
        std::static_pointer_cast<providers::AppUpdateShell>(std::make_shared<ui::ShellUpdateShell>())));
    out.push_back(providers::profileShellProvider.overrideWithValue(
        std::static_pointer_cast<providers::ProfileShell>(std::make_shared<ui::ShellProfileShell>())));
    return out;
}

} // namespace kolven::app
