// The core's settings as a user reaches them from the account page: a Wi-Fi name excluded on the
// on-demand page is kept in the settings document; the port form refuses a port two listeners
// would share, and a new mixed port reaches the running core and the home's intranet card; the
// controller reaches the core with its secret; a preset's added rules go in front of the
// profile's own.
#include "journey_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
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

// Whether a file under the data folder holds both texts, the first before the second, within the time.
bool storedInOrder(const QString& dataDir, const QByteArray& first, const QByteArray& second, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QDirIterator it(dataDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.size() >= 4 * 1024 * 1024 || !f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = f.readAll();
            const qsizetype a = data.indexOf(first);
            const qsizetype b = data.indexOf(second);
            if (a >= 0 && b >= 0 && a < b)
                return true;
        }
        QThread::msleep(100);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

// Whether the configuration the simulating core runs with comes to satisfy the check in time.
bool coreRuns(const JourneyHome& home, const std::function<bool(const QJsonObject&)>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (done(home.appliedConfig()))
            return true;
        QThread::msleep(100);
    } while (clock.elapsed() < timeoutMs);
    return done(home.appliedConfig());
}

QString coreShows(const JourneyHome& home, const char* key)
{
    const QJsonValue value = home.appliedConfig().value(QLatin1String(key));
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}


// The system settings page, opened from the account page.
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

    // A second name goes to the end; dragged above the first, it is stored first.
    ASSERT_TRUE(app->click(t.add()));
    ASSERT_TRUE(app->shown(t.addSsid()));
    ASSERT_TRUE(app->type(QStringLiteral("Journey-Cafe")));
    ASSERT_TRUE(app->click(t.submit()));
    ASSERT_TRUE(app->gone(t.addSsid()));
    ASSERT_TRUE(app->shown(QStringLiteral("Journey-Cafe")));
    EXPECT_TRUE(storedInOrder(home.dataDir(), "Journey-Home", "Journey-Cafe", 5000));
    ASSERT_TRUE(app->drag(QStringLiteral("Journey-Cafe"), QStringLiteral("Journey-Home")));
    EXPECT_TRUE(storedInOrder(home.dataDir(), "Journey-Cafe", "Journey-Home", 5000)) << "the new order was not stored";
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

// The panel's home carries the port once the user adds the intranet card: with LAN access on, its
// switch row reads the port other machines reach, and it follows the port form.
TEST_F(Journey, ANewMixedPortReachesTheRunningCoreAndTheHomesIntranetCard)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    // The subscription is set up on the core before anything changes.
    ASSERT_TRUE(coreRuns(home, [](const QJsonObject& c) { return c.contains(QStringLiteral("mixed-port")); }, 20000))
        << "the profile never reached the core";
    ASSERT_TRUE(app->click(t.editDashboard()));
    ASSERT_TRUE(app->click(t.add() + QLatin1Char(' ') + t.intranetIP()));
    ASSERT_TRUE(app->click(t.done()));
    ASSERT_TRUE(app->shown(t.intranetIP()));
    ASSERT_TRUE(app->click(t.allowLan()));
    ASSERT_TRUE(app->described(t.allowLan(), t.portValue(QStringLiteral("7890"))));

    ASSERT_TRUE(openSystemSettings(*app));
    ASSERT_TRUE(app->click(t.port()));
    ASSERT_TRUE(app->shown(t.mixedPort()));
    ASSERT_TRUE(app->click(t.mixedPort()));
    ASSERT_TRUE(app->key(QStringLiteral("A"), true));
    ASSERT_TRUE(app->type(QStringLiteral("7893")));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->gone(t.socksPort())) << "the form did not close";
    // The settings row follows at once.
    EXPECT_TRUE(app->shown(QStringLiteral("7893")));
    EXPECT_TRUE(coreRuns(home, [](const QJsonObject& c) { return c.value(QStringLiteral("mixed-port")).toInteger() == 7893; }, 10000))
        << "the core runs with mixed-port " << coreShows(home, "mixed-port").toStdString();
    app->grab(screenshotPath(QStringLiteral("settings-mixed-port.png")));

    // Back on the home, the card reads the new port.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.onDemand()));
    ASSERT_TRUE(app->click(t.dashboard()));
    EXPECT_TRUE(app->described(t.allowLan(), t.portValue(QStringLiteral("7893"))));
    app->grab(screenshotPath(QStringLiteral("settings-mixed-port-home.png")));
}

TEST_F(Journey, LanAndTheControllerOnGiveTheCoreAControllerWithASecret)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(coreRuns(home, [](const QJsonObject& c) { return c.contains(QStringLiteral("mixed-port")); }, 20000));
    ASSERT_TRUE(openSystemSettings(*app));
    ASSERT_TRUE(app->click(t.allowLan()));
    EXPECT_TRUE(coreRuns(home, [](const QJsonObject& c) { return c.value(QStringLiteral("allow-lan")).toBool(); }, 10000))
        << "LAN access did not reach the core";
    ASSERT_TRUE(app->click(t.externalController()));
    ASSERT_TRUE(app->shown(t.externalControllerSecret())) << "no secret row once the controller is on";
    EXPECT_TRUE(coreRuns(home, [](const QJsonObject& c) { return !c.value(QStringLiteral("external-controller")).toString().isEmpty(); }, 10000))
        << "the core has no controller";
    const QJsonObject running = home.appliedConfig();
    EXPECT_FALSE(running.value(QStringLiteral("external-controller")).toString().isEmpty());
    EXPECT_EQ(running.value(QStringLiteral("secret")).toString().size(), 16) << "a controller without its secret";
    // The secret is shown masked, never in the clear, and stored sealed.
    const QString secret = running.value(QStringLiteral("secret")).toString();
    EXPECT_FALSE(app->shown(secret, 1000));
    EXPECT_FALSE(dataHolds(home.dataDir(), secret.toUtf8(), 1500)) << "the secret is stored in the clear";
    app->grab(screenshotPath(QStringLiteral("settings-controller-on.png")));

    ASSERT_TRUE(app->click(t.externalController()));
    ASSERT_TRUE(app->gone(t.externalControllerSecret()));
    EXPECT_TRUE(coreRuns(home, [](const QJsonObject& c) { return c.value(QStringLiteral("external-controller")).toString().isEmpty(); }, 10000));
    EXPECT_TRUE(home.appliedConfig().value(QStringLiteral("secret")).toString().isEmpty());
}

TEST_F(Journey, APresetsAddedRulesGoInFrontOfTheProfilesOwn)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(coreRuns(home, [](const QJsonObject& c) { return c.contains(QStringLiteral("rules")); }, 20000));
    const QStringList own = home.appliedRules();
    ASSERT_TRUE(openSystemSetting(*app, t.addedRules()));
    ASSERT_TRUE(app->shown(t.noRulesYet()));
    // The bar keeps its last actions under "More".
    ASSERT_TRUE(app->click(t.more()));
    ASSERT_TRUE(app->click(t.quickActions()));
    ASSERT_TRUE(app->click(t.rulePresetLanDirect()));
    ASSERT_TRUE(app->click(t.confirm()));
    // A row shows the rule's type over its payload.
    ASSERT_TRUE(app->shown(QStringLiteral("GEOIP")));
    const QStringList lan{QStringLiteral("GEOSITE,private,DIRECT"), QStringLiteral("GEOIP,LAN,DIRECT,no-resolve")};
    EXPECT_TRUE(coreRuns(home, [&](const QJsonObject&) { return home.appliedRules().mid(0, 2) == lan; }, 10000))
        << home.appliedRules().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(home.appliedRules().mid(2), own) << "the profile's own rules follow, untouched";
    app->grab(screenshotPath(QStringLiteral("settings-added-rules-preset.png")));

    // Dragged above the other, the LAN rule goes first to the core too.
    ASSERT_TRUE(app->drag(QStringLiteral("GEOIP"), QStringLiteral("GEOSITE")));
    const QStringList reordered{lan[1], lan[0]};
    EXPECT_TRUE(coreRuns(home, [&](const QJsonObject&) { return home.appliedRules().mid(0, 2) == reordered; }, 10000))
        << home.appliedRules().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(home.appliedRules().mid(2), own);

    // A tap on a rule opens it in the rule form.
    ASSERT_TRUE(app->click(QStringLiteral("GEOIP")));
    EXPECT_TRUE(app->shown(t.editRule()));
}

TEST_F(Journey, AnAppWideDnsEntryAddedInItsFormReachesTheCore)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(coreRuns(home, [](const QJsonObject& c) { return c.contains(QStringLiteral("dns")); }, 20000));
    ASSERT_TRUE(openSystemSetting(*app, QStringLiteral("DNS")));
    ASSERT_TRUE(app->shown(t.noSettingEntriesYet()));
    ASSERT_TRUE(app->click(t.addSettingEntry()));
    ASSERT_TRUE(app->click(QStringLiteral("IPv6")));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.noSettingEntriesYet()));
    // The sheet slides away before the row under it takes a press.
    QThread::msleep(800);
    // Added with its default (off); switched on, the core is given it.
    ASSERT_TRUE(app->click(QStringLiteral("IPv6")));
    EXPECT_TRUE(coreRuns(home, [](const QJsonObject& c) {
        return c.value(QStringLiteral("dns")).toObject().value(QStringLiteral("ipv6")).toBool();
    }, 10000)) << "dns.ipv6 never reached the core";
    app->grab(screenshotPath(QStringLiteral("settings-dns-ipv6.png")));
}

} // namespace kolven::journeys
