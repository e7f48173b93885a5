#pragma once

#include "core/core_handler_interface.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/core_status.h"
#include "l10n/app_localizations.h"
#include "providers/runtime_state.h"

#include <gtest/gtest.h>

#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/theme/theme_data.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace records_test {

using kolven::core::CoreMethod;
using kolven::core::Json;

// A core whose answers the test writes per method; a method without one fails like a refusal.
class ScriptedCore final : public kolven::core::CoreHandlerInterface {
public:
    std::map<CoreMethod, std::function<Json(const Json&)>> answers;
    std::map<CoreMethod, int> calls;

    QCoro::Task<Json> callCore(CoreMethod method, const Json& arguments, std::optional<std::chrono::milliseconds>) override
    {
        ++calls[method];
        const auto it = answers.find(method);
        if (it == answers.end())
            throw std::runtime_error("refused");
        co_return it->second(arguments);
    }
};

// A container over a scripted core, on the fake clock.
struct RecordsHarness {
    kolven::runtime::FakeScheduler clock;
    std::shared_ptr<ScriptedCore> core = std::make_shared<ScriptedCore>();
    kolven::reactive::ProviderContainer c{{kolven::providers::coreHandlerProvider.overrideWithValue(
        std::static_pointer_cast<kolven::core::CoreHandlerInterface>(core))}};

    // Lets workers and microtasks finish.
    void pump(int rounds = 30)
    {
        for (int i = 0; i < rounds; ++i) {
            clock.drainMicrotasks();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Waits in real time (workers run on threads) until pred holds or 5 s have passed.
    bool pumpUntil(const std::function<bool()>& pred, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!pred() && timer.elapsed() < ms) {
            clock.drainMicrotasks();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        clock.drainMicrotasks();
        return pred();
    }
    void advance(kolven::runtime::Millis d)
    {
        clock.advance(d);
        pump();
    }
    void connect() { c.read(kolven::providers::coreStatusProvider.notifier())->setState(kolven::core::CoreStatus::connected); }
};

// A widget inside the kit's root, so that it sees the theme and the measurer.
struct Mounted {
    std::unique_ptr<vantor_ui::VantorApp> app;
    explicit Mounted(QWidget* home, QSize size = {1100, 700})
    {
        vantor_ui::VantorAppOptions o;
        o.home = home;
        o.theme = vantor_ui::ThemeData::create();
        app = std::make_unique<vantor_ui::VantorApp>(std::move(o));
        app->resize(size);
        app->show();
        QApplication::processEvents();
    }
};

} // namespace records_test

namespace records_test {
// Every record test reads messages in English.
struct EnglishMessages final : ::testing::Environment {
    void SetUp() override { kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en"))); }
};
} // namespace records_test
