#pragma once

#include "journey_harness.h"

#include "l10n/app_localizations.h"
#include "support/private_tree.h"

#include <QElapsedTimer>

#include <memory>

namespace kolven::journeys {

// A fresh machine with the simulated panel named in the build's panel document, a subscription
// server, and the texts of a language as the application shows them.
class Journey : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.ready()) << "could not prepare the home";
        panel = std::make_unique<PanelSim>(home.path(QStringLiteral("panel")));
        ASSERT_TRUE(panel->running()) << "the simulated panel did not start:\n" << panel->output().toStdString();
        home.setClientDocument(panel->clientDocument());
    }

    // The messages of a language, as the application looks them up. The facade answers in the
    // language loaded last, so a test keeps to one language once it has chosen.
    static l10n::AppLocalizations texts(const QString& language = QStringLiteral("en"))
    {
        return l10n::AppLocalizations::load(l10n::Locale(language));
    }

    // Starts the application and waits until it shows the sign-in page.
    std::unique_ptr<AppRun> start(const QStringList& arguments = {}, const QString& language = QStringLiteral("en_US"))
    {
        auto app = std::make_unique<AppRun>(home, arguments, language);
        EXPECT_TRUE(app->connected()) << app->log().toStdString();
        return app;
    }

    // Signs in from the sign-in page as a user types it: the demo account unless told another.
    ::testing::AssertionResult signIn(AppRun& app, const QString& password = QStringLiteral("kolven-demo"),
                                      const QString& email = QStringLiteral("demo@kolven.test"))
    {
        const auto t = texts();
        if (auto r = app.fill(t.xboardEmail(), email); !r)
            return r;
        if (auto r = app.fill(t.password(), password); !r)
            return r;
        // The page takes a sign-in once the panel client is ready and its spinner has gone.
        if (auto r = app.settled(); !r)
            return r;
        return app.click(t.xboardLogin());
    }

    // From the sign-in page to the home, whose plan card's update button tells that it is shown.
    ::testing::AssertionResult signInToHome(AppRun& app)
    {
        const auto t = texts();
        if (auto r = app.shown(t.xboardLogin(), 20000); !r)
            return r;
        if (auto r = signIn(app); !r)
            return r;
        return app.shown(t.updateNodes(), 20000);
    }

    // Sign-out as a user does it: "General settings", "Sign out", the question's Confirm, and
    // back at the sign-in page. In the texts the test chose: loading others would switch the
    // language the facade answers in.
    static ::testing::AssertionResult signOut(AppRun& app, const l10n::AppLocalizations& t)
    {
        if (auto r = app.click(t.xboardGeneralSettings()); !r)
            return r;
        if (auto r = app.click(t.xboardLogout()); !r)
            return r;
        if (auto r = app.shown(t.cancel()); !r)
            return r;
        if (auto r = app.settled(); !r)
            return r;
        if (auto r = app.click(t.confirm(), 0, 8000); !r)
            return r;
        return app.shown(t.xboardLogin(), 10000);
    }

    // The way to a screen of the system settings, as a user finds it: the account destination
    // ("General settings"), then "System settings", then the row.
    ::testing::AssertionResult openSystemSetting(AppRun& app, const QString& row)
    {
        const auto t = texts();
        if (auto r = app.click(t.xboardGeneralSettings()); !r)
            return r;
        if (auto r = app.click(t.generalSettings()); !r)
            return r;
        return app.click(row);
    }
    // The profiles screen, which the panel's navigation leaves to the system settings.
    ::testing::AssertionResult openProfilesScreen(AppRun& app) { return openSystemSetting(app, texts().profiles()); }
    // Back from the profiles screen to the navigation: Back to the system settings, whose page
    // Escape closes.
    ::testing::AssertionResult leaveProfilesScreen(AppRun& app)
    {
        const auto t = texts();
        if (auto r = app.click(t.back()); !r)
            return r;
        if (auto r = app.shown(t.onDemand()); !r)
            return r;
        if (auto r = app.key(QStringLiteral("Escape")); !r)
            return r;
        return app.gone(t.onDemand());
    }

    // From the sign-in page to the home of an account without a plan, so that no panel profile
    // is current.
    ::testing::AssertionResult signInWithoutPlan(AppRun& app)
    {
        const auto t = texts();
        if (auto r = app.shown(t.xboardLogin(), 20000); !r)
            return r;
        if (auto r = signIn(app, QStringLiteral("kolven-demo"), QStringLiteral("fresh@kolven.test")); !r)
            return r;
        return app.shown(t.xboardPlanNeeded(), 20000);
    }
    // Adds a profile by its link from the profiles screen's add menu.
    ::testing::AssertionResult addByLink(AppRun& app, const QString& url)
    {
        const auto t = texts();
        if (auto r = app.click(t.addProfile()); !r)
            return r;
        if (auto r = app.click(t.link()); !r)
            return r;
        if (auto r = app.shown(t.importFromLink()); !r)
            return r;
        // The link field has the caret as the form opens: the user types at once.
        if (auto r = app.type(url); !r)
            return r;
        return app.click(t.submit());
    }
    // An account without a plan on the profiles screen, with the subscription server's profile
    // ("Journey Sub") added by its link.
    ::testing::AssertionResult openProfilesWithSubscription(AppRun& app)
    {
        if (auto r = signInWithoutPlan(app); !r)
            return r;
        if (auto r = openProfilesScreen(app); !r)
            return r;
        if (auto r = addByLink(app, subscriptions.url()); !r)
            return r;
        return app.shown(QStringLiteral("Journey Sub"), 15000);
    }

    // Start takes a press once the subscription has become the current profile, a moment after
    // the home shows; until then the toggle does nothing, and the user presses again.
    ::testing::AssertionResult pressStart(AppRun& app)
    {
        const auto t = texts();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            if (auto r = app.click(t.start()); !r)
                return r;
            if (app.shown(t.stop(), 1000))
                return ::testing::AssertionSuccess();
        }
        return app.shown(t.stop(), 0);
    }

    // The sheet of the core's live connections, from the home: the panel's home shows no
    // connection counts until the user adds their card, whose live figure opens the sheet.
    ::testing::AssertionResult openLiveConnections(AppRun& app)
    {
        const auto t = texts();
        if (auto r = app.click(t.dashboard()); !r)
            return r;
        if (auto r = app.click(t.editDashboard()); !r)
            return r;
        if (auto r = app.click(t.add() + QLatin1Char(' ') + t.connectionStats()); !r)
            return r;
        if (auto r = app.click(t.done()); !r)
            return r;
        return app.click(t.liveConnections());
    }

    // What a run left to another account of the machine or to a reader of its log: the data
    // folder must be the user's alone, and the log may name none of the secrets.
    ::testing::AssertionResult keptPrivate(AppRun& app, const QStringList& secrets)
    {
        const QStringList open = kolven::testing::entriesNotPrivate(home.dataDir());
        if (!open.isEmpty())
            return ::testing::AssertionFailure() << "not private: " << open.join(QStringLiteral(", ")).toStdString();
        const QByteArray log = app.log();
        if (!log.contains("[APP] "))
            return ::testing::AssertionFailure() << "the log was not read";
        for (const QString& secret : secrets)
            if (log.contains(secret.toUtf8()))
                return ::testing::AssertionFailure() << "the log holds \"" << secret.toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }

    JourneyHome home;
    std::unique_ptr<PanelSim> panel;
    SubscriptionServer subscriptions;
};

} // namespace kolven::journeys
