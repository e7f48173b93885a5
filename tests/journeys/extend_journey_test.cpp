// A subscription extended as a user does it: its card's Extend, a rule added on top of its own
// and a match target chosen, applied at once; the core is then given the rule first. (The rule
// form's target menu does not open from the journey's press, so the rule keeps DIRECT; the
// match target's effect on MATCH rules is the configuration build's own test.)
#include "journey_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>

namespace kolven::journeys {

namespace {

QStringList appliedRules(const JourneyHome& home)
{
    return home.appliedRules();
}

bool waitForRules(const JourneyHome& home, const std::function<bool(const QStringList&)>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (done(appliedRules(home)))
            return true;
        QThread::msleep(50);
    }
    return done(appliedRules(home));
}

} // namespace

TEST_F(Journey, AnAddedRuleAndMatchTargetReachTheCoreOnApplyNow)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openProfilesWithSubscription(*app));
    // The first profile becomes the current one and reaches the core as it is.
    ASSERT_TRUE(waitForRules(home, [](const QStringList& rules) { return !rules.isEmpty(); }, 15000))
        << "the subscription never reached the core";
    const QStringList own = appliedRules(home);

    ASSERT_TRUE(app->rightClick(QStringLiteral("Journey Sub")));
    ASSERT_TRUE(app->click(t.extend()));
    ASSERT_TRUE(app->shown(t.extendMode()));
    EXPECT_TRUE(app->shown(t.standardModeDesc()));
    EXPECT_TRUE(app->shown(t.followProfile()));

    // A rule as the form starts it, to DIRECT.
    ASSERT_TRUE(app->click(t.add()));
    ASSERT_TRUE(app->shown(t.addRule()));
    ASSERT_TRUE(app->fill(t.content(), QStringLiteral("journey.example")));
    ASSERT_TRUE(app->click(t.save()));
    EXPECT_TRUE(app->gone(t.addRule()));

    ASSERT_TRUE(app->click(t.matchTarget()));
    ASSERT_TRUE(app->shown(QStringLiteral("REJECT-DROP")));
    ASSERT_TRUE(app->click(QStringLiteral("REJECT")));
    ASSERT_TRUE(app->gone(QStringLiteral("REJECT-DROP")));
    ASSERT_TRUE(app->shown(QStringLiteral("REJECT")));
    ASSERT_TRUE(app->gone(t.followProfile())) << "the row shows the chosen target";

    ASSERT_TRUE(app->click(t.applyNow()));
    EXPECT_TRUE(app->shown(t.applied(), 10000));
    ASSERT_TRUE(waitForRules(home, [](const QStringList& rules) { return !rules.isEmpty() && rules.front().contains(QStringLiteral("journey.example")); }, 10000))
        << appliedRules(home).join(QLatin1Char('\n')).toStdString();
    const QStringList rules = appliedRules(home);
    EXPECT_EQ(rules.front(), QStringLiteral("DOMAIN,journey.example,DIRECT")) << rules.join(QLatin1Char('\n')).toStdString();
    // The profile's own rules follow, untouched.
    EXPECT_EQ(rules.mid(1), own);
    EXPECT_TRUE(app->gone(t.applyNow(), 4000)) << "nothing is left to apply";
}

} // namespace kolven::journeys
