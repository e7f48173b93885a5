// The sign-in page's two forms as a new user meets them: registering with the code the panel
// mails, and resetting a forgotten password, each through its sheet to a signed-in home.
#include "journey_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace kolven::journeys {

namespace {

// The code the simulated panel "mailed" to the address last, read from what it printed.
QString mailedCode(PanelSim& panel, const QString& email, int timeoutMs = 8000)
{
    const QRegularExpression line(QStringLiteral("mail to %1: your code is (\\d{6})").arg(QRegularExpression::escape(email)));
    QElapsedTimer clock;
    clock.start();
    do {
        QString code;
        for (auto it = line.globalMatch(QString::fromUtf8(panel.output())); it.hasNext();)
            code = it.next().captured(1);
        if (!code.isEmpty())
            return code;
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return {};
}

} // namespace

TEST_F(Journey, ANewUserRegistersWithTheMailedCodeAndArrivesSignedIn)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(app->shown(t.xboardLogin(), 20000));
    ASSERT_TRUE(app->settled());
    ASSERT_TRUE(app->click(t.xboardRegister()));
    // The form's rows show once the panel's registration settings are in.
    ASSERT_TRUE(app->shown(t.xboardEmailCode(), 10000));
    // The invitation code is optional on this panel, and its label says so.
    const QString invite = t.xboardInviteCode() + QStringLiteral(" (") + t.xboardOptional() + QLatin1Char(')');
    ASSERT_TRUE(app->shown(invite));
    ASSERT_TRUE(app->fill(t.xboardEmail(), QStringLiteral("newcomer@kolven.test")));
    ASSERT_TRUE(app->click(t.send()));
    const QString code = mailedCode(*panel, QStringLiteral("newcomer@kolven.test"));
    ASSERT_FALSE(code.isEmpty()) << panel->output().toStdString();
    ASSERT_TRUE(app->fill(t.xboardEmailCode(), code));
    ASSERT_TRUE(app->fill(t.password(), QStringLiteral("newcomer-pass")));
    ASSERT_TRUE(app->fill(t.xboardConfirmPassword(), QStringLiteral("newcomer-pass")));
    // Left empty; its Return submits the form.
    ASSERT_TRUE(app->fill(invite, QString()));
    ASSERT_TRUE(app->key(QStringLiteral("Return")));
    // A new account has no plan yet: the home says so.
    EXPECT_TRUE(app->shown(t.xboardPlanNeeded(), 20000));
    EXPECT_TRUE(app->gone(t.xboardEmailCode(), 2000));
}

TEST_F(Journey, AForgottenPasswordIsResetWithTheMailedCodeAndTheNewOneSignsIn)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(app->shown(t.xboardLogin(), 20000));
    ASSERT_TRUE(app->settled());
    ASSERT_TRUE(app->click(t.xboardForgotPassword()));
    ASSERT_TRUE(app->shown(t.xboardNewPassword(), 10000));
    ASSERT_TRUE(app->fill(t.xboardEmail(), QStringLiteral("demo@kolven.test")));
    ASSERT_TRUE(app->click(t.send()));
    const QString code = mailedCode(*panel, QStringLiteral("demo@kolven.test"));
    ASSERT_FALSE(code.isEmpty()) << panel->output().toStdString();
    ASSERT_TRUE(app->fill(t.xboardEmailCode(), code));
    ASSERT_TRUE(app->fill(t.xboardNewPassword(), QStringLiteral("kolven-renewed")));
    ASSERT_TRUE(app->fill(t.xboardConfirmPassword(), QStringLiteral("kolven-renewed")));
    // In the reset form the confirmation's Return submits.
    ASSERT_TRUE(app->key(QStringLiteral("Return")));
    // Back on the sign-in page, which says so and holds the address.
    ASSERT_TRUE(app->shown(t.xboardPasswordResetDone(), 10000));
    EXPECT_TRUE(app->gone(t.xboardNewPassword(), 2000));
    ASSERT_TRUE(app->fill(t.password(), QStringLiteral("kolven-renewed")));
    ASSERT_TRUE(app->click(t.xboardLogin()));
    EXPECT_TRUE(app->shown(t.updateNodes(), 20000));
}

} // namespace kolven::journeys
