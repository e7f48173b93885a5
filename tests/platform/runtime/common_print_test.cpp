/*
 * Checks how log lines reach their listeners from several threads. A ScopedLogCapture takes a line
 * on the thread that logs it, while a slot connected with a receiver object gets worker lines
 * through the event queue of the receiver's thread. All tests share the one CommonPrint instance.
 */
#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using kolven::runtime::CommonPrint;
using kolven::runtime::LogLevel;
using kolven::runtime::ScopedLogCapture;

namespace {

// Keeps the console silent during a test. The destructor switches it on outright and doesn't
// restore an earlier setting.
struct Quiet : ::testing::Test {
    Quiet() { CommonPrint::instance().setConsoleEnabled(false); }
    ~Quiet() override { CommonPrint::instance().setConsoleEnabled(true); }
};

} // namespace

TEST_F(Quiet, ACaptureHearsEveryThreadAtOnceAndNothingAfterItEnds)
{
    const auto outer = std::make_unique<ScopedLogCapture>();
    {
        ScopedLogCapture inner;
        kolven::runtime::logWarning("here");
        std::thread([] { kolven::runtime::logError("from a worker"); }).join();
        ASSERT_EQ(inner.lines().size(), 2u) << "a worker's line is captured before the worker is joined";
        EXPECT_EQ(inner.lines()[0].text, "[APP] here");
        EXPECT_EQ(inner.lines()[0].level, LogLevel::warning);
        EXPECT_EQ(inner.lines()[1].text, "[APP] from a worker");
        EXPECT_EQ(inner.lines()[1].level, LogLevel::error);
    }
    kolven::runtime::logInfo("after the inner one");
    // The outer capture heard both lines the inner one took and the one logged after it ended.
    EXPECT_EQ(outer->count("[APP]"), 3);
}

TEST_F(Quiet, AReceiverOnTheUiThreadGetsWorkerLinesQueuedToItInOrder)
{
    QObject receiver;
    std::vector<QString> heard;
    bool onUiThread = true;
    // The receiver as context makes the connection go by thread: a line printed on another thread
    // is posted to the receiver's thread instead of calling the lambda there.
    QObject::connect(&CommonPrint::instance(), &CommonPrint::printed, &receiver,
                     [&](LogLevel, const QString& text, const QDateTime&) {
                         onUiThread = onUiThread && QThread::currentThread() == receiver.thread();
                         heard.push_back(text);
                     });
    std::thread([] {
        for (int i = 0; i < 50; ++i)
            kolven::runtime::logInfo(QString::number(i));
    }).join();
    EXPECT_TRUE(heard.empty()) << "nothing runs on the worker";
    // No event loop runs in this test, so the 50 posted lines arrive only through this call.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(heard.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(heard[i], "[APP] " + QString::number(i));
    EXPECT_TRUE(onUiThread);
}

// Captures begin and end while workers log: a late line may still reach a capture that is
// ending, which must not write into a gone capture (the sanitizer build sees it).
TEST_F(Quiet, CapturesComeAndGoWhileWorkersLog)
{
    std::atomic<bool> stop = false;
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&stop] {
            while (!stop.load())
                kolven::runtime::logDebug(QStringLiteral("busy"));
        });
    }
    for (int i = 0; i < 300; ++i) {
        ScopedLogCapture capture;
        kolven::runtime::logInfo(QStringLiteral("mine"));
        // Workers add "busy" lines all the while, so the count looks for this round's own text.
        EXPECT_EQ(capture.count(QStringLiteral("mine")), 1);
    }
    // Has to come before the joins, as the workers loop until they see it.
    stop = true;
    for (auto& t : workers)
        t.join();
}
