/*
 * Gives AppServices its default short error text, and a fallback implementation that turns
 * banners, alerts and failure reports into info log lines. Callers of the interface can therefore
 * run before a shell is installed, and an alert completes at once because there is no dialog to
 * wait for.
 */
#include "providers/app_services.h"

#include "platform/runtime/error.h"
#include "platform/runtime/common_print.h"
#include "platform/reactive/value_traits.h"

namespace kolven::providers {

QString AppServices::compactError(const std::exception_ptr& error)
{
    return runtime::errorText(error);
}

namespace {

class LoggingAppServices final : public AppServices {
public:
    void showErrorBanner(const QString& message) override { runtime::logInfo(QStringLiteral("banner: ") + message); }
    QCoro::Task<void> showAlert(QString title, QString message) override
    {
        runtime::logInfo(QStringLiteral("alert: ") + title + QStringLiteral(": ") + message);
        co_return;
    }
    void showFailures(const std::vector<models::UpdatingMessage>& failures) override
    {
        for (const auto& f : failures)
            runtime::logInfo(QStringLiteral("failed: ") + f.label + QStringLiteral(": ") + f.message);
    }
    // The same text as the inherited compactError gives, so both forms of a failure match here.
    QString userMessage(const std::exception_ptr& error) override { return runtime::errorText(error); }
    QString tipTitle() override { return QStringLiteral("Tip"); }
};

} // namespace

std::shared_ptr<AppServices> makeLoggingAppServices()
{
    return std::make_shared<LoggingAppServices>();
}

} // namespace kolven::providers
