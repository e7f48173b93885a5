/*
 * Checks text styles, the measurer that turns them into sizes, and the choice of fallback fonts. A
 * style is resolved from a theme, and the measurer lays text out in it at a fixed text scale and
 * caches the sizes. Widgets find their measurer and emoji font through scopes on an ancestor. A
 * widget without a measurer gets one at scale 1, which is reported once its window is shown, or
 * when there is no widget at all.
 */
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/font_fallback.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"
#include "warning_collector.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

TEST(AppTextStyleTest, ScaleRowsAndBases)
{
    const ThemeDataRef theme = ThemeData::create({.platform = TargetPlatform::iOS});
    struct Case {
        AppTextStyle style;
        double size, line;
        int regular, emphasized;
        bool display;
    };
    // The last column picks the font family: the display cut for the larger styles down to 20, the
    // text cut from 17 down. The headline has the same weight, 600, with and without emphasis.
    const Case cases[] = {
        {AppTextStyle::display, 40, 44, 400, 700, true},  {AppTextStyle::pageTitle, 24, 30, 600, 700, true},
        {AppTextStyle::title3, 20, 25, 400, 600, true},   {AppTextStyle::headline, 17, 22, 600, 600, false},
        {AppTextStyle::body, 17, 22, 400, 600, false},    {AppTextStyle::caption2, 11, 13, 400, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(appTextStyleName(c.style).toStdString());
        const TextStyle plain = textStyleOf(c.style, *theme);
        const TextStyle strong = textStyleOf(c.style, *theme, true);
        EXPECT_EQ(plain.fontSize, c.size);
        // The height is a multiple of the font size, not a length: for the display style 44 / 40 =
        // 1.1.
        EXPECT_DOUBLE_EQ(*plain.height, c.line / c.size);
        EXPECT_EQ(plain.fontWeight, c.regular);
        EXPECT_EQ(strong.fontWeight, c.emphasized);
        EXPECT_EQ(plain.letterSpacing, 0.0);
        EXPECT_EQ(plain.fontFamily,
                  c.display ? QStringLiteral("CupertinoSystemDisplay") : QStringLiteral("CupertinoSystemText"));
    }
    // The arguments are line height, then font size. The pair 25 and 20 is the title3 row above,
    // so the result must equal that style.
    EXPECT_EQ(customTextStyle(*theme, 25, 20), textStyleOf(AppTextStyle::title3, *theme));
    EXPECT_EQ(appTextStyleName(AppTextStyle::subheadline), QStringLiteral("AppTextStyle.subheadline"));
    EXPECT_EQ(toTabular(textStyleOf(AppTextStyle::body, *theme)).fontFeatures, QStringList{QStringLiteral("tnum")});
}

TEST(MeasureTest, CachesSizesAndClearsWhenFull)
{
    QWidget context;
    Theme::install(&context, ThemeData::create({.fontFamily = QStringLiteral("DejaVu Sans")}));
    Measure m(&context, 1.0);
    const TextStyle body = textStyleOf(AppTextStyle::body, &context);

    const QSizeF one = m.computeTextSize(QStringLiteral("Proxy"), body);
    EXPECT_GT(one.width(), 20.0);
    EXPECT_DOUBLE_EQ(one.height(), 22.0);
    // Three lines at 22 each. The next call limits the same text to one line, and the limit is
    // part of the cache key, so the two results don't overwrite each other.
    EXPECT_DOUBLE_EQ(m.computeTextSize(QStringLiteral("a\nb\nc"), body).height(), 66.0);
    EXPECT_DOUBLE_EQ(m.computeTextSize(QStringLiteral("a\nb\nc"), body, 1).height(), 22.0); // separate entry
    EXPECT_EQ(m.sizeCacheCount(), 3);

    // Starts from the three entries already held and adds a distinct text each time, so the cache
    // ends exactly at its limit without going over.
    for (int i = m.sizeCacheCount(); i < Measure::kSizeCacheLimit; ++i)
        (void)m.computeTextSize(QString::number(i), body);
    EXPECT_EQ(m.sizeCacheCount(), Measure::kSizeCacheLimit);
    (void)m.computeTextSize(QStringLiteral("Proxy"), body); // a hit changes nothing
    EXPECT_EQ(m.sizeCacheCount(), Measure::kSizeCacheLimit);
    (void)m.computeTextSize(QStringLiteral("one more"), body);
    // A miss on a full cache drops all entries before storing the new one, so only "one more" is
    // left. Sizes measured earlier are simply computed again when asked for.
    EXPECT_EQ(m.sizeCacheCount(), 1);
}

TEST(MeasureTest, RowHeightsFollowTheTextScale)
{
    QWidget context;
    struct Case {
        double scale, title, row, twoLine, header;
    };
    // The title is 22 times the scale. The one-line row is that plus 20 but at least 56: 30.8 + 20
    // = 50.8 gives 56, and 44 + 20 gives 64. The two-line row fits 42 times the scale plus 20, so
    // 1.4 gives 58.8 + 20 = 78.8.
    const Case cases[] = {
        {1.0, 22, 56, 62, 22},
        {1.4, 30.8, 56, 78.8, 30.8},
        {2.0, 44, 64, 104, 44},
    };
    for (const Case& c : cases) {
        Measure m(&context, c.scale);
        EXPECT_NEAR(m.listTitleHeight(), c.title, 1e-9);
        EXPECT_NEAR(m.listRowHeight(), c.row, 1e-9);
        EXPECT_NEAR(m.listTwoLineRowHeight(), c.twoLine, 1e-9);
        EXPECT_NEAR(m.cardHeaderHeight(), c.header, 1e-9);
    }
}

TEST(MeasureTest, ScopeNotifiesForANewMeasurerOnly)
{
    QWidget root;
    auto* reader = new QWidget(&root);
    int changes = 0;
    new ScopeWatcher(reader, [&](const QByteArray&) { ++changes; });
    auto m = std::make_shared<Measure>(&root, 1.0);
    MeasureScope::install(&root, m);
    // This read is what makes the widget a listener; the installs after it are the ones that could
    // notify it.
    EXPECT_EQ(MeasureScope::of(reader), m);
    MeasureScope::install(&root, m);
    EXPECT_EQ(changes, 0);
    // The scale is the same, but a new measurer is a new object and so counts as a change.
    MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
    EXPECT_EQ(changes, 1);
}

TEST(MeasureTest, AWidgetBeingBuiltIsMeasuredAtScaleOneQuietlyAndOneShownWithoutAMeasurerIsReported)
{
    // Created before the first lookup, so that the quiet phase is observed too.
    kolven::test_support::WarningCollector warnings;
    const QString missing = QStringLiteral("without a measure scope");
    QWidget loose;
    auto* child = new QWidget(&loose);
    EXPECT_EQ(MeasureScope::of(child)->textScale(), 1.0);
    EXPECT_EQ(MeasureScope::of(&loose)->textScale(), 1.0);
    EXPECT_TRUE(warnings.containing(missing).isEmpty());
    // Showing the window shows the child with it. From here a missing measurer is no longer put
    // down to a widget still being built, and the lookup warns while still returning scale 1.
    loose.show();
    EXPECT_EQ(MeasureScope::of(child)->textScale(), 1.0);
    EXPECT_EQ(warnings.containing(missing).size(), 1);
    (void)MeasureScope::of(nullptr);
    EXPECT_EQ(warnings.containing(missing).size(), 2);
}

TEST(FontFallbackTest, HanVariantFromTheLocales)
{
    auto locales = [](std::initializer_list<const char*> names) {
        QList<QLocale> out;
        for (const char* n : names)
            out << QLocale(QLatin1String(n));
        return out;
    };
    struct Case {
        QList<QLocale> locales;
        QString last;
    };
    // The first locale that uses Han characters decides, so "en" is skipped and "ja" wins over
    // "zh_CN" after it. An explicit script outranks the territory: zh_Hant_CN is traditional and
    // zh_Hans_HK simplified. With only "en" the simplified font is the default.
    const Case cases[] = {
        {locales({"en", "zh_TW"}), QStringLiteral("PingFang TC")},
        {locales({"en"}), QStringLiteral("PingFang SC")},
        {locales({"ja", "zh_CN"}), QStringLiteral("Hiragino Sans")},
        {locales({"ko_KR"}), QStringLiteral("Apple SD Gothic Neo")},
        {locales({"zh_Hant_CN"}), QStringLiteral("PingFang TC")},
        {locales({"zh_Hans_HK"}), QStringLiteral("PingFang SC")},
        {locales({"zh_HK"}), QStringLiteral("PingFang TC")},
    };
    for (const Case& c : cases) {
        const QStringList list = appFontFamilyFallback(std::nullopt, c.locales, TargetPlatform::macOS);
        EXPECT_EQ(list, QStringList{c.last}) << c.locales.first().name().toStdString();
    }
    // With a family of its own the text also needs the system font as a fallback, placed before
    // the Han font; without one, the list holds the Han font alone.
    EXPECT_EQ(appFontFamilyFallback(QStringLiteral("Inter"), locales({"en"}), TargetPlatform::macOS),
              (QStringList{QStringLiteral(".AppleSystemUIFont"), QStringLiteral("PingFang SC")}));
    const QStringList linuxList = appFontFamilyFallback(std::nullopt, locales({"ja"}), TargetPlatform::gnuLinux);
    EXPECT_EQ(linuxList.first(), QStringLiteral("Ubuntu"));
    EXPECT_EQ(linuxList.at(5), QStringLiteral("Noto Sans CJK JP"));
}

TEST(FontFallbackTest, EmojiScopeAndPattern)
{
    QWidget root;
    auto* child = new QWidget(&root);
    EXPECT_FALSE(EmojiFont::of(child));
    EmojiFont::install(&root, {EmojiFont::defaultFamily(), EmojiFont::defaultPattern()});
    // Installed on the root but read from the child, so the lookup has to climb. The assertion
    // stops the test before the dereference below if it fails.
    ASSERT_TRUE(EmojiFont::of(child));
    const auto& re = *EmojiFont::of(child)->pattern;
    const QRegularExpressionMatch m = re.match(QString::fromUtf8("Tokyo \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 node"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.capturedStart(), 6);
    // Positions and lengths count UTF-16 units: each indicator is a surrogate pair, so 2 × 2 = 4,
    // and the six units of "Tokyo " come first.
    EXPECT_EQ(m.capturedLength(), 4); // one flag: two regional indicators
    EXPECT_FALSE(re.match(QStringLiteral("plain text 42")).hasMatch());
}

} // namespace
} // namespace vantor_ui
