// The KOLVEN launcher as a process, with a stand-in for the application library in its place.
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome launch(const char* stub, const QStringList& arguments = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Searched before the launcher's own run path.
    QString path = QStringLiteral(KOLVEN_LAUNCHER_STUBS "/") + QLatin1String(stub);
    if (env.contains(QStringLiteral("LD_LIBRARY_PATH")))
        path += QLatin1Char(':') + env.value(QStringLiteral("LD_LIBRARY_PATH"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), path);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KOLVEN_LAUNCHER), arguments);
    Outcome run;
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

TEST(LauncherTest, HandsTheEntryItsArgumentsAndFontThreadAndExitsWithItsCode)
{
    const Outcome run = launch("entry", {QStringLiteral("one"), QStringLiteral("two words")});
    EXPECT_EQ(run.exitCode, 7) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("arguments: one two words\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("the second part ran on the font thread before join returned")))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("a hook was given")));
}

TEST(LauncherTest, ALibraryThatCannotBeUsedIsNamedWithTheLoadersReason)
{
    struct Case {
        const char* stub;
        const char* reason;
    };
    const Case cases[] = {
        {"unresolved", "undefined symbol: kolven_stub_nowhere_defined"},
        {"no_entry", "has no entry kolven_host_main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stub);
        const Outcome run = launch(c.stub);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("libApp.so"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.reason))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

} // namespace
