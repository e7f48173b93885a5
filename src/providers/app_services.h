#pragma once

#include "models/managed_resources.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <vector>

namespace kolven::providers {

// What the guarded runners need of the shell and the localisation: banners, alerts, the failure
// report and the user-facing texts. The shell installs its implementation at start; until then
// a stand-in logs what would have been shown. UI thread only.
class AppServices {
public:
    virtual ~AppServices() = default;
    virtual void showErrorBanner(const QString& message) = 0;
    // An alert dialog with a title and a body; completes when it is closed.
    virtual QCoro::Task<void> showAlert(QString title, QString message) = 0;
    // The failure report of a batch: nothing for none, a banner for one or several.
    virtual void showFailures(const std::vector<models::UpdatingMessage>& failures) = 0;
    // The failure as the user should read it, in the current localisation.
    [[nodiscard]] virtual QString userMessage(const std::exception_ptr& error) = 0;
    // The short form of a failure for log lines.
    [[nodiscard]] virtual QString compactError(const std::exception_ptr& error);
    // The localised "Tip" (message key "tip").
    [[nodiscard]] virtual QString tipTitle() = 0;
};

// The stand-in used until the shell installs its services.
[[nodiscard]] std::shared_ptr<AppServices> makeLoggingAppServices();

} // namespace kolven::providers
