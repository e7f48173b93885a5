#include "vantor_ui/controls/navigation_caption.h"

#include "vantor_ui/theme/theme_data.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

QFont captionFont()
{
    TextStyle style;
    style.fontSize = 10;
    style.fontWeight = 500;
    return style.toFont(1.0);
}

double widthOf(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

TEST(NavigationCaptionTest, AShrunkCaptionIsMeasuredAgainAndFitsItsRoom)
{
    // Sweep the rooms where shrinking must do: text width does not shrink in proportion to the
    // size, so a scale taken from the ratio alone can leave the caption a fraction too wide.
    const QFont base = captionFont();
    const std::vector<QString> captions{QStringLiteral("Dashboard"), QStringLiteral("General settings")};
    const double natural = widthOf(base, captions[1]);
    for (double f = 0.90; f <= 1.0; f += 0.0025) {
        SCOPED_TRACE(f);
        const double room = natural * f;
        const CaptionFit fit = NavigationCaption::fit(captions, base, room);
        if (fit.lineCount != 1)
            continue; // too wide even at the smallest size: wrapped (below)
        EXPECT_GE(fit.scale, NavigationCaption::kMinScale);
        EXPECT_LT(fit.scale, 1.0);
        for (size_t i = 0; i < captions.size(); ++i) {
            EXPECT_EQ(fit.lines[i], QStringList{captions[i]});
            EXPECT_LE(widthOf(fit.font, captions[i]), room);
        }
    }
    const CaptionFit whole = NavigationCaption::fit(captions, base, natural);
    EXPECT_EQ(whole.scale, 1.0);
    EXPECT_EQ(whole.lineCount, 1);
}

TEST(NavigationCaptionTest, TooWideAtTheSmallestSizeWrapsAtAWordBreakAndCutsOnlyALongWord)
{
    const QFont base = captionFont();
    const std::vector<QString> captions{QStringLiteral("Panel"), QStringLiteral("Tableau de bord"),
                                        QStringLiteral("Acheter un forfait"), QStringLiteral("Überlange")};
    const double room = widthOf(base, captions[2]) * 0.7;
    const CaptionFit fit = NavigationCaption::fit(captions, base, room);
    EXPECT_EQ(fit.lineCount, 2);
    EXPECT_EQ(fit.lines[0], QStringList{QStringLiteral("Panel")}) << "a caption that fits keeps one line";
    // The break that makes the wider line narrowest.
    EXPECT_EQ(fit.lines[1], (QStringList{QStringLiteral("Tableau"), QStringLiteral("de bord")}));
    EXPECT_EQ(fit.lines[2].join(QLatin1Char(' ')), captions[2]);
    EXPECT_EQ(fit.lines[3], QStringList{captions[3]});
    EXPECT_EQ(fit.scale, 1.0) << "two lines at the full size";
    EXPECT_FALSE(fit.cut[1]);
    EXPECT_FALSE(fit.cut[2]);
    for (const QStringList& lines : fit.lines)
        for (const QString& line : lines)
            EXPECT_LE(widthOf(fit.font, line), room) << line.toStdString();

    // One word that is too wide even alone is elided within the room.
    const CaptionFit narrow = NavigationCaption::fit({QStringLiteral("Überlange")}, base, widthOf(base, QStringLiteral("Über")));
    ASSERT_EQ(narrow.lines[0].size(), 1);
    EXPECT_TRUE(narrow.cut[0]);
    EXPECT_TRUE(narrow.lines[0][0].endsWith(QChar(0x2026)));
    EXPECT_EQ(narrow.scale, NavigationCaption::kMinScale);
}

} // namespace
} // namespace vantor_ui
