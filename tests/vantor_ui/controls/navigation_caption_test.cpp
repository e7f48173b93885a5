/*
 * Checks how NavigationCaption fits a set of captions into one room: they share a single scale,
 * shrink together down to kMinScale, and only then lose text to an ellipsis. Results are measured
 * with the same font metrics helper as the inputs, so the widths compare like with like.
 */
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
    // At or above this width shrinking alone is enough and no text may be lost; in narrower rooms
    // of the sweep a cut is allowed, but the result must still fit.
    const double smallest = widthOf(NavigationCaption::scaled(base, NavigationCaption::kMinScale), captions[1]);
    for (double f = 0.90; f <= 1.0; f += 0.0025) {
        SCOPED_TRACE(f);
        const double room = natural * f;
        const CaptionFit fit = NavigationCaption::fit(captions, base, room);
        EXPECT_GE(fit.scale, NavigationCaption::kMinScale);
        EXPECT_LT(fit.scale, 1.0);
        for (size_t i = 0; i < captions.size(); ++i) {
            EXPECT_LE(widthOf(fit.font, fit.shown[i]), room);
            if (room >= smallest) {
                EXPECT_EQ(fit.shown[i], captions[i]);
                EXPECT_FALSE(fit.cut[i]);
            }
        }
    }
    // A room exactly as wide as the longest caption still counts as fitting, so nothing shrinks.
    const CaptionFit whole = NavigationCaption::fit(captions, base, natural);
    EXPECT_EQ(whole.scale, 1.0);
    EXPECT_EQ(whole.shown, captions);
}

TEST(NavigationCaptionTest, TooWideAtTheSmallestSizeIsCutWithAnEllipsis)
{
    const QFont base = captionFont();
    const std::vector<QString> captions{QStringLiteral("Panel"), QStringLiteral("Acheter un forfait")};
    const double room = widthOf(base, captions[1]) * 0.7;
    const CaptionFit fit = NavigationCaption::fit(captions, base, room);
    EXPECT_EQ(fit.scale, NavigationCaption::kMinScale) << "every caption at the one smallest size";
    EXPECT_EQ(fit.shown[0], captions[0]);
    EXPECT_FALSE(fit.cut[0]);
    EXPECT_TRUE(fit.cut[1]);
    EXPECT_TRUE(fit.shown[1].endsWith(QChar(0x2026)));
    // Dropping the ellipsis must leave a true beginning of the caption; the trim allows for a cut
    // that falls just after a space.
    EXPECT_TRUE(captions[1].startsWith(fit.shown[1].chopped(1).trimmed()));
    EXPECT_LE(widthOf(fit.font, fit.shown[1]), room);
}

} // namespace
} // namespace vantor_ui
