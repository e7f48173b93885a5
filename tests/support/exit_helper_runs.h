#pragma once

// Runs a child process that checks its own end (see crypto_exit_check.h) a few times.
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace kolven::testing {

// Each run must end by itself, normally, with 0; 3 is the crypto library's state freed before the
// last exit handler, any other code what `otherFailure` says.
inline ::testing::AssertionResult endsCleanlyEachRun(const QString& program, int runs, const char* otherFailure)
{
    for (int run = 0; run < runs; ++run) {
        QProcess helper;
        helper.start(program, {});
        if (!helper.waitForStarted(10000))
            return ::testing::AssertionFailure() << "the helper did not start";
        const bool ended = helper.waitForFinished(30000);
        if (!ended) {
            helper.kill();
            helper.waitForFinished(5000);
            return ::testing::AssertionFailure() << "run " << run << ": the process hung at its end";
        }
        if (helper.exitStatus() != QProcess::NormalExit)
            return ::testing::AssertionFailure() << "run " << run << " crashed at its end";
        if (helper.exitCode() != 0)
            return ::testing::AssertionFailure()
                << "run " << run
                << (helper.exitCode() == 3 ? ": the library's state was freed before the last exit handler" : otherFailure);
    }
    return ::testing::AssertionSuccess();
}

} // namespace kolven::testing
