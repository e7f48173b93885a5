// The editor in a real window under a virtual X display: keys typed with xdotool reach it
// through the platform, land in the document and are painted.
#include "support/setup_requirement.h"
#include "support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs Xvfb and the editor program as child processes and watches the editor only from outside:
// its text through the file it saves, its pixels through the framebuffer file Xvfb keeps. SetUp
// brings up the display and builds the environment that the window and the xdotool calls share;
// the test then starts the window and waits for its "ready" before sending keys. Saving and
// painting happen in another process, so results are polled with waitUntil instead of being read
// once.
const QString kWindow = QStringLiteral(KOLVEN_BINARY_DIR "/tests/edrovin_test_window");

// The screen Xvfb keeps in an XWD file (-fbdir): a big-endian header, the colour map, then the
// pixels of a 32-bit TrueColor screen.
QImage readXwd(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    // The highest header word read below is 19, which ends at byte 80, so this length keeps those
    // reads inside the data.
    if (data.size() < 100)
        return {};
    auto field = [&data](int i) { return qFromBigEndian<quint32>(data.constData() + 4 * i); };
    const int width = static_cast<int>(field(4));
    const int height = static_cast<int>(field(5));
    const quint32 bytesPerLine = field(12);
    // Pixels follow the header, whose size is word 0, and the colour map of 12 bytes an entry: a
    // 160-byte header with 256 entries puts them at 160 + 3072 = 3232.
    const qsizetype offset = field(0) + field(19) * 12;
    if (field(11) != 32 || data.size() < offset + qsizetype(bytesPerLine) * height)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    // Copied row by row because a source row takes bytesPerLine bytes, which may be more than
    // width * 4.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), data.constData() + offset + qsizetype(y) * bytesPerLine, width * 4);
    return image;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    // One last check, so a condition that came true during the final sleep still counts.
    return done();
}

// Pixels that differ between two pictures inside a rectangle.
int changedPixels(const QImage& a, const QImage& b, const QRect& r)
{
    int n = 0;
    // QRect's right() and bottom() are inclusive, hence <=. The rectangle must lie inside both
    // images.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/Xvfb")) || !QFileInfo::exists(QStringLiteral("/usr/bin/xdotool"))
            || !QFileInfo::exists(kWindow))
            KOLVEN_SKIP_WITHOUT_SETUP("needs Xvfb, xdotool and the test window");
        fbdir = tmp.filePath(QStringLiteral("fb"));
        QDir().mkpath(fbdir);
        // With -displayfd 1 Xvfb picks a free display number itself and writes it to standard
        // output, so a display already in use does not clash.
        xvfb.start(QStringLiteral("/usr/bin/Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x480x24"), QStringLiteral("-fbdir"),
                    fbdir});
        ASSERT_TRUE(xvfb.waitForStarted());
        QByteArray number;
        // The number may arrive in pieces; the newline marks it complete. "99\n" becomes DISPLAY
        // ":99" below.
        while (!number.endsWith('\n') && xvfb.waitForReadyRead(10000))
            number += xvfb.readAllStandardOutput();
        ASSERT_FALSE(number.trimmed().isEmpty());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
        // An inherited input method could take the keys first, and a scale factor would shift the
        // pixels the test compares.
        env.remove(QStringLiteral("QT_IM_MODULE"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    }
    void TearDown() override
    {
        // The window goes before the display it is connected to. This also runs after a skipped or
        // failed SetUp, when either process may never have started.
        for (QProcess* p : {&window, &xvfb}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    // Runs xdotool on the display and waits for it.
    bool xdotool(const QStringList& arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("/usr/bin/xdotool"), arguments);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }
    [[nodiscard]] QString document() const
    {
        // A file that cannot be opened reads as an empty document, so a polling caller just tries
        // again.
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    [[nodiscard]] QImage screen() const { return readXwd(fbdir + QStringLiteral("/Xvfb_screen0")); }
    static void keep(const QImage& image, const QString& name)
    {
        const QString dir = QStringLiteral(KOLVEN_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        image.save(dir + QLatin1Char('/') + name);
    }

    // Declared first because out's initializer uses it, and so destroyed last, after both
    // processes.
    QTemporaryDir tmp;
    QString fbdir;
    QString out = tmp.filePath(QStringLiteral("document.txt"));
    QProcess xvfb;
    QProcess window;
    QProcessEnvironment env;
};

TEST_F(EditorWindowTest, KeysTypedOnThePlatformKeyboardReachTheEditor)
{
    window.setProcessEnvironment(env);
    window.start(kWindow, {out});
    ASSERT_TRUE(window.waitForStarted());
    QByteArray said;
    // No event loop runs here, so waitForReadyRead is what fetches the output.
    ASSERT_TRUE(waitUntil([&] {
        window.waitForReadyRead(50);
        said += window.readAllStandardOutput();
        return said.contains("ready");
    }, 20000)) << said.toStdString() << window.readAllStandardError().toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                         QStringLiteral("Edrovin test window"), QStringLiteral("windowfocus"), QStringLiteral("--sync")}));
    // Taken once the window is up and focused, so later differences come from the typing and not
    // from the window appearing.
    const QImage before = screen();
    ASSERT_FALSE(before.isNull());

    // Text, a line break, a shortcut that moves the caret and more text before it.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("mode: rule")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("Return")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("port: 7890")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("ctrl+Home")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("# ")}));
    const QString expected = QStringLiteral("# mode: rule\nport: 7890");
    EXPECT_TRUE(waitUntil([&] { return document() == expected; }, 10000)) << document().toStdString();

    // What arrived is painted: the two lines' place changed from the empty editor.
    QImage after;
    // 200 by 40 is 8000 pixels, of which more than 200 must differ; a caret of, say, 2 by 20
    // pixels changes only 40.
    const QRect lines(40, 4, 200, 40);
    waitUntil([&] {
        after = screen();
        return !after.isNull() && changedPixels(before, after, lines) > 200;
    }, 5000);
    // Saved before the final check, so the picture is there to look at when that check fails.
    keep(after.copy(0, 0, 640, 360), QStringLiteral("editor-typed.png"));
    EXPECT_GT(changedPixels(before, after, lines), 200);
}

} // namespace
