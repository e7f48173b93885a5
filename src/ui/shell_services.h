#pragma once

#include "database/failure_banner.h"
#include "providers/app_services.h"
#include "providers/app_update_action.h"
#include "providers/profile_action.h"

#include <functional>
#include <memory>

namespace kolven::ui {

// The guarded runners' banners, alerts and failure reports through the shell's dialogs: banners
// go to the kit's banner queue of the root element. UI thread only.
class ShellAppServices final : public providers::AppServices {
public:
    void showErrorBanner(const QString& message) override;
    QCoro::Task<void> showAlert(QString title, QString message) override;
    void showFailures(const std::vector<models::UpdatingMessage>& failures) override;
    [[nodiscard]] QString userMessage(const std::exception_ptr& error) override;
    [[nodiscard]] QString tipTitle() override;
};

// The database layer's rolled-back writes as error banners.
class ShellFailureBanner final : public database::FailureBanner {
public:
    void showError(const QString& messageKey, const QString& englishText) override;
};

// The update offer, its failures and the folder of a downloaded package through the shell's
// dialogs and the desktop's opener.
class ShellUpdateShell final : public providers::AppUpdateShell {
public:
    QCoro::Task<std::optional<bool>> showOffer(providers::AppUpdateRelease release, bool automatic) override;
    QCoro::Task<void> showAlert(QString title, QString message) override;
    void showInfoBanner(const QString& text) override;
    QCoro::Task<bool> showFailure(QString message) override;
    bool openExternal(const QUrl& url) override;
    void showUpdatePopover() override;

    // The dashboard opens its update popover through this once it exists.
    static void setUpdatePopoverOpener(std::function<void()> opener);
    // Tests replace the desktop's opener.
    static void setOpenerForTesting(std::function<bool(const QUrl&)> opener);
};

// Adding profiles through the shell: the desktop's file panel, a QR code read from a picked
// image with the deep-link layer's choice of link, the kit's input dialog for the age key, and
// the root navigator popped back to the home page.
class ShellProfileShell final : public providers::ProfileShell {
public:
    QCoro::Task<std::optional<providers::PickedFile>> pickFile() override;
    QCoro::Task<std::optional<QString>> pickConfigQrCode() override;
    QCoro::Task<std::optional<QString>> askAgeSecretKey() override;
    // Keeps the profiles screen where it lies on the stack: the routes above it go.
    void popToFirstRoute() override;
    void showProfilesPage() override;
};

// Installs the shell's services into the global state and the database layer (once).
void installShellServices();

} // namespace kolven::ui
