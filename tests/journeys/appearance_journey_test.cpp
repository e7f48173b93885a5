// The theme page and the language row as a user meets them from the account page: each choice
// changes the open page at once, and a restart keeps it.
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

// How many sampled pixels of a window picture are of a vivid pink (the custom colour below).
int pinkPixels(const QString& path)
{
    const QImage image(path);
    int n = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const QColor c = QColor(image.pixel(x, y)).toHsv();
            const int hue = c.hsvHue();
            if (c.hsvSaturation() > 90 && c.value() > 90 && (hue >= 315 || (hue >= 0 && hue <= 5)))
                ++n;
        }
    return n;
}

// Whether the percent texts shown name this one (the text scale sample's figure).
bool showsText(AppRun& app, const QString& text)
{
    return app.texts().contains(text);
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

TEST_F(Journey, ACustomColourTypedAsHexBecomesThePrimaryColourAndARestartKeepsIt)
{
    const auto t = texts();
    const QString pink = QStringLiteral("#E91E63");
    {
        auto app = start();
        ASSERT_TRUE(signInToHome(*app));
        ASSERT_TRUE(app->click(t.xboardGeneralSettings()));
        ASSERT_TRUE(app->place(kTallWindow));
        ASSERT_TRUE(app->click(t.theme()));
        ASSERT_TRUE(app->shown(t.themeMode()));
        const QString before = screenshotPath(QStringLiteral("color-before.png"));
        ASSERT_TRUE(grabSettled(*app, before));

        // The sheet opens on the current colour: the user clears its digits and types their own.
        ASSERT_TRUE(app->click(t.add()));
        ASSERT_TRUE(app->shown(t.customColor()));
        ASSERT_TRUE(app->click(t.hex()));
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(app->key(QStringLiteral("Backspace")));
        ASSERT_TRUE(app->type(QStringLiteral("e91e63")));
        ASSERT_TRUE(app->click(t.confirm()));
        ASSERT_TRUE(app->gone(t.customColor()));

        // The new swatch is there and the open page has taken its colour.
        ASSERT_TRUE(app->shown(pink));
        const QString after = screenshotPath(QStringLiteral("color-after.png"));
        ASSERT_TRUE(grabSettled(*app, after));
        EXPECT_LT(pinkPixels(before) * 4 + 50, pinkPixels(after));
        ASSERT_TRUE(app->quit());
    }
    auto again = start();
    ASSERT_TRUE(again->shown(t.updateNodes(), 20000));
    ASSERT_TRUE(again->click(t.xboardGeneralSettings()));
    ASSERT_TRUE(again->place(kTallWindow));
    ASSERT_TRUE(again->click(t.theme()));
    ASSERT_TRUE(again->shown(pink));
    const QString restarted = screenshotPath(QStringLiteral("color-restarted.png"));
    ASSERT_TRUE(grabSettled(*again, restarted));
    EXPECT_GT(pinkPixels(restarted), 50);
}

TEST_F(Journey, TheTextScaleResizesTheOpenPageAndARestartKeepsIt)
{
    const auto t = texts();
    {
        auto app = start();
        ASSERT_TRUE(signInToHome(*app));
        ASSERT_TRUE(app->click(t.xboardGeneralSettings()));
        ASSERT_TRUE(app->place(kTallWindow));
        ASSERT_TRUE(app->click(t.theme()));
        ASSERT_TRUE(app->shown(t.textScale()));
        ASSERT_TRUE(showsText(*app, QStringLiteral("100%")));
        const QString before = screenshotPath(QStringLiteral("scale-before.png"));
        ASSERT_TRUE(grabSettled(*app, before));

        // A custom scale, then a press in the middle of the slider's track: 80 % .. 140 %.
        ASSERT_TRUE(app->click(t.custom()));
        ASSERT_TRUE(app->click(t.textScale()));
        ASSERT_TRUE(app->shown(QStringLiteral("110%")));
        const QString after = screenshotPath(QStringLiteral("scale-after.png"));
        ASSERT_TRUE(grabSettled(*app, after));
        // The page's texts grew: the picture is no longer the one before.
        EXPECT_NE(QImage(before), QImage(after));
        ASSERT_TRUE(app->quit());
    }
    auto again = start();
    ASSERT_TRUE(again->shown(t.updateNodes(), 20000));
    ASSERT_TRUE(again->click(t.xboardGeneralSettings()));
    ASSERT_TRUE(again->place(kTallWindow));
    ASSERT_TRUE(again->click(t.theme()));
    ASSERT_TRUE(again->shown(QStringLiteral("110%")));
}

TEST_F(Journey, TheLanguageRowRelabelsTheOpenPageInJapaneseThenRussianAndARestartKeepsIt)
{
    // The facade answers in the language loaded last: each language's texts are taken at once.
    const auto en = texts();
    const QString enDefault = en.defaultText(), enTheme = en.theme(), enJapanese = en.ja();
    const QString enAccount = en.xboardGeneralSettings(), enUpdate = en.updateNodes();
    const auto ja = texts(QStringLiteral("ja"));
    const QString jaJapanese = ja.ja(), jaTheme = ja.theme(), jaRussian = ja.ru();
    const auto ru = texts(QStringLiteral("ru"));
    const QString ruRussian = ru.ru(), ruTheme = ru.theme(), ruUpdate = ru.updateNodes();
    const QString ruAccount = ru.xboardGeneralSettings();
    texts(); // the sign-in helpers read English
    ASSERT_NE(enTheme, jaTheme);
    ASSERT_NE(jaTheme, ruTheme);
    {
        auto app = start();
        ASSERT_TRUE(signInToHome(*app));
        ASSERT_TRUE(app->click(enAccount));
        ASSERT_TRUE(app->shown(enTheme));

        // The language row's button names the language chosen (none yet: "Default") and opens
        // the list of them.
        ASSERT_TRUE(app->click(enDefault));
        ASSERT_TRUE(app->click(enJapanese));
        ASSERT_TRUE(app->shown(jaTheme));
        ASSERT_TRUE(app->shown(jaJapanese));
        ASSERT_TRUE(app->gone(enTheme));

        ASSERT_TRUE(app->click(jaJapanese));
        ASSERT_TRUE(app->click(jaRussian));
        ASSERT_TRUE(app->shown(ruTheme));
        ASSERT_TRUE(app->gone(jaTheme));
        ASSERT_TRUE(app->quit());
    }
    auto again = start();
    ASSERT_TRUE(again->shown(ruUpdate, 20000));
    ASSERT_TRUE(again->gone(enUpdate));
    ASSERT_TRUE(again->click(ruAccount));
    ASSERT_TRUE(again->shown(ruRussian));
    ASSERT_TRUE(again->shown(ruTheme));
}

} // namespace kolven::journeys
