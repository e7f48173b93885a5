// The core as a user lives with it: killed under a running application, and the choices the
// user made surviving a quit and a new start.
#include "journey_fixture.h"

#include <algorithm>
#include <QElapsedTimer>

#include <csignal>

namespace kolven::journeys {

namespace {

// How far a window manager's frame may shift the window from where it was put.
constexpr int kFrameOffset = 48;

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QThread::msleep(20);
    return done();
}

} // namespace

TEST_F(Journey, AKilledCoreIsShownAtOnceAndStartBringsItBack)
{
#ifndef KOLVEN_HAS_ROAD_WIRING
    GTEST_SKIP() << "the core-loss wiring has not landed (src/manager/interim_actions.* still stands in): after "
                    "kill -9 of KOLVENCore the status keeps reading running and a second Start does nothing";
#endif
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(pressStart(*app));
    QList<qint64> cores;
    ASSERT_TRUE(waitFor([&] { return !(cores = corePids(app->pid())).isEmpty(); }, 5000)) << "no core process";

    for (qint64 pid : cores)
        ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(app->shown(t.start(), 2000)) << "the status still reads running after the core died";
    // The status chip is painted, so the banner is what says it in words.
    // With or without the failure the core's channel saw ("... (IPC error: ...), so the proxy ...").
    const QString stopped = t.coreStoppedUnexpectedly().section(QLatin1Char(','), 0, 0);
    EXPECT_TRUE(app->shown(stopped, std::max(1, 2000 - int(clock.elapsed())), true));
    EXPECT_LE(clock.elapsed(), 2200);

    ASSERT_TRUE(pressStart(*app));
    QList<qint64> again;
    EXPECT_TRUE(waitFor([&] { return !(again = corePids(app->pid())).isEmpty(); }, 5000));
    for (qint64 pid : again)
        EXPECT_FALSE(cores.contains(pid));
}

// The node and the outbound mode are not checked here: the proxies canvas paints its groups and
// nodes itself and offers them to no reader, and the mode control does not tell which segment is
// chosen, so neither can be read from the window.
TEST_F(Journey, WhatTheUserChoseIsKeptAcrossAQuit)
{
    const auto t = texts();
    // Wholly on the smallest screen it meets (the offscreen one is 800x600), away from its centre.
    const QRect placed(20, 100, 640, 460);
    QRect before;
    {
        auto app = start();
        ASSERT_TRUE(signInToHome(*app));
        // What a window manager does when the user drags and resizes the window.
        ASSERT_TRUE(app->place(placed));
        ASSERT_TRUE(waitFor([&] { return (before = app->geometry()).size() == placed.size(); }, 3000))
            << before.width() << "x" << before.height();
        // A window manager may shift it by its frame; offscreen it stays exactly where it was put.
        EXPECT_LE((before.topLeft() - placed.topLeft()).manhattanLength(), kFrameOffset);
        // The window's place is written a moment after it settles.
        QThread::msleep(400);
        ASSERT_TRUE(app->quit());
    }
    auto app = start();
    ASSERT_TRUE(app->shown(t.updateNodes(), 20000)) << "the session was not kept";
    EXPECT_TRUE(app->shown(QStringLiteral("Pro")));
    const QRect after = app->geometry();
    EXPECT_EQ(after.size(), placed.size());
    EXPECT_LE((after.topLeft() - before.topLeft()).manhattanLength(), kFrameOffset)
        << "left at " << before.x() << "," << before.y() << ", reopened at " << after.x() << "," << after.y();
}

} // namespace kolven::journeys
