#include "providers/log_state.h"

#include "platform/runtime/log_listener.h"
#include "providers/global_state.h"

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

} // namespace

void attachApplicationLog(GlobalState& state)
{
    state.isAttached = true;
    // The feed lives on this (the UI) thread: lines logged on workers are queued to it, and its
    // end ends the connection, with lines still queued, between two announcements.
    state.logFeed = std::make_unique<runtime::LogListener>([&state](runtime::LogLevel level, const QString& text, const QDateTime& at) {
        if (!state.container)
            return;
        state.container->read(logsProvider.notifier())->add(models::Log{levelOf(level), text, models::logDateTimeText(at)});
    });
}

} // namespace kolven::providers
