// The theme page as a user meets it from the account page: dark and back at once on the open
// page; a restart keeps the choice.
#include "journey_fixture.h"

#include <QImage>
#include <QThread>

namespace kolven::journeys {

namespace {

// The mean lightness of a window picture (0 black .. 255 white).
int meanLightness(const QString& path)
{
    const QImage image(path);
    if (image.isNull())
        return -1;
    qint64 sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7, ++n)
            sum += QColor(image.pixel(x, y)).lightness();
    return n ? int(sum / n) : -1;
}

// The theme cross-fades into the new one: the picture is taken once it has.
::testing::AssertionResult grabSettled(AppRun& app, const QString& path)
{
    QThread::msleep(1200);
    return app.grab(path);
}

// The whole theme page stands in a window this tall, so every item can be pressed.
const QRect kTallWindow(0, 0, 1000, 2700);

} // namespace

TEST_F(Journey, TheThemeModeChangesTheOpenPageAtOnceAndARestartKeepsIt)
{
    const auto t = texts();
    {
        auto app = start();
        ASSERT_TRUE(signInToHome(*app));
        ASSERT_TRUE(app->click(t.xboardGeneralSettings()));
        ASSERT_TRUE(app->place(kTallWindow));
        ASSERT_TRUE(app->click(t.theme()));
        ASSERT_TRUE(app->shown(t.themeMode()));

        // Dark, then light again: the open page follows each time.
        ASSERT_TRUE(app->click(t.dark()));
        const QString darkShot = screenshotPath(QStringLiteral("theme-dark.png"));
        ASSERT_TRUE(grabSettled(*app, darkShot));
        ASSERT_TRUE(app->click(t.light()));
        const QString lightShot = screenshotPath(QStringLiteral("theme-light.png"));
        ASSERT_TRUE(grabSettled(*app, lightShot));
        EXPECT_LT(meanLightness(darkShot) + 60, meanLightness(lightShot));

        // Dark again, to be found after the restart.
        ASSERT_TRUE(app->click(t.dark()));
        ASSERT_TRUE(grabSettled(*app, darkShot));
        ASSERT_TRUE(app->quit());
    }
    auto again = start();
    ASSERT_TRUE(again->shown(t.updateNodes(), 20000));
    ASSERT_TRUE(again->click(t.xboardGeneralSettings()));
    ASSERT_TRUE(again->place(kTallWindow));
    ASSERT_TRUE(again->click(t.theme()));
    const QString restartedShot = screenshotPath(QStringLiteral("theme-restarted.png"));
    ASSERT_TRUE(grabSettled(*again, restartedShot));
    EXPECT_LT(meanLightness(restartedShot), 100);
}

} // namespace kolven::journeys
