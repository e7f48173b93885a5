#include "vantor_ui/glyphs/expand_icon.h"

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/surfaces/fake_time.h"
#include "vantor_ui/theme/theme.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

QImage grabExpandIcon(ExpandIcon& icon)
{
    QImage image(icon.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    icon.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Alpha of the top and bottom halves: the triangle's wide edge is where the mass is.
std::pair<long, long> expandIconHalves(const QImage& image)
{
    long top = 0, bottom = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            (y < image.height() / 2 ? top : bottom) += qAlpha(image.pixel(x, y));
    return {top, bottom};
}

TEST(ExpandIconTest, TurnsFollowTheLegacyCurveUpToHalfATurn)
{
    const struct {
        double value, turns;
    } cases[] = {{0.0, 0.0}, {1.0, 0.5}, {-1.0, 0.0}, {2.0, 0.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ExpandIcon::turnsAt(c.value), c.turns) << c.value;
    // Fast out, slow in: past a quarter turn well before the middle of the run.
    EXPECT_GT(ExpandIcon::turnsAt(0.4), 0.25);
}

TEST(ExpandIconTest, CreatedExpandedStandsTurnedWithoutAnimating)
{
    testing::FakeTime time;
    QWidget root;
    Theme::install(&root, ThemeData::create());
    auto* collapsed = new ExpandIcon(false, &root);
    auto* expanded = new ExpandIcon(true, &root);
    EXPECT_EQ(expanded->sizeHint(), QSize(24, 24));
    EXPECT_EQ(expanded->turns(), 0.5);
    EXPECT_FALSE(expanded->controller()->isAnimating());
    collapsed->resize(24, 24);
    expanded->resize(24, 24);
    const QImage down = grabExpandIcon(*collapsed);
    const QImage up = grabExpandIcon(*expanded);
    const auto [downTop, downBottom] = expandIconHalves(down);
    const auto [upTop, upBottom] = expandIconHalves(up);
    EXPECT_GT(downTop, downBottom); // pointing down: the wide edge on top
    EXPECT_GT(upBottom, upTop);
    // Half a turn of a left-right symmetric mark: the collapsed picture upside down, up to
    // anti-aliasing steps.
    const QImage flipped = down.mirrored(false, true);
    int worst = 0;
    for (int y = 0; y < up.height(); ++y)
        for (int x = 0; x < up.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(up.pixel(x, y)) - qAlpha(flipped.pixel(x, y))));
    EXPECT_LE(worst, 40);
}

TEST(ExpandIconTest, ChangesRunForwardAndBackOver200Ms)
{
    testing::FakeTime time;
    QWidget root;
    Theme::install(&root, ThemeData::create());
    auto* icon = new ExpandIcon(false, &root);
    icon->setExpanded(true);
    time.frame();
    time.advance(100);
    EXPECT_GT(icon->turns(), 0.25);
    EXPECT_LT(icon->turns(), 0.5);
    time.advance(110);
    EXPECT_EQ(icon->turns(), 0.5);

    icon->setExpanded(false);
    time.frame();
    time.advance(100);
    EXPECT_GT(icon->turns(), 0.0);
    EXPECT_LT(icon->turns(), 0.5);
    time.advance(110);
    EXPECT_EQ(icon->turns(), 0.0);
    icon->setExpanded(false); // no change, no run
    EXPECT_FALSE(icon->controller()->isAnimating());
}

} // namespace
} // namespace vantor_ui
