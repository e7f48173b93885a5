/*
 * Holds the process-wide state object and turns caught exceptions into log lines and messages for
 * the user. What is shown goes through the installed services, or through logging ones made on
 * first need. safeRun reports through reportFailure, while batchRun logs item by item and shows
 * its failures together at the end.
 */
#include "providers/global_state.h"

#include "platform/runtime/common_print.h"

namespace kolven::providers {

GlobalState& GlobalState::instance()
{
    static GlobalState state;
    return state;
}

void GlobalState::setServices(std::shared_ptr<AppServices> services)
{
    m_services = std::move(services);
}

AppServices& GlobalState::services()
{
    if (!m_services)
        m_services = makeLoggingAppServices();
    return *m_services;
}

reactive::ProviderContainer& GlobalState::requireContainer()
{
    if (!container)
        throw reactive::StateError("the state container is not created yet");
    return *container;
}

QString GlobalState::ua()
{
    return userAgentSource ? userAgentSource() : QString();
}

namespace {
// C++ failures carry no stack trace; the line keeps its shape with an empty trace.
QString failureLine(const std::optional<QString>& title, const QString& compact)
{
    QString line = title ? *title + QStringLiteral(" ===> ") + compact : compact;
    return line + QStringLiteral(", ");
}
} // namespace

// The log line is written before anything is shown. The silent path ends right after the banner;
// otherwise this finishes only when the alert's task does, which holds back safeRun's onEnd until
// then.
QCoro::Task<void> GlobalState::reportFailure(std::exception_ptr error, std::optional<QString> title, bool silence)
{
    AppServices& s = services();
    runtime::logWarning(failureLine(title, s.compactError(error)));
    const QString message = s.userMessage(error);
    if (silence) {
        s.showErrorBanner(message);
        co_return;
    }
    QString alertTitle = title ? *title : s.tipTitle();
    QCoro::Task<void> alert = s.showAlert(std::move(alertTitle), message);
    co_await std::move(alert);
}

void GlobalState::logItemFailure(const QString& label, const std::exception_ptr& error)
{
    runtime::logWarning(failureLine(label, services().compactError(error)));
}

} // namespace kolven::providers
