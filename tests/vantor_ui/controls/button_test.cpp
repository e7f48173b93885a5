/*
 * Checks how button looks are worked out, from plain style values up to built widgets. The style
 * tests feed ButtonStyle levels and a set of states to resolveButtonStyle and read the colours,
 * constraints, padding and tap target that come out. The theme tests install or merge data on a
 * parent widget and read what a widget below it sees, while the widget tests compare resolved()
 * with the colour scheme of a ControlsWindow. Where a click, a restyle or the hover mark needs
 * time, a FakeTime is created before the window and advanced by hand.
 */
#include "controls_window.h"
#include "vantor_ui/surfaces/fake_time.h"

#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/content_style.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;
using testing::FakeTime;

const Color kRed = Color::fromArgb32(0xFFFF0000);
const Color kBlue = Color::fromArgb32(0xFF0000FF);
// Enabled is simply the empty set of states; a disabled button carries the disabled flag.
const InteractionStates kEnabled{};
const InteractionStates kDisabled{WidgetState::disabled};

TEST(ButtonStyleTest, FromMapsPlainColoursByEnabledState)
{
    const ButtonStyle fg = ButtonStyle::from({.foregroundColor = kRed});
    EXPECT_EQ(fg.foregroundColor(kEnabled), kRed);
    EXPECT_EQ(fg.foregroundColor(kDisabled), std::nullopt); // the disabled entry answers nothing
    // A colour that is not passed leaves the whole property unset. That differs from a property
    // that is set but answers nothing for one state, as foregroundColor does just above.
    EXPECT_FALSE(fg.backgroundColor);

    const ButtonStyle bg = ButtonStyle::from({.disabledBackgroundColor = kBlue});
    EXPECT_EQ(bg.backgroundColor(kDisabled), kBlue);
    // Hovered without disabled counts as enabled, and no enabled colour was given, so the answer
    // is left to the next level of the cascade.
    EXPECT_EQ(bg.backgroundColor(InteractionStates{WidgetState::hovered}), std::nullopt);

    const ButtonStyle none = ButtonStyle::from({});
    EXPECT_FALSE(none.foregroundColor || none.backgroundColor || none.overlayColor || none.side);
    EXPECT_FALSE(none.padding || none.shape || none.minimumSize || none.maximumSize || none.pressLook);
}

TEST(ButtonStyleTest, CascadeFallsThroughLevelsThatAnswerNothing)
{
    ButtonStyle defaults;
    // The entry without a state is the fallback: disabled gives blue, everything else gives red.
    defaults.foregroundColor = stateMap<Color>({{WidgetState::disabled, kBlue}, {std::nullopt, kRed}});
    defaults.backgroundColor = allStates(kBlue);
    const ButtonStyle own = ButtonStyle::from({.foregroundColor = Color::fromArgb32(0xFF00FF00)});
    // Enabled: the own colour; disabled: own answers none, the defaults' disabled colour shows.
    EXPECT_EQ(resolveButtonStyle(own, std::nullopt, defaults, kEnabled).foreground, Color::fromArgb32(0xFF00FF00));
    EXPECT_EQ(resolveButtonStyle(own, std::nullopt, defaults, kDisabled).foreground, kBlue);

    // An overlay with zero alpha neither tints the fill nor turns the hover tint off.
    ButtonStyle clearOverlay;
    clearOverlay.overlayColor = allStates(Color{});
    const auto r = resolveButtonStyle(clearOverlay, std::nullopt, defaults, kEnabled);
    EXPECT_EQ(r.fill, kBlue);
    EXPECT_FALSE(r.stylesHover);
    ButtonStyle hoverOverlay;
    hoverOverlay.overlayColor = stateMap<Color>({{WidgetState::hovered, kRed.withAlpha(0.5)}, {std::nullopt, std::nullopt}});
    // The button is resolved as enabled and not hovered, yet stylesHover is true: it tells whether
    // the overlay has a colour for hover, not whether the pointer is there now.
    EXPECT_TRUE(resolveButtonStyle(hoverOverlay, std::nullopt, defaults, kEnabled).stylesHover);
    const auto hovered = resolveButtonStyle(hoverOverlay, std::nullopt, defaults, {WidgetState::hovered});
    // Red at alpha 0.5 over blue: r = 0.5 * 1 + 0.5 * 0 and b = 0.5 * 0 + 0.5 * 1, both 0.5.
    EXPECT_NEAR(hovered.fill.r, 0.5, 1e-9); // half red over opaque blue
    EXPECT_NEAR(hovered.fill.b, 0.5, 1e-9);
}

TEST(ButtonStyleTest, DensityTapTargetAndFixedSize)
{
    ButtonStyle d;
    d.minimumSize = QSizeF(64, 40);
    d.padding = QMarginsF(24, 4, 24, 4);
    d.visualDensity = VisualDensity::compact();
    d.tapTargetSize = TapTargetSize::shrinkWrap;
    auto r = resolveButtonStyle(std::nullopt, std::nullopt, d, kEnabled);
    // Compact density takes 8 off each minimum: 64 becomes 56 and 40 becomes 32.
    EXPECT_EQ(r.constraints.minWidth, 56);
    EXPECT_EQ(r.constraints.minHeight, 32);
    // Vertical padding loses 8 but never goes below 0; horizontal padding is kept.
    EXPECT_EQ(r.padding, QMarginsF(24, 0, 24, 0));
    // With shrinkWrap no extra tap area is asked for; the padded setting further down asks for 48
    // by 48.
    EXPECT_EQ(r.tapTarget, QSizeF(0, 0));

    d.visualDensity = VisualDensity::standard();
    d.tapTargetSize = TapTargetSize::padded;
    d.minimumSize = QSizeF(40, 40);
    // An infinite side of fixedSize means that side is not fixed. The width is pinned to 44 at
    // both ends, while the height keeps its minimum of 40 and stays unbounded above.
    d.fixedSize = QSizeF(44, std::numeric_limits<double>::infinity());
    r = resolveButtonStyle(std::nullopt, std::nullopt, d, kEnabled);
    EXPECT_EQ(r.tapTarget, QSizeF(48, 48));
    EXPECT_EQ(r.constraints.minWidth, 44);
    EXPECT_EQ(r.constraints.maxWidth, 44);
    EXPECT_EQ(r.constraints.minHeight, 40);
    EXPECT_TRUE(std::isinf(r.constraints.maxHeight));
}

// The first value is 24 less 12 times the 1/14 by which the scale exceeds 1, about 23.14. At a
// scale of 3 the padding has shrunk to small side values, and the icon gap halves from 8 to 4 by
// scale 2 and then stays there.
TEST(ButtonStyleTest, ScaledPaddingAndIconGap)
{
    // At text scale 1 the subheadline (15) over 14 already shrinks the filled padding a little.
    EXPECT_NEAR(filledPaddingOf(false, 15.0 / 14.0).left(), 24 - 12.0 / 14.0, 1e-9);
    const QMarginsF atThree = filledPaddingOf(true, 3.0);
    EXPECT_EQ(atThree.left(), 4);
    EXPECT_EQ(atThree.right(), 6);
    EXPECT_EQ(textButtonPaddingOf(true, 1.0), QMarginsF(12, 8, 16, 8));
    EXPECT_EQ(LabelButton::iconGap(1.0), 8);
    EXPECT_EQ(LabelButton::iconGap(2.0), 4);
    EXPECT_EQ(LabelButton::iconGap(3.0), 4);
}

TEST(ButtonThemeTest, MergeFillsGapsAndCopyWithKeepsOutlined)
{
    ControlsWindow w;
    ButtonThemeData outer;
    outer.filled = ButtonStyle::from({.foregroundColor = kRed, .iconSize = 30});
    outer.outlined = ButtonStyle::from({.foregroundColor = kBlue});
    ButtonTheme::install(&w.root, outer);
    auto* inner = new QWidget(&w.root);
    ButtonThemeData mine;
    mine.filled = ButtonStyle::from({.foregroundColor = kBlue});
    // Merging works property by property: the inner blue wins over the outer red, the icon size of
    // 30 comes through because the inner style leaves it unset, and the outlined style is taken
    // from the outer theme.
    ButtonTheme::merge(inner, mine);
    const ButtonThemeData seen = ButtonTheme::of(inner);
    EXPECT_EQ(seen.filled->foregroundColor(kEnabled), kBlue);
    EXPECT_EQ(seen.filled->iconSize, 30.0);
    EXPECT_TRUE(seen.outlined.has_value());

    auto* empty = new QWidget(&w.root);
    // Merging empty data must hide nothing of the theme above.
    ButtonTheme::merge(empty, ButtonThemeData{});
    EXPECT_EQ(ButtonTheme::of(empty).filled->iconSize, 30.0);

    // Unlike merge, copyWith puts a passed style in whole: the empty filled style loses the icon
    // size of 30.
    const ButtonThemeData copied = outer.copyWith(ButtonStyle{}, ButtonStyle{}, ButtonStyle{});
    EXPECT_TRUE(copied.outlined.has_value());
    EXPECT_FALSE(copied.filled->iconSize.has_value());
}

TEST(ButtonWidgetTest, DisabledFilledButtonAndPresses)
{
    FakeTime time;
    ControlsWindow w;
    const ColorScheme s = Theme::of(&w.root)->colorScheme();
    // Without an onPressed callback the button is disabled, so it resolves to the faded onSurface
    // colours.
    auto* disabled = new FilledButton({.label = QStringLiteral("Save")}, &w.root);
    EXPECT_EQ(disabled->resolved().fill, s.onSurface.withAlpha(0.12));
    EXPECT_EQ(disabled->resolved().foreground, s.onSurface.withAlpha(0.38));

    int presses = 0;
    auto* b = new FilledButton({.label = QStringLiteral("Save"), .icon = &Glyphs::check(), .onPressed = [&] { ++presses; }}, &w.root);
    EXPECT_EQ(b->resolved().fill, s.primary);
    EXPECT_EQ(b->resolved().foreground, s.onPrimary);
    EXPECT_TRUE(b->resolved().ringStandsOff);
    // The desktop theme is compact: 64 × 40 becomes 56 × 32.
    EXPECT_EQ(b->resolved().constraints.minHeight, 32);
    EXPECT_GE(b->sizeHint().height(), 32);
    EXPECT_GE(b->sizeHint().width(), 56);
    b->click();
    time.advance(50);
    EXPECT_EQ(presses, 1);

    auto* icon = new IconButton({.glyph = &Glyphs::search(), .onPressed = [] {}, .isSelected = true}, &w.root);
    // A selected plain icon button shows primary in its glyph; a filled one puts primary behind
    // the glyph and draws it in onPrimary.
    EXPECT_EQ(icon->resolved().foreground, s.primary);
    EXPECT_EQ(icon->resolved().constraints.minWidth, 40);
    auto* filledIcon = new IconButton({.glyph = &Glyphs::search(), .onPressed = [] {}, .filled = true}, &w.root);
    EXPECT_EQ(filledIcon->resolved().fill, s.primary);
    EXPECT_EQ(filledIcon->resolved().foreground, s.onPrimary);
}

// A row tints the icons it holds, and restyles them once it stands in the window, after the
// button inside was shown: the button must hear that restyle, and so must the glyph it draws.
TEST(ButtonWidgetTest, AnIconButtonFollowsTheIconColourOfTheRowAroundIt)
{
    FakeTime time;
    ControlsWindow w(Brightness::dark);
    // The row has no parent yet, so the button is built outside the window and its theme.
    // setParent later brings both in and hands their ownership to the window's root.
    auto* row = new QWidget;
    IconTheme::install(row, {.color = kRed});
    auto* button = new IconButton({.glyph = &Glyphs::eye(), .onPressed = [] {}}, row);
    row->setParent(&w.root);
    w.root.show();
    EXPECT_EQ(button->resolved().foreground, kRed);

    IconTheme::install(row, {.color = kBlue});
    time.advance(500);
    EXPECT_EQ(button->resolved().foreground, kBlue);
    // The glyph widget keeps a look of its own, so the button's resolved colour alone would not
    // prove that the drawn icon changed.
    EXPECT_EQ(button->glyphIcon()->look().color, kBlue);
}

TEST(TonalButtonTest, ThemeMakesBarSizedButtonsAndTheMarkSlides)
{
    FakeTime time;
    ControlsWindow w;
    TonalButtonTheme::install(&w.root, TonalButtonSize::bar);
    auto* b = new IconButton({.glyph = &Glyphs::search(), .onPressed = [] {}}, &w.root);
    // Equal minimum and maximum pin the width to 44, where the icon button in the test above had a
    // minimum of 40.
    EXPECT_EQ(b->resolved().constraints.minWidth, 44);
    EXPECT_EQ(b->resolved().constraints.maxWidth, 44);
    EXPECT_EQ(b->resolved().pressLook, PressLook::none);

    int repaints = 0;
    // The mark holds a callback that writes to repaints, so the counter is declared first and
    // outlives it.
    HoverMark mark([&] { ++repaints; });
    QWidget a, c;
    // From outside the mark shows up in place; moving on slides it.
    mark.enter(&a, QRectF(0, 0, 40, 36));
    time.advance(400);
    EXPECT_EQ(mark.rect(), QRectF(0, 0, 40, 36));
    mark.leave(&a);
    mark.enter(&c, QRectF(44, 0, 40, 36));
    // No time passes between leaving a and entering c, so the mark is still showing and starts its
    // slide from a's place at 0.
    EXPECT_EQ(mark.slide(), 0.0);
    time.advance(20);
    const auto mid = mark.rect();
    ASSERT_TRUE(mid);
    EXPECT_GT(mid->left(), 0);
    EXPECT_LT(mid->left(), 44);
    time.advance(600);
    EXPECT_EQ(mark.rect(), QRectF(44, 0, 40, 36));
    // Leaving fades it out where it was.
    mark.leave(&c);
    time.advance(50);
    EXPECT_EQ(mark.rect(), QRectF(44, 0, 40, 36));
    // Once the fade has run out, the mark counts as hidden and has no rectangle at all.
    time.advance(1000);
    EXPECT_TRUE(mark.hidden());
    EXPECT_FALSE(mark.rect());
}

} // namespace
} // namespace vantor_ui
