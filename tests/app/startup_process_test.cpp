// The application as a user starts it: under a virtual X display it opens a window that is not
// blank, starts the simulating core and reads it connected; a second launch hands over its
// deep link and leaves; a data directory it cannot use shows the error screen.
#include "support/setup_requirement.h"
#include "support/test_paths.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kApp = QStringLiteral(KOLVEN_BINARY_DIR "/bin/KOLVEN");

// Reads the screen Xvfb keeps in an XWD file (-fbdir): a big-endian header, the colour map,
// then the pixels of a 24- or 32-bit TrueColor screen.
QImage readXwd(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    // A missing or half-written file gives a null image, which the polling callers take as not
    // ready yet.
    if (data.size() < 100)
        return {};
    // Field i is the i-th 32-bit word: field(19), the highest used, covers bytes 76 to 79, inside
    // the 100 checked above.
    auto field = [&data](int i) { return qFromBigEndian<quint32>(data.constData() + 4 * i); };
    const quint32 headerSize = field(0);
    const int width = static_cast<int>(field(4));
    const int height = static_cast<int>(field(5));
    const quint32 bitsPerPixel = field(11);
    const quint32 bytesPerLine = field(12);
    const quint32 colours = field(19);
    // Each colour map entry takes 12 bytes, so a 160-byte header with 256 entries would put the
    // pixels at 160 + 3072 = 3232.
    const qsizetype offset = headerSize + colours * 12;
    // Keeps the row copies below inside the data; a 1024x768 screen without padding needs 3145728
    // bytes after the offset.
    if (bitsPerPixel != 32 || data.size() < offset + qsizetype(bytesPerLine) * height)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    // Rows are copied one at a time because a line in the file may be padded beyond width * 4
    // bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), data.constData() + offset + qsizetype(y) * bytesPerLine, width * 4);
    return image;
}

// Samples every third pixel both ways, so a 1024x768 screen costs 342 * 256 = 87552 lookups. A
// null image counts 0 and a single flat colour counts 1.
int distinctColours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

// Polls about every 100 ms. The predicate runs at least once, even with a zero timeout, and once
// more after the deadline, so a condition met during the last sleep still counts. Callers also use
// the predicate to drain process output, so it may have side effects.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

// One virtual display and one user's private directories per test.
struct StartupProcessTest : ::testing::Test {
    // Declared before the server process, so it is destroyed after it and the directory holding
    // the screen file outlives the server.
    QTemporaryDir tmp;
    QProcess xvfb;
    QString display;
    QString fbdir;

    void SetUp() override
    {
        if (!QFileInfo(QStringLiteral("/usr/bin/Xvfb")).exists() || !QFileInfo(kApp).exists())
            KOLVEN_SKIP_WITHOUT_SETUP("needs Xvfb and the built application");
        fbdir = tmp.filePath(QStringLiteral("fb"));
        QDir().mkpath(fbdir);
        // The XDG base directory specification wants the runtime directory open to its owner
        // alone, hence the mode set next.
        QDir().mkpath(tmp.filePath(QStringLiteral("run")));
        ::chmod(QFile::encodeName(tmp.filePath(QStringLiteral("run"))).constData(), 0700);
        // With -displayfd the server picks a free display itself and writes the number to its
        // standard output, so tests running side by side do not fight over one.
        xvfb.start(QStringLiteral("/usr/bin/Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                                     QStringLiteral("1024x768x24"), QStringLiteral("-fbdir"), fbdir});
        ASSERT_TRUE(xvfb.waitForStarted());
        QByteArray number;
        // The number may arrive in pieces: "1" and then "2\n" mean display 12, so only the newline
        // ends it. Ten seconds of silence also leave the loop.
        while (!number.endsWith('\n') && xvfb.waitForReadyRead(10000))
            number += xvfb.readAllStandardOutput();
        ASSERT_FALSE(number.trimmed().isEmpty());
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has skipped or failed, when the server may never have
        // started.
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(3000);
        }
    }

    // The first segment has to match the XDG_DATA_HOME set in environment(), or the tests would
    // prepare files where the application does not look.
    [[nodiscard]] QString dataDir() const { return tmp.filePath(QStringLiteral("data/KOLVEN/KOLVEN")); }

    QProcessEnvironment environment() const
    {
        // Starts from the caller's environment to keep things like PATH, then points the display
        // and the user directories at this test's own. Forcing xcb keeps the window on Xvfb even
        // when the tests run in a Wayland session.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), tmp.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("run")));
        return env;
    }

    void launch(QProcess& app, const QStringList& arguments = {})
    {
        app.setProcessEnvironment(environment());
        // Merged, so the log searches find a message whichever of the two output streams it was
        // written to.
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(kApp, arguments);
        ASSERT_TRUE(app.waitForStarted());
    }

    // Asks the process to end and kills it only if it is still running after 5 seconds.
    static void stop(QProcess& app)
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(3000);
        }
    }

    [[nodiscard]] QImage screen() const { return readXwd(fbdir + QStringLiteral("/Xvfb_screen0")); }

    // Reads the application's output into log until it holds text.
    static bool waitForOutput(QProcess& app, QByteArray& log, const char* text, int timeoutMs = 30000)
    {
        // The log accumulates over the polls, so a text split between two reads is still found.
        // waitForReadyRead also drives the process's I/O, as no event loop runs here.
        return waitUntil([&] {
            app.waitForReadyRead(50);
            log += app.readAll();
            return log.contains(text);
        }, timeoutMs);
    }

    // Saved under the build directory because tmp is removed with the fixture; a later run
    // replaces the picture of the same name.
    void keep(const QImage& image, const QString& name) const
    {
        const QString dir = QStringLiteral(KOLVEN_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        image.save(dir + QLatin1Char('/') + name);
    }

    // Every file under the data directory with its size and modification time.
    QStringList snapshot() const
    {
        QStringList out;
        QDir root(dataDir());
        // Lists the top level only, where a subdirectory appears with its own size and time.
        // Sorting by name lets two snapshots be compared as plain lists.
        for (const QFileInfo& i : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            out << i.fileName() + QLatin1Char(' ') + QString::number(i.size()) + QLatin1Char(' ')
                       + QString::number(i.lastModified().toMSecsSinceEpoch());
        return out;
    }
};

} // namespace

TEST_F(StartupProcessTest, StartsConnectsTheCoreAndTakesTheLinkOfASecondLaunch)
{
    QProcess first;
    launch(first);
    QByteArray startLog;
    const bool connected = waitUntil([&] {
        first.waitForReadyRead(50);
        startLog += first.readAll();
        return startLog.contains("IPC Connected");
    }, 30000);
    ASSERT_TRUE(connected) << "the core never connected:\n" << startLog.toStdString();
    QImage shown;
    // The connection message says nothing about painting, so the screen is polled separately. More
    // than 20 sampled colours tells a drawn window from a flat background.
    const bool painted = waitUntil([&] {
        shown = screen();
        return !shown.isNull() && distinctColours(shown) > 20;
    }, 10000);
    keep(shown, QStringLiteral("startup-home.png"));
    ASSERT_TRUE(painted) << "the window is blank";

    QProcess second;
    launch(second, {QStringLiteral("kolven://install-config?url=https%3A%2F%2Fsub.example%2Fa")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    QByteArray log;
    // The second process may be gone before the first has logged the link, so the first is given
    // up to 5 seconds.
    EXPECT_TRUE(waitUntil([&] {
        first.waitForReadyRead(50);
        log += first.readAll();
        return log.contains("onAppLink: kolven://install-config for sub.example");
    }, 5000)) << log.toStdString();
    stop(first);
}

TEST_F(StartupProcessTest, ALaunchMeetingALockHeldElsewhereLeavesAtOnceAndWritesNothing)
{
    QDir().mkpath(dataDir());
    QFile(dataDir() + QStringLiteral("/Marvok.lock")).open(QIODevice::WriteOnly);
    QProcess holder;
    // flock holds the lock while its sleep runs, and 30 seconds outlast the 10 allowed for the
    // application to exit.
    holder.start(QStringLiteral("flock"), {dataDir() + QStringLiteral("/Marvok.lock"), QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    // waitForStarted tells only that flock is running, not that it has the lock yet.
    QThread::msleep(300);
    const QStringList before = snapshot();

    QProcess app;
    launch(app);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(app.readAll().contains("another instance owns the data directory, exiting"));
    // Equal names, sizes and times show that the launch neither added an entry nor rewrote one,
    // the lock file included.
    EXPECT_EQ(snapshot(), before);
    holder.kill();
    holder.waitForFinished(3000);
}

TEST_F(StartupProcessTest, ADataDirectoryItCannotUseShowsTheErrorScreen)
{
    // Permissions do not bind root, so there the data directory is made a plain file.
    QDir().mkpath(QFileInfo(dataDir()).absolutePath());
    // Either way no lock file can be made inside the data directory, which is the failure the log
    // is checked for below.
    if (::geteuid() == 0) {
        QFile blocker(dataDir());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    } else {
        QDir().mkpath(dataDir());
        ::chmod(QFile::encodeName(dataDir()).constData(), 0);
    }
    QProcess app;
    launch(app);
    QImage shown;
    QByteArray log;
    // The log line and the painting can come in either order, so one poll waits for both.
    const bool failed = waitUntil([&] {
        app.waitForReadyRead(50);
        log += app.readAll();
        shown = screen();
        return log.contains("start-up failed") && !shown.isNull() && distinctColours(shown) > 20;
    }, 20000);
    // The picture kept is taken half a second after the condition was met, when more of the screen
    // may be drawn.
    QThread::msleep(500);
    shown = screen();
    keep(shown, QStringLiteral("startup-error.png"));
    ::chmod(QFile::encodeName(dataDir()).constData(), 0700);
    // Asserted only after the mode is restored: a failed ASSERT returns at once and would leave
    // the directory at mode 0 for the clean-up of tmp.
    ASSERT_TRUE(failed) << log.toStdString();
    EXPECT_TRUE(log.contains("Cannot lock the data directory")) << log.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << "the error screen stays until the user leaves";
    stop(app);
}

// A preferences file that is no JSON object is the damaged cache of the start-up question: the
// question shows (the application neither crashes nor hangs), and confirming it deletes the
// file, so the next start begins afresh.
TEST_F(StartupProcessTest, APreferencesFileThatIsNoObjectAsksToDeleteIt)
{
    // The first text does not parse at all, the second is valid JSON but an array. Both passes
    // share one data directory, so the second writes the file anew after the first has had it
    // deleted.
    for (const QByteArray& damaged : {QByteArray("garbage, not json"), QByteArray("[1,2,3]")}) {
        SCOPED_TRACE(damaged.toStdString());
        QDir().mkpath(dataDir());
        const QString preferences = dataDir() + QStringLiteral("/shared_preferences.json");
        QFile file(preferences);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        QProcess app;
        launch(app);
        QByteArray log;
        ASSERT_TRUE(waitForOutput(app, log, "the preferences cannot be read, asking to delete them")) << log.toStdString();
        QThread::msleep(1500); // the dialog's entrance, long past any crash it could cause
        ASSERT_EQ(app.state(), QProcess::Running) << log.toStdString();
        const QImage shown = screen();
        keep(shown, QStringLiteral("startup-preferences-question.png"));
        // The question's filled button is the one in the accent colour: clicked where it is seen.
        qint64 sumX = 0;
        qint64 sumY = 0;
        qint64 count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // Takes in a blue such as (0, 122, 255), while white and greys fail on red or
                // blue.
                if (c.red() < 40 && c.green() > 100 && c.green() < 150 && c.blue() > 220)
                    sumX += x, sumY += y, ++count;
            }
        // A 60 by 20 block gives 1200 pixels, while stray specks stay below the limit. It also
        // keeps count from being zero in the divisions below.
        ASSERT_GT(count, 500) << "no confirm button on screen";
        QProcess click;
        // xdotool needs the same DISPLAY as the application, or it would click on another screen.
        click.setProcessEnvironment(environment());
        // The mean position is the middle of a compact button: pixels filling x 600 to 699 and y
        // 400 to 439 give a click at 649, 419.
        click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(sumX / count),
                                                QString::number(sumY / count), QStringLiteral("click"), QStringLiteral("1")});
        if (!click.waitForStarted())
            KOLVEN_SKIP_WITHOUT_SETUP("xdotool is not installed");
        ASSERT_TRUE(click.waitForFinished(5000));
        // No stop() here, since the application has to end by itself once the question is
        // confirmed.
        ASSERT_TRUE(app.waitForFinished(15000)) << "confirming leaves the application";
        log += app.readAll();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_FALSE(QFile::exists(preferences)) << log.toStdString();
    }
}

// A profiles table the application cannot read is a failed start, told on the error screen,
// not an empty profile list.
TEST_F(StartupProcessTest, AProfilesTableItCannotReadShowsTheErrorScreen)
{
    QDir().mkpath(dataDir());
    // A view over a table that is gone: the schema opens, every read of the profiles fails.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {dataDir() + QStringLiteral("/database.sqlite"),
                                             QStringLiteral("PRAGMA user_version = 23; CREATE TABLE lost (id INTEGER); "
                                                            "CREATE VIEW profiles AS SELECT * FROM lost; DROP TABLE lost;")});
    if (!sqlite.waitForStarted())
        KOLVEN_SKIP_WITHOUT_SETUP("sqlite3 is not installed");
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    // Without this check a script that failed would leave a different database, and the start
    // would not be testing the broken view.
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    QProcess app;
    launch(app);
    QByteArray log;
    ASSERT_TRUE(waitForOutput(app, log, "start-up failed")) << log.toStdString();
    // The log has to mention the profiles, so a start that failed for some unrelated reason does
    // not pass.
    EXPECT_TRUE(log.contains("profiles")) << log.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << "the error screen stays until the user leaves";
    stop(app);
}
