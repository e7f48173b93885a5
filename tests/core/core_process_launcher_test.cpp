// The direct launcher with small shell scripts standing in for the core.
#include "core_test_support.h"

#include "platform/runtime/common_print.h"
#include "core/core_process_launcher.h"
#include "platform/runtime/task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;
using core::testing::pumpUntil;
using core::testing::spawn;
using runtime::blockOn;

namespace {

// Writes body as core.sh in the test's directory. The cd line makes relative names such as args,
// ready or signals land there, whatever working directory the launcher uses. A second call with
// the same directory overwrites the script.
QString script(const QTemporaryDir& dir, const char* body)
{
    const QString path = dir.filePath(QString::fromUtf8("core.sh"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n") + body);
    f.close();
    // The owner's execute bit is needed because the launcher is given the script itself as the
    // program to start.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A file that cannot be opened reads as empty, so a script that wrote nothing shows up as a failed
// comparison.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<QString> warnings(const runtime::ScopedLogCapture& log)
{
    std::vector<QString> out;
    for (const auto& l : log.lines())
        if (l.level == runtime::LogLevel::warning)
            out.push_back(l.text);
    return out;
}

} // namespace

TEST(DirectCoreLauncher, TheOnlyArgumentIsTheSocketPathAndOnlyStandardErrorIsLogged)
{
    QTemporaryDir dir;
    runtime::ScopedLogCapture log;
    DirectCoreLauncher launcher(script(dir, "printf '%s\\n' \"$#\" \"$1\" > args\n"
                                            "echo 'only on standard output'\n"
                                            "printf 'core warning line\\n' >&2\n"
                                            "exit 0\n"));
    auto lease = blockOn(launcher.start(QString::fromUtf8("/tmp/some socket.sock"), QString::fromUtf8("0123456789abcdef")));
    // hasExited is called on the concrete lease type, so the cast must succeed before the test can
    // wait for the exit.
    auto* direct = dynamic_cast<DirectCoreLease*>(lease.get());
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(lease->sessionId(), QString::fromUtf8("0123456789abcdef"));
    EXPECT_GT(lease->pid(), 0);
    ASSERT_TRUE(pumpUntil([&] { return direct->hasExited(); }));
    // One more turn of the event loop lets output events still queued around the exit reach the
    // log before it is checked.
    QCoreApplication::processEvents();

    // The first line is the argument count. A count of 1 shows that the space did not split the
    // path and that the session id was not passed as an argument.
    EXPECT_EQ(readFile(dir.filePath(QString::fromUtf8("args"))), QByteArray("1\n/tmp/some socket.sock\n"));
    EXPECT_EQ(warnings(log), std::vector<QString>{QString::fromUtf8("[APP] core warning line\n")});
    EXPECT_FALSE(log.contains(QString::fromUtf8("only on standard output")));
}

TEST(DirectCoreLauncher, ConcurrentStopsSendOneSignalAndAConfirmedStopIsRemembered)
{
    QTemporaryDir dir;
    // A shell runs its trap after the current foreground command ends, so the loop sleeps in steps
    // of 0.02 s to answer TERM quickly.
    DirectCoreLauncher launcher(script(dir, "trap 'echo term >> signals; exit 0' TERM\n"
                                            ": > ready\n"
                                            "while :; do sleep 0.02; done\n"));
    auto lease = blockOn(launcher.start(QString::fromUtf8("/tmp/x.sock"), QString::fromUtf8("0123456789abcdef")));
    // The ready file is created after the trap is set. Stopping earlier could end the shell by the
    // signal's default action, and signals would not be written.
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(dir.filePath(QString::fromUtf8("ready"))); }));

    // Both stops are under way before the loop is pumped, so the second meets a stop that has not
    // been confirmed yet.
    auto a = spawn(lease->stop(runtime::Millis(5000)));
    auto b = spawn(lease->stop(runtime::Millis(5000)));
    ASSERT_TRUE(pumpUntil([&] { return a->done && b->done; }));
    ASSERT_TRUE(a->value && b->value);
    EXPECT_EQ(*a->value, (CoreProcessStopResult{true, true}));
    EXPECT_EQ(*b->value, *a->value);
    EXPECT_EQ(readFile(dir.filePath(QString::fromUtf8("signals"))), QByteArray("term\n")) << "one signal for both";

    // Confirmed: a later stop answers the first result without signalling again.
    EXPECT_EQ(blockOn(lease->stop(runtime::Millis(5000))), *a->value);
}

TEST(DirectCoreLauncher, AMissingExecutableFailsTheStartWithAnOsError)
{
    QTemporaryDir dir;
    DirectCoreLauncher launcher(dir.filePath(QString::fromUtf8("no-such-core")));
    try {
        blockOn(launcher.start(QString::fromUtf8("/tmp/x.sock"), QString::fromUtf8("0123456789abcdef")));
        FAIL() << "the start must fail";
    } catch (const ProcessStartError& e) {
        // The failure must keep the system's error number, and its text must name the path that
        // could not be started.
        EXPECT_NE(e.osError(), 0);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8("no-such-core")));
    }
}
