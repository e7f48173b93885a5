#pragma once

#include "platform/runtime/fake_scheduler.h"
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/view_scope.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace vantor_ui::testing {

// A themed window with one navigator, a fake scheduler for timers and microtasks and the manual
// frame driver: frames every 16 ms unless a test pumps its own.
class RoutesWindow {
public:
    explicit RoutesWindow(bool mobile = true, Brightness brightness = Brightness::light, QSize size = QSize(390, 700))
        : m_driver(Duration(16'000))
    {
        m_previous = kolven::runtime::Scheduler::setInstance(&m_scheduler);
        Theme::install(&root, ThemeData::create({.brightness = brightness}));
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        ViewScope::install(&root, ViewScopeData{QSizeF(size), mobile, QSizeF()});
        UiLocalizations::install(&root, std::make_shared<UiLocalizations>());
        root.resize(size);
        navigator = new Navigator(&root);
        navigator->setGeometry(QRect(QPoint(), size));
        root.show();
    }
    ~RoutesWindow()
    {
        delete navigator;
        m_scheduler.drainMicrotasks();
        FrameClock::instance().resetForTesting();
        kolven::runtime::Scheduler::setInstance(m_previous);
    }

    // One frame, step after the last, then timers and microtasks due by then.
    void frame(Duration step = Duration(16'000))
    {
        m_scheduler.advance(std::chrono::duration_cast<kolven::runtime::Millis>(step));
        m_driver.pump(step);
        m_scheduler.drainMicrotasks();
        QApplication::processEvents();
        m_scheduler.drainMicrotasks();
    }
    // Frames until nothing asks for one; returns how many.
    int settle(int maxFrames = 400)
    {
        int n = 0;
        while (n < maxFrames && FrameClock::instance().hasScheduledFrame()) {
            frame();
            ++n;
        }
        m_scheduler.drainMicrotasks();
        QApplication::processEvents();
        return n;
    }
    void flush()
    {
        m_scheduler.drainMicrotasks();
        QApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_scheduler.drainMicrotasks();
    }
    void advanceTimers(int ms) { m_scheduler.advance(kolven::runtime::Millis(ms)); m_scheduler.drainMicrotasks(); }
    [[nodiscard]] Duration now() const { return m_driver.now(); }
    kolven::runtime::FakeScheduler& scheduler() { return m_scheduler; }

    QWidget root;
    Navigator* navigator = nullptr;

private:
    kolven::runtime::FakeScheduler m_scheduler;
    kolven::runtime::Scheduler* m_previous = nullptr;
    ManualFrameDriver m_driver;
};

// The wide window's layout: the home page on the root navigator (its first route, added when
// there is none), and beside the sidebar the pages' own navigator, whose first page holds the
// screen under test. The root navigator is the application's for the fixture's life.
class WidePages {
public:
    explicit WidePages(RoutesWindow& w, int sidebar = 300)
        : m_window(w)
    {
        setRootNavigator(w.navigator);
        if (!w.navigator->currentRoute())
            w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
        QWidget* home = w.navigator->currentRoute()->page();
        pages = new Navigator(home);
        pages->setGeometry(sidebar, 0, w.root.width() - sidebar, w.root.height());
        pages->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
        pages->show();
        w.settle();
    }
    ~WidePages() { setRootNavigator(nullptr); }
    WidePages(const WidePages&) = delete;
    WidePages& operator=(const WidePages&) = delete;

    [[nodiscard]] QWidget* page() const { return pages->currentRoute()->page(); }
    // The top dialog stands over the whole window: on the root navigator, none on the pages'.
    [[nodiscard]] bool alertOverTheWholeWindow() const
    {
        return qobject_cast<AlertRoute*>(m_window.navigator->currentRoute())
               && !qobject_cast<AlertRoute*>(pages->currentRoute());
    }
    // Closes the dialog on top of the root navigator without an answer.
    void dismiss()
    {
        if (qobject_cast<AlertRoute*>(m_window.navigator->currentRoute()))
            m_window.navigator->pop();
        m_window.settle();
    }

    struct Question {
        const char* what;
        std::function<void()> ask;
    };
    // Asks each in turn, expects it over the whole window and closes it unanswered; `pumpUntil`
    // runs the harness's loop until its predicate holds, `pump` lets the closing settle.
    template<class PumpUntil, class Pump>
    void expectEachOverTheWholeWindow(const std::vector<Question>& questions, PumpUntil&& pumpUntil, Pump&& pump)
    {
        for (const Question& q : questions) {
            SCOPED_TRACE(q.what);
            q.ask();
            EXPECT_TRUE(pumpUntil([&] {
                m_window.settle();
                return alertOverTheWholeWindow();
            }));
            dismiss();
            pump();
        }
    }

    Navigator* pages = nullptr;

private:
    RoutesWindow& m_window;
};

} // namespace vantor_ui::testing
