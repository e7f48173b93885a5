#include "views/settings/appearance_mini_screen.h"

#include "vantor_ui/theme/theme_data.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kolven::views::settings {
namespace {

QImage miniScreenPicture(int page, std::optional<int> previousPage = std::nullopt, double progress = 1.0)
{
    QImage image(96, 192, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    MiniScreenSpec spec;
    spec.scheme = *vantor_ui::ThemeData::defaultScheme(vantor_ui::Brightness::light);
    spec.floating = false; // the bar's cells mark the index itself; a docked bar keeps them apart
    spec.page = page;
    spec.previousPage = previousPage;
    spec.progress = progress;
    QPainter p(&image);
    paintMiniScreen(p, QRectF(0, 0, 96, 192), spec);
    return image;
}

// The page area only: the bar below marks the destination index, not the sketch.
QImage pageArea(const QImage& picture)
{
    return picture.copy(0, 0, picture.width(), picture.height() * 3 / 4);
}

TEST(MiniScreen, ADestinationIndexShowsThePageAtThatIndexModuloFour)
{
    const struct {
        int page;
        int shown;
    } cases[] = {{5, 1}, {4, 0}, {7, 3}, {6, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(pageArea(miniScreenPicture(c.page)), pageArea(miniScreenPicture(c.shown))) << c.page;
        EXPECT_NE(pageArea(miniScreenPicture(c.page)), pageArea(miniScreenPicture((c.shown + 1) % 4))) << c.page;
    }
    // At the start of a move away from page 5, the page leaving is the proxies sketch too.
    EXPECT_EQ(pageArea(miniScreenPicture(0, 5, 0.0)), pageArea(miniScreenPicture(0, 1, 0.0)));
}

// A choice row's thumbnail is the strip around the bar of a 96 x 128 screen, 30 high and as
// wide as that strip scaled (43.64), so it sits in its row clear of the separators. Its bottom
// is the docked bar, its top the lower part of the page.
TEST(MiniScreen, AThumbnailIsTheStripAroundTheBarThirtyHigh)
{
    MiniScreenSpec spec;
    spec.scheme = *vantor_ui::ThemeData::defaultScheme(vantor_ui::Brightness::light);
    spec.floating = false;
    MiniScreenThumb thumb(spec);
    EXPECT_EQ(thumb.sizeHint(), QSize(44, 30));
    EXPECT_EQ(thumb.size(), QSize(44, 30));

    // The screen painted whole at the thumbnail's scale, for comparison.
    const double k = 30.0 / 66.0;
    QImage whole(44, 59, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter p(&whole);
        p.scale(k, k);
        paintMiniScreen(p, QRectF(0, 0, 96, 128), spec);
    }
    const QImage shown = thumb.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Away from the rounded corners and the outline, the thumbnail is the screen's lower strip.
    for (const QPoint at : {QPoint(22, 26), QPoint(22, 15), QPoint(10, 8)})
        EXPECT_EQ(shown.pixelColor(at).name(), whole.pixelColor(at + QPoint(0, 28)).name()) << at.x() << "," << at.y();
}

} // namespace
} // namespace kolven::views::settings
