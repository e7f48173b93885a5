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

} // namespace
} // namespace kolven::views::settings
