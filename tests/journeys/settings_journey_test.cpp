// The core's settings as a user reaches them from the account page: a Wi-Fi name excluded on the
// on-demand page is kept in the settings document, and the port form refuses a port two
// listeners would share.
#include "journey_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace kolven::journeys {

namespace {

// Whether a file under the data folder holds the text, within the time.
bool dataHolds(const QString& dataDir, const QByteArray& text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QDirIterator it(dataDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.size() < 4 * 1024 * 1024 && f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
                return true;
        }
        QThread::msleep(100);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

// The system settings sheet, opened from the account page.
::testing::AssertionResult openSystemSettings(AppRun& app)
{
    const auto t = l10n::currentAppLocalizations();
    if (auto r = app.click(t.xboardGeneralSettings()); !r)
        return r;
    if (auto r = app.click(t.generalSettings()); !r)
        return r;
    return app.shown(t.onDemand());
}

} // namespace

TEST_F(Journey, AnExcludedWifiNameIsListedAndKept)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(openSystemSettings(*app));
    ASSERT_TRUE(app->click(t.onDemand()));
    ASSERT_TRUE(app->shown(t.ssidsEmpty()));
    // The name the system cannot tell is said, not left blank.
    ASSERT_TRUE(app->shown(t.networkName()));

    ASSERT_TRUE(app->click(t.add()));
    ASSERT_TRUE(app->shown(t.addSsid()));
    ASSERT_TRUE(app->type(QStringLiteral("Journey-Home")));
    ASSERT_TRUE(app->click(t.submit()));
    ASSERT_TRUE(app->gone(t.addSsid()));
    EXPECT_TRUE(app->shown(QStringLiteral("Journey-Home")));
    EXPECT_TRUE(app->gone(t.ssidsEmpty()));
    EXPECT_TRUE(dataHolds(home.dataDir(), "Journey-Home", 5000)) << "the exclusion was not stored";
    app->grab(screenshotPath(QStringLiteral("settings-on-demand.png")));
}

TEST_F(Journey, ThePortFormRefusesAPortTwoListenersWouldShare)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(openSystemSettings(*app));
    ASSERT_TRUE(app->click(t.port()));
    ASSERT_TRUE(app->shown(t.socksPort()));

    // The mixed port listens on 7890 already.
    ASSERT_TRUE(app->click(t.socksPort()));
    ASSERT_TRUE(app->key(QStringLiteral("A"), true));
    ASSERT_TRUE(app->type(QStringLiteral("7890")));
    EXPECT_TRUE(app->shown(t.portConflictTip()));
    app->grab(screenshotPath(QStringLiteral("settings-port-conflict.png")));
    ASSERT_TRUE(app->click(t.save()));
    // Refused: the form stays with its message.
    EXPECT_TRUE(app->shown(t.portConflictTip(), 1500));
    EXPECT_TRUE(app->shown(t.socksPort(), 1500));
}

} // namespace kolven::journeys
