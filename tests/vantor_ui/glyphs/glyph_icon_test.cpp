/*
 * Checks how a glyph icon settles its fill, size and colour, how it mirrors, and how the animated
 * variant moves when selected. The first test calls the resolving function directly with a table
 * of inputs. The others build widgets under a themed root, and the mirroring test compares
 * rendered images through grab and alike. The animation test steps a fake clock, so its values at
 * given milliseconds are repeatable.
 */
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"

#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/fake_time.h"
#include "vantor_ui/theme/theme.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

TEST(GlyphIconTest, OwnValuesThenTheIconThemeThenDefaults)
{
    const Color fallback = Color::fromArgb32(0xFF111111);
    const Color red = Color::fromArgb32(0xFFFF0000);
    const Color blue = Color::fromArgb32(0xCC0000FF); // alpha 0.8
    // The theme's values are positional: colour, opacity, size, fill. Expected looks are colour,
    // size, fill. The last row shows that the theme's opacity also scales a colour set on the icon
    // itself.
    const struct {
        std::optional<double> fill, size;
        std::optional<Color> color;
        IconThemeData theme;
        GlyphIconLook expected;
    } cases[] = {
        {{}, {}, {}, {}, {fallback, 24, 0}},
        {{}, {}, {}, {blue, {}, 18, 1}, {blue, 18, 1}},
        {0.3, 32, red, {blue, {}, 18, 1}, {red, 32, 0.3}},
        {{}, {}, blue, {{}, 0.5, {}, {}}, {blue.withAlpha(blue.a * 0.5), 24, 0}}, // 0.8 x 0.5
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveGlyphIcon(c.fill, c.size, c.color, c.theme, fallback), c.expected);
    // The opacity product is checked as a number too, so an error shared by the expected value's
    // withAlpha call would still show: 0.8 x 0.5 = 0.4.
    EXPECT_NEAR(resolveGlyphIcon({}, {}, blue, {{}, 0.5, {}, {}}, fallback).color.a, 0.4, 1e-12);
}

// Equal up to anti-aliasing steps.
bool alike(const QImage& a, const QImage& b)
{
    // Only alpha is compared, so two images of the same shape in different colours count as alike.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 40)
                return false;
    return a.size() == b.size();
}

QImage grab(GlyphIcon& icon)
{
    QImage image(icon.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background, so pixels the glyph does not
    // touch keep alpha 0.
    icon.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

TEST(GlyphIconTest, SizesFromTheThemeAndMirrorsOnlyRightToLeft)
{
    QWidget root;
    Theme::install(&root, ThemeData::create());
    auto* plain = new GlyphIcon(Glyphs::chevronRight(), &root);
    EXPECT_EQ(plain->sizeHint(), QSize(24, 24));
    plain->resize(plain->sizeHint());
    plain->setColor(Color::fromArgb32(0xFF000000));
    const QImage ltr = grab(*plain);
    plain->setLayoutDirection(Qt::RightToLeft);
    // Both checks are needed: the first proves that the picture changed at all, the second that
    // the change is a left-right flip.
    EXPECT_FALSE(alike(grab(*plain), ltr));
    EXPECT_TRUE(alike(grab(*plain), ltr.mirrored(true, false)));

    auto* down = new GlyphIcon(Glyphs::chevronDown(), &root);
    down->resize(24, 24);
    down->setColor(Color::fromArgb32(0xFF000000));
    const QImage before = grab(*down);
    down->setLayoutDirection(Qt::RightToLeft);
    // This glyph does not mirror, so the images must be identical, without the anti-aliasing
    // allowance.
    EXPECT_EQ(grab(*down), before);

    // The nearer icon theme sets only a size, which replaces the default of 24 for icons below it.
    QWidget themed(&root);
    IconTheme::install(&themed, IconThemeData{.size = 18});
    auto* small = new GlyphIcon(Glyphs::check(), &themed);
    EXPECT_EQ(small->sizeHint(), QSize(18, 18));
}

TEST(AnimatedGlyphTest, SelectingEasesTheFillAndPops)
{
    // Declared before the widgets so that it is destroyed after them.
    testing::FakeTime time;
    QWidget root;
    Theme::install(&root, ThemeData::create());
    auto* icon = new AnimatedGlyph(Glyphs::eye(), false, &root);
    EXPECT_EQ(icon->fillValue(), 0.0);
    EXPECT_EQ(icon->scale(), 1.0);

    icon->setSelected(true);
    time.frame();
    time.advance(175);
    // The scale peaks halfway through and is back at exactly 1 by 175 + 180 = 355 ms, when the
    // fill has also arrived.
    EXPECT_NEAR(icon->scale(), 1.1, 0.005);
    EXPECT_NEAR(icon->fillValue(), 0.5, 0.03); // ease-in-out-cubic passes one half at the middle
    time.advance(180);
    EXPECT_EQ(icon->scale(), 1.0);
    EXPECT_EQ(icon->fillValue(), 1.0);

    icon->setSelected(false);
    time.frame();
    time.advance(100);
    EXPECT_EQ(icon->scale(), 1.0); // no pop on the way back
    EXPECT_GT(icon->fillValue(), 0.0);
    EXPECT_LT(icon->fillValue(), 1.0);
    // Selected again midway: the fill turns round from where it is and the pop starts.
    const double midway = icon->fillValue();
    icon->setSelected(true);
    time.frame();
    time.advance(20);
    EXPECT_GT(icon->fillValue(), midway);
    EXPECT_GT(icon->scale(), 1.0);
    // Together with the 20 ms above this is longer than a complete run, so the fill must have
    // settled.
    time.advance(400);
    EXPECT_EQ(icon->fillValue(), 1.0);

    // An icon created selected starts in its end state, with no run and no pop.
    auto* selected = new AnimatedGlyph(Glyphs::eye(), true, &root);
    EXPECT_EQ(selected->fillValue(), 1.0);
    EXPECT_EQ(selected->scale(), 1.0);
}

} // namespace
} // namespace vantor_ui
