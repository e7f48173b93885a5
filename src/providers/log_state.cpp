#include "providers/log_state.h"

#include "platform/runtime/common_print.h"
#include "providers/global_state.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace kolven::providers {

namespace {

models::LogLevel levelOf(runtime::LogLevel level)
{
    switch (level) {
    case runtime::LogLevel::debug:
        return models::LogLevel::debug;
    case runtime::LogLevel::info:
        return models::LogLevel::info;
    case runtime::LogLevel::warning:
        return models::LogLevel::warning;
    case runtime::LogLevel::error:
        return models::LogLevel::error;
    }
    return models::LogLevel::info;
}

void append(GlobalState& state, const models::Log& line)
{
    if (!state.container)
        return;
    state.container->read(logsProvider.notifier())->add(line);
}

} // namespace

void attachApplicationLog(GlobalState& state)
{
    state.isAttached = true;
    runtime::CommonPrint::instance().setRingSink([&state](runtime::LogLevel level, const QString& text) {
        models::Log line{levelOf(level), text, models::logDateTimeNow()};
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        if (QThread::currentThread() == app->thread()) {
            append(state, line);
            return;
        }
        QMetaObject::invokeMethod(app, [&state, line] { append(state, line); }, Qt::QueuedConnection);
    });
}

} // namespace kolven::providers
