/*
 * Checks cards, press surfaces, chips and text labels, partly through pure functions fed plain
 * values and partly through real widgets built under a themed window. Widget tests create a Window
 * first, since theme and text scale are installed on its root and read from the widgets below it.
 * Tests of animated behaviour also create a FakeTime, before the widgets, and move it by hand with
 * frame() and advance(), so values halfway through a run can be compared. Input is sent as events
 * straight to a widget, and drawing is checked by grabbing pixels. Expected sizes and colours are
 * written as numbers that follow from the arguments.
 */
#include "fake_time.h"

#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::FakeTime;

ThemeDataRef lightTheme()
{
    return ThemeData::create({.brightness = Brightness::light});
}
ThemeDataRef darkTheme()
{
    return ThemeData::create({.brightness = Brightness::dark});
}

// A themed window holding the widgets under test.
struct Window {
    // Theme and measure go onto the root before a test adds its widgets, so a constructor that
    // looks them up from its parent finds them. The text scale is 1.0 here; a test needing another
    // scale installs a new Measure over this one.
    explicit Window(ThemeDataRef theme = lightTheme())
    {
        Theme::install(&root, std::move(theme));
        MeasureScope::install(&root, std::make_shared<Measure>(&root, 1.0));
        root.resize(400, 300);
    }
    // Widgets created with new under this root are deleted with it. A widget on the stack with
    // this parent must be declared after the Window, so that it is destroyed first and leaves the
    // root's child list.
    QWidget root;
};

TEST(CardSurfaceLayoutTest, TapTargetCentresTheSurfaceAndPaddingCanEatTheChild)
{
    // Stands in for measuring the child: it wants 20 by 10 but obeys the constraints it is handed,
    // so it reports 0 by 0 when no room is left.
    const auto child = [](const BoxConstraints& c) { return Constraints::constrain(c, QSizeF(20, 10)); };
    // A 20 by 10 child with padding 4 in a 48 by 48 tap target: surface 28 by 18, centred.
    CardLayout a = layoutCardSurface(BoxConstraints{0, 300, 0, 300}, {QMarginsF(4, 4, 4, 4), {}, {48, 48}, false}, child);
    EXPECT_EQ(a.box, QSizeF(48, 48));
    // Centring puts the surface at (48 - 28) / 2 = 10 and (48 - 18) / 2 = 15. The child offset
    // counts from the outer box, not the surface, so padding 4 is added: 14 and 19.
    EXPECT_EQ(a.surface, QRectF(10, 15, 28, 18));
    EXPECT_EQ(a.childOffset, QPointF(14, 19));
    // Padding larger than the maximum: the child gets nothing, the surface the largest size allowed.
    CardLayout b = layoutCardSurface(BoxConstraints{0, 30, 0, 30}, {QMarginsF(20, 20, 20, 20), {}, {}, false}, child);
    // Padding takes 20 + 20 = 40 out of a maximum of 30. The remainder must stop at 0 instead of
    // turning into a negative size.
    EXPECT_EQ(b.childSize, QSizeF(0, 0));
    EXPECT_EQ(b.surface.size(), QSizeF(30, 30));
    // The minimum grows the surface; the child sits centred in the content box.
    CardLayout c = layoutCardSurface(BoxConstraints{0, 300, 0, 300},
                                     {QMarginsF(), BoxConstraints{56, 300, 32, 300}, {}, false}, child);
    // The child alone would give a surface of 20 by 10, so the minimum of 56 by 32 decides. The
    // spare room is halved: (56 - 20) / 2 = 18 and (32 - 10) / 2 = 11.
    EXPECT_EQ(c.surface, QRectF(0, 0, 56, 32));
    EXPECT_EQ(c.childOffset, QPointF(18, 11));
}

TEST(CardSurfacePaintTest, FillsHoverInkAndTint)
{
    CardPaint c;
    // Both fill fields start as the same white, so the results below depend only on ink and hover.
    c.fill = c.previousFill = Color::fromArgb32(0xFFFFFFFF);
    c.inkColor = Color::fromArgb32(0xFF000000).withAlpha(0.1);
    c.pressed = 1.0;
    // A full ink press composites alpha 0.1 of the ink over the fill.
    EXPECT_EQ(cardFillOf(c).toArgb32(), 0xFFE6E6E6u);
    // The press stays at 1.0 while the look changes, so an unchanged fill shows that the look, not
    // a missing press, keeps the ink away.
    c.look = PressLook::none;
    EXPECT_EQ(cardFillOf(c), c.fill);
    c.look = PressLook::tint; // tint never touches the fill; it fades the whole surface
    EXPECT_EQ(cardFillOf(c), c.fill);
    // Hover only for interactive surfaces.
    c.pressed = 0;
    // The press is back at 0 to leave hover alone at work. The hovered flag is not enough by
    // itself: the same values give the plain fill until interactive is set as well.
    c.hovered = true;
    c.hover = Color::fromArgb32(0xFF000000).withAlpha(0.5);
    c.interactive = false;
    EXPECT_EQ(cardFillOf(c), c.fill);
    c.interactive = true;
    EXPECT_NE(cardFillOf(c), c.fill);
    // Tint at full press: dark turns black into 51 grey and keeps white; light draws at alpha 191.
    EXPECT_EQ(qRed(tintPixel(qRgba(0, 0, 0, 255), Brightness::dark, 1.0)), 51);
    // The dark tint mixes in white by a fifth: black rises to 0.2 * 255 = 51, while white has
    // nowhere to go. The light tint lowers alpha instead, to about three quarters: 0.75 * 255 =
    // 191.25, stored as 191.
    EXPECT_EQ(qRed(tintPixel(qRgba(255, 255, 255, 255), Brightness::dark, 1.0)), 255);
    EXPECT_EQ(qAlpha(tintPixel(qRgba(10, 20, 30, 255), Brightness::light, 1.0)), 191);
    EXPECT_EQ(tintAlpha8(1.0), 191);
}

TEST(SurfaceThemeTest, ElevatedSchemeMovesExactlyTheSurfaceRoles)
{
    const ColorSchemeRef light = ThemeData::defaultScheme(Brightness::light);
    // A light scheme has no raised variant and comes back equal to what went in.
    EXPECT_EQ(elevated(light), light);
    const ColorSchemeRef dark = ThemeData::defaultScheme(Brightness::dark);
    const ColorScheme e = elevated(*dark);
    // Each of these roles takes the value of the next one up, read from the original scheme.
    // Reading from the partly changed result would push one colour through the whole chain.
    EXPECT_EQ(e.surface, dark->surfaceContainer);
    EXPECT_EQ(e.surfaceContainer, dark->surfaceContainerHigh);
    EXPECT_EQ(e.surfaceContainerHigh, dark->surfaceContainerHighest);
    // The highest container has no role above it to borrow from, and surfaceDim is not checked
    // against a named role either, so these two are only required to have a higher tone than
    // before.
    EXPECT_GT(ColorExtension::tone(e.surfaceContainerHighest), ColorExtension::tone(dark->surfaceContainerHighest));
    EXPECT_GT(ColorExtension::tone(e.surfaceDim), ColorExtension::tone(dark->surfaceDim));
    // Everything but the eight surface roles stays.
    ColorScheme restored = e.copyWith({dark->surface, dark->surfaceBright, dark->surfaceContainer,
                                       dark->surfaceContainerHigh, dark->surfaceContainerHighest,
                                       dark->surfaceContainerLow, dark->surfaceContainerLowest, dark->surfaceDim});
    // Putting the eight original surface values back must give the original scheme exactly, so a
    // change to any other role would fail here, whichever role it is.
    EXPECT_EQ(restored, *dark);
    const ThemeDataRef plain = darkTheme();
    // A dark theme created without an elevated scheme is returned as it is; none is worked out on
    // the fly. With one supplied, the result has it as its main colour scheme.
    EXPECT_EQ(elevated(plain), plain);
    const ThemeDataRef withElevated =
        ThemeData::create({.brightness = Brightness::dark, .colorScheme = dark, .elevatedColorScheme = elevated(dark)});
    EXPECT_EQ(elevated(withElevated)->colorScheme(), e);
}

TEST(SurfaceThemeTest, FocusRingSideAndChromeColour)
{
    const ColorScheme s = *ThemeData::defaultScheme(Brightness::dark);
    // By default the ring lies wholly within the edge, so it needs no room outside and cannot be
    // clipped by a parent.
    const BorderSide inside = focusRingSide(s);
    EXPECT_EQ(inside.color, s.primary);
    EXPECT_EQ(inside.width, 2.0);
    EXPECT_EQ(outsideExtent(inside), 0.0);
    const BorderSide off = focusRingSide(s, true);
    EXPECT_EQ(off.centreOffset(), 2.0); // centre 2 outside: a one-pixel gap
    // The line is 2 wide and centred 2 outside the edge, so it runs from 1 to 3 pixels out. Code
    // that reserves room for the ring needs the outer figure, 3, not the offset, 2.
    EXPECT_EQ(outsideExtent(off), 3.0);
    // The chrome colour takes a different role for each brightness: the low container in dark, the
    // highest one in light.
    EXPECT_EQ(chromeSurface(s), s.surfaceContainerLow);
    EXPECT_EQ(chromeSurface(*ThemeData::defaultScheme(Brightness::light)),
              ThemeData::defaultScheme(Brightness::light)->surfaceContainerHighest);
}

TEST(SurfaceThemeTest, ElevatedSubtreeIsMarkedAndFollowsTheThemeAbove)
{
    Window w(darkTheme());
    auto* sheet = new QWidget(&w.root);
    auto* inner = new QWidget(sheet);
    const ThemeDataRef withElevated = ThemeData::create(
        {.brightness = Brightness::dark, .colorScheme = ThemeData::defaultScheme(Brightness::dark),
         .elevatedColorScheme = elevated(ThemeData::defaultScheme(Brightness::dark))});
    // Installing again on the same root replaces the plain dark theme from the constructor. The
    // new one carries an elevated scheme, which the sheet needs to look different.
    Theme::install(&w.root, withElevated);
    EXPECT_FALSE(ElevatedSurfaceTheme::isIn(inner));
    // The mark goes on the sheet alone, yet the widget inside counts as elevated too, even though
    // it was created before the install.
    ElevatedSurfaceTheme::install(sheet);
    EXPECT_TRUE(ElevatedSurfaceTheme::isIn(inner));
    // The inner widget sees the elevated scheme, whose surface is the container colour of the
    // theme installed on the window.
    EXPECT_EQ(Theme::of(inner)->colorScheme().surface, withElevated->colorScheme().surfaceContainer);
    // Changing the theme on the window must reach through the sheet. If the sheet kept the
    // elevated dark theme it worked out at install time, the inner widget would stay dark.
    Theme::install(&w.root, ThemeData::create({.brightness = Brightness::light}));
    EXPECT_FALSE(Theme::of(inner)->colorScheme().isDark());
}

TEST(SurfaceTest, SidePaintsOverTheContentAndFillFollowsTheShape)
{
    Window w;
    auto* content = new QWidget();
    // A plain child widget paints no background of its own by default. Without this flag the green
    // would be missing and the middle pixel could not prove that the content is drawn.
    content->setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::green);
    content->setPalette(pal);
    Surface::Args a;
    a.color = Color::fromArgb32(0xFF0000FF);
    // Radius 0 and a side 4 wide keep the left edge straight, so the sample at x = 1 falls clearly
    // within the red line. The blue fill must show at neither sample point.
    a.shape = ShapeBorder{AppShape::all(0), BorderSide::solid(Color::fromArgb32(0xFFFF0000), 4)};
    auto* s = new Surface(a, content, &w.root);
    s->setGeometry(0, 0, 40, 40);
    w.root.show();
    // Image coordinates match widget coordinates only at a device pixel ratio of 1, which the
    // fixed sample points below rely on.
    const QImage img = s->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(1, 20)), QColor(Qt::red));   // the side over the green content
    EXPECT_EQ(QColor(img.pixel(20, 20)), QColor(Qt::green)); // content
    // Colourless, shapeless: nothing but the text style.
    Surface bare({}, new QWidget());
    EXPECT_EQ(bare.margin(), 0.0);
}

TEST(CardTest, DensityPaddingMinimumAndTapTarget)
{
    Window w; // desktop: compact density, shrink-wrapped tap targets
    const QMarginsF p = Card::paddingOf(&w.root, QMarginsF(16, 16, 16, 16));
    // Compact density takes 8 off the top and bottom padding and leaves left and right alone.
    EXPECT_EQ(p, QMarginsF(16, 8, 16, 8));
    const BoxConstraints m = Card::minimumOf(&w.root);
    EXPECT_EQ(m.minWidth, 56);
    EXPECT_EQ(m.minHeight, 32);
    // A zero size means the tap target adds nothing around the surface; the layout then depends on
    // content, padding and minimum alone.
    EXPECT_EQ(Card::tapTargetOf(*Theme::of(&w.root)), QSizeF(0, 0));
    const ThemeDataRef touch = ThemeData::create({.tapTargetSize = TapTargetSize::padded, .visualDensity = VisualDensity::standard()});
    // The padded setting gives the same 48 by 48 that the layout test above feeds to
    // layoutCardSurface by hand.
    EXPECT_EQ(Card::tapTargetOf(*touch), QSizeF(48, 48));
}

TEST(CardTest, ContentColoursAndFillByCase)
{
    const ColorScheme s = *ThemeData::defaultScheme(Brightness::light);
    // An empty callback is enough to enable a card, because what counts is whether onPressed is
    // set. The first case leaves it out and so gets the faded colours.
    const auto cb = [] {};
    struct Case {
        const char* name;
        Card::Options o;
        Color icon, text;
    };
    // The cases fix the order of precedence. Inert keeps full colours although there is no
    // callback, danger beats a filled selection, and selection alone changes nothing: the content
    // switches to onPrimary only when filledWhenSelected is set too.
    const Case cases[] = {
        {"disabled", {}, s.onSurface.withAlpha(0.38), s.onSurface.withAlpha(0.38)},
        {"inert keeps colours", {.inert = true}, s.primary, s.onSurfaceVariant},
        {"danger wins over selected", {.selected = true, .filledWhenSelected = true, .danger = true, .onPressed = cb},
         s.onErrorContainer, s.onErrorContainer},
        {"selected and filled", {.selected = true, .filledWhenSelected = true, .onPressed = cb}, s.onPrimary, s.onPrimary},
        {"selected, not filled", {.selected = true, .onPressed = cb}, s.primary, s.onSurfaceVariant},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message; the checks below are otherwise the same for all
        // rows.
        SCOPED_TRACE(c.name);
        const auto colors = Card::contentColorsOf(c.o, s);
        EXPECT_EQ(colors.icon, c.icon);
        EXPECT_EQ(colors.text, c.text);
    }
    Window w;
    Card danger({.selected = true, .filledWhenSelected = true, .danger = true, .onPressed = cb}, new QWidget(), &w.root);
    // The built card must follow the same precedence as the static colour function, or
    // error-coloured content would end up on a primary fill.
    EXPECT_EQ(danger.args().color, s.errorContainer);
    EXPECT_EQ(danger.args().focusColor, s.error);
}

TEST(CardTest, AccessibilitySeesAButton)
{
    Window w;
    int pressed = 0;
    // The card is on the stack and declared after the window and the counter, so it is gone before
    // the things it refers to.
    Card live({.selected = true, .onPressed = [&] { ++pressed; }}, new QWidget(), &w.root);
    Card off({}, new QWidget(), &w.root);
    // Qt keeps and owns the interface it returns here, so the test must not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&live);
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(&off);
    // Stops the test on a null interface, since the following lines dereference both. The action
    // interfaces get the same treatment further down.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_TRUE(a->state().selected);
    EXPECT_FALSE(a->state().disabled);
    EXPECT_TRUE(b->state().disabled);
    ASSERT_TRUE(a->actionInterface() && b->actionInterface());
    // A card without onPressed still has an action interface, but the list of actions is empty, so
    // assistive tools are offered nothing that would have no effect.
    EXPECT_TRUE(b->actionInterface()->actionNames().isEmpty());
    // The action runs onPressed before it returns; the counter is read with no event loop turn in
    // between.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);
}

TEST(CardTest, NestedCardsClimbTheSurfaceLevels)
{
    Window w;
    const ColorScheme s = Theme::of(&w.root)->colorScheme();
    QWidget* host = &w.root;
    // The fourth entry repeats the third: inset is the last step, and deeper nesting stays there
    // instead of running past the end.
    const SurfaceLevel expected[] = {SurfaceLevel::card, SurfaceLevel::block, SurfaceLevel::inset, SurfaceLevel::inset};
    for (SurfaceLevel level : expected) {
        auto* inner = new QWidget();
        // The colour is read straight after construction, with nothing shown, so the level has to
        // be known from the parent passed in here.
        auto* card = new Card({.onPressed = [] {}}, inner, host);
        EXPECT_EQ(card->args().color, colorOf(level, s));
        // The content reports the level of the card it lies on, which is what the next card in the
        // loop climbs from.
        EXPECT_EQ(SurfaceScope::of(inner), level);
        host = inner;
    }
}

TEST(CardTest, PressOnAnInnerButtonDoesNotPressTheCard)
{
    // Declared ahead of the window so that the fake clock outlives the widgets and animations that
    // use it.
    FakeTime time;
    Window w;
    int cardPresses = 0, buttonClicks = 0;
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    auto* button = new QPushButton("Go");
    auto* plain = new QWidget();
    plain->setMinimumSize(60, 30);
    layout->addWidget(button);
    layout->addWidget(plain);
    QObject::connect(button, &QPushButton::clicked, [&] { ++buttonClicks; });
    auto* card = new Card({.onPressed = [&] { ++cardPresses; }}, content, &w.root);
    card->setGeometry(0, 0, 200, 120);
    w.root.show();
    // Lets the layout place the button and the plain widget; before that the click points would
    // come from sizes that are not final.
    QApplication::processEvents();
    // Sends one full click to a widget and returns the card's press value at the first frame and
    // 200 ms later. A press the target does not accept is passed by Qt to its parent, which is how
    // it can reach the card.
    auto click = [&](QWidget* target) {
        const QPointF at = QPointF(target->rect().center());
        const QPointF global = target->mapToGlobal(at);
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        // One frame lets a press that has just arrived start its animation, so the 200 ms that
        // follow count from there.
        time.frame();
        const double pressedValue = card->machine().pressValue();
        time.advance(200);
        const double later = card->machine().pressValue();
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
        // Gives the release time to fade out, so the second click does not begin with the remains
        // of the first.
        time.advance(300);
        return std::pair(pressedValue, later);
    };
    auto [b0, b1] = click(button);
    // The button accepts the press, so it never travels up: the card shows no press at all, not
    // just no callback.
    EXPECT_EQ(b1, 0.0);
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(cardPresses, 0);
    auto [p0, p1] = click(plain);
    // The plain widget ignores the press, so the card receives it and is fully pressed within 200
    // ms.
    EXPECT_NEAR(p1, 1.0, 1e-9);
    EXPECT_EQ(cardPresses, 1);
    (void)b0;
    (void)p0;
}

TEST(CardTest, FocusRingOnlyAfterKeyboardNavigation)
{
    FakeTime time;
    Window w;
    auto* card = new Card({.onPressed = [] {}}, new QWidget(), &w.root);
    card->setGeometry(0, 0, 100, 50);
    w.root.show();
    // Qt gives a widget keyboard focus only inside the active window; without this the card would
    // never count as focused.
    QApplication::setActiveWindow(&w.root);
    // The flag is one shared instance for the whole process, so its value may be left over from
    // another test and has to be set first.
    FocusMovedByKey::instance().setMoved(false);
    card->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    time.advance(250);
    // Being focused and showing the ring are separate: after a mouse focus the first is true and
    // the second is not, even once 250 ms have passed.
    EXPECT_TRUE(card->focused());
    EXPECT_FALSE(card->paintState().side.isVisible());
    // Focus itself does not move here. The change of the flag alone must bring up the ring on the
    // card that already has focus.
    FocusMovedByKey::instance().setMoved(true); // a Tab somewhere
    time.frame();
    time.advance(100);
    const BorderSide mid = cardSideOf(card->paintState());
    // The bounds are wide on purpose: at 100 ms the ring must be partly there, whatever the exact
    // curve.
    EXPECT_GT(mid.color.a, 0.05);
    EXPECT_LT(mid.color.a, 0.95);
    // 100 + 150 = 250 ms completes the fade, after which the side must equal the theme's ring
    // exactly, in colour, width and offset.
    time.advance(150);
    EXPECT_EQ(cardSideOf(card->paintState()), focusRingSide(Theme::of(card)->colorScheme()));
    FocusMovedByKey::instance().setMoved(false); // the next pointer press
    // As on the way in, one frame picks up the changed flag before the time for the fade is
    // counted.
    time.frame();
    time.advance(250);
    EXPECT_FALSE(cardSideOf(card->paintState()).isVisible());
}

TEST(CardTest, RightArrowStepsIntoTheTrailingAction)
{
    Window w;
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    auto* trailing = new QPushButton("more");
    trailing->setFocusPolicy(Qt::ClickFocus); // focusable, left out of Tab
    layout->addWidget(trailing);
    auto* card = new Card({.actionOnRight = true, .onPressed = [] {}}, content, &w.root);
    auto* next = new QPushButton("next", &w.root);
    card->setGeometry(0, 0, 200, 80);
    next->setGeometry(0, 100, 80, 30);
    w.root.show();
    QApplication::setActiveWindow(&w.root);
    card->setFocus(Qt::TabFocusReason);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(card, &right);
    // The arrow reaches the button although Tab would skip it, so the search must not be limited
    // to widgets with Tab focus.
    EXPECT_EQ(QApplication::focusWidget(), trailing);
    // On the trailing action itself nothing happens.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // The function is given only the event, so its answer depends on where focus is: false on the
    // trailing action, where the key is left for others to handle.
    EXPECT_FALSE(Card::enterActionOnRight(&again));
    EXPECT_EQ(QApplication::focusWidget(), trailing);
    // A card without one hands focus on.
    auto* plainCard = new Card({.actionOnRight = true, .onPressed = [] {}}, new QWidget(), &w.root);
    plainCard->setGeometry(0, 140, 100, 40);
    // A child added to a window that is already visible starts hidden, and a hidden widget cannot
    // take focus.
    plainCard->show();
    plainCard->setFocus(Qt::TabFocusReason);
    QKeyEvent third(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // True means the key was used: with no action inside, focus leaves the card. Where it goes is
    // left open by the check below.
    EXPECT_TRUE(Card::enterActionOnRight(&third));
    EXPECT_NE(QApplication::focusWidget(), plainCard);
}

TEST(PressRegionTest, OverlaysByState)
{
    using S = std::set<WidgetState>;
    // The flag decides whether hover gives an overlay at all; focus gives one either way.
    const auto hovers = PressRegion::stateOverlay(true), focusOnly = PressRegion::stateOverlay(false);
    EXPECT_EQ(hovers(S{WidgetState::hovered}, Brightness::dark)->toArgb32(), 0x0AFFFFFFu);
    // Focus wins over hover when both are set: alpha 0x1F is 31 of 255, about 12 %, against 0x0A,
    // about 4 %, for hover alone. Dark themes lay white over the surface, light themes black.
    EXPECT_EQ(hovers(S{WidgetState::hovered, WidgetState::focused}, Brightness::light)->toArgb32(), 0x1F000000u);
    EXPECT_FALSE(focusOnly(S{WidgetState::hovered}, Brightness::light));
    EXPECT_EQ(focusOnly(S{WidgetState::focused}, Brightness::dark)->toArgb32(), 0x1FFFFFFFu);
    Window w;
    const Color hover = Color::fromArgb32(0x3300FF00);
    // Given both, hoverColor is used only while hover is the single state. As soon as another
    // state joins, the overlayColor function decides.
    PressRegion region({.onPressed = [] {}, .overlayColor = hovers, .hoverColor = hover}, new QWidget(), &w.root);
    // Events are sent directly, so the region needs neither a real pointer nor to be on screen.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&region, &enter);
    EXPECT_EQ(region.overlayColor(), hover); // hovered only
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&region, &down);
    EXPECT_NE(region.overlayColor(), hover); // hovered and pressed: the state overlay
    PressRegion silent({.onPressed = [] {}, .excludeFromSemantics = true}, new QWidget(), &w.root);
    // onPressed is still set here; leaving the region out of semantics removes the announced tap
    // action, not the callback.
    EXPECT_FALSE(silent.hasTapAction());
    EXPECT_TRUE(region.hasTapAction());
}

TEST(ChipTest, DeleteWinsAndDisplayOnlyChipsStayInert)
{
    Window w;
    int deleted = 0, pressed = 0;
    Chip withDelete("tag", [&] { ++deleted; }, [&] { ++pressed; }, true, &w.root);
    // The chip was created as selected, but having a delete callback takes away the selected look.
    EXPECT_FALSE(withDelete.selectedLook());
    // Activates the card without any pointer or key event. With both callbacks given, only the
    // delete one may run.
    withDelete.card()->machine().activate();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(pressed, 0);
    Chip selected("on", {}, [&] { ++pressed; }, true, &w.root);
    EXPECT_TRUE(selected.selectedLook());
    EXPECT_EQ(selected.card()->args().color, Theme::of(&w.root)->colorScheme().primary);
    Chip display("shown", {}, {}, false, &w.root);
    // With neither callback the card would be drawn as disabled. Marking it inert keeps the full
    // colours while it still takes no input.
    EXPECT_TRUE(display.card()->args().inert);
    EXPECT_FALSE(display.card()->isInteractive());
    EXPECT_EQ(display.sizeHint().height(), 36);
}

TEST(ChipTest, CapCentringAndWidths)
{
    // The cap height is 0.7 of the font size after scaling: 11 * 2 * 0.7 = 15.4.
    EXPECT_NEAR(capHeightOf(11, 2), 15.4, 1e-12);
    // The band from the baseline up to the cap height is centred in the box.
    const double shift = capCenteredOffset(30, 15.4, 20);
    // In a box 30 high with the baseline at 20, the shift is 2.7: the baseline moves to 22.7 and
    // the top of the capitals to 7.3, which leaves 7.3 on both sides.
    const double baseline = 20 + shift, capTop = baseline - 15.4;
    EXPECT_NEAR(capTop, 30 - baseline, 1e-12);
    VantorAppOptions o;
    o.theme = lightTheme();
    auto* page = new QWidget();
    o.home = page;
    VantorApp app(std::move(o));
    // Empty text leaves only the fixed part of the chip, 12 wide, so any real text must come out
    // wider.
    EXPECT_DOUBLE_EQ(TonalChip::widthOf(page, QString()), 12.0);
    EXPECT_GT(TonalChip::widthOf(page, QStringLiteral("7 days")), 12.0);
}

TEST(PressSurfaceTest, AShadowKeepsItsMarginAroundTheSurface)
{
    Window w(darkTheme());
    auto* content = new TextLabel(QStringLiteral("Shadow"));
    PressSurface::Args a;
    a.color = Color::fromArgb32(0xFF336699);
    a.shape = AppShape::all(0);
    a.padding = QMarginsF(4, 4, 4, 4);
    a.shadow = PressSurface::Shadow {2, Color::fromArgb32(0xFF000000), 6};
    auto* s = new PressSurface(a, content, &w.root);
    // On each axis the padding adds 2 * 4 = 8 and the shadow margin 2 * 6 = 12, so a layout
    // reserves room for the shadow as well.
    EXPECT_EQ(s->sizeHint(), content->sizeHint() + QSize(8 + 12, 8 + 12));
    // Without a translucent background the grab would be opaque everywhere, and the alpha check at
    // the corner could not tell an empty margin from a filled one.
    s->setAttribute(Qt::WA_TranslucentBackground);
    s->setGeometry(0, 0, 60, 40);
    w.root.show();
    QApplication::processEvents();
    // The margin of 6 comes off every side: 60 - 12 = 48 and 40 - 12 = 28. The content starts a
    // further 4 in, at 10, and keeps 60 - 20 = 40 by 40 - 20 = 20.
    EXPECT_EQ(s->surfaceRect(), QRectF(6, 6, 48, 28));
    EXPECT_EQ(content->geometry(), QRect(10, 10, 40, 20));
    const QImage img = s->grab().toImage();
    // x = 8 lies between the edge of the surface at 6 and the content at 10, so no letter can
    // cover the fill there.
    EXPECT_EQ(img.pixel(8, 20), 0xFF336699u) << "the fill inside the margin";
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "nothing at the far corner";
}

TEST(PressSurfaceTest, ContentThatGrowsOnScreenGrowsTheSurface)
{
    Window w;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* second = new TextLabel(QStringLiteral("Shown later"));
    column->addWidget(new TextLabel(QStringLiteral("Shown first")));
    column->addWidget(second);
    // An explicit hide before the window appears keeps the label hidden when its parents are
    // shown, and a layout gives no room to a hidden widget.
    second->hide();
    PressSurface::Args a;
    a.padding = QMarginsF(4, 4, 4, 4);
    auto* s = new PressSurface(a, content);
    auto* page = new QVBoxLayout(&w.root);
    page->addWidget(s);
    // The stretch takes the spare height, so the surface keeps to its own size hint. Otherwise it
    // would fill the page from the start and could not be seen to grow.
    page->addStretch(1);
    w.root.show();
    QApplication::processEvents();
    const int before = s->height();
    second->show();
    // The content, the surface and the page each lay out on their own turn.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    EXPECT_GT(s->height(), before);
    // A taller surface is not enough: the content widget inside must have grown with it to hold
    // the second label.
    EXPECT_TRUE(content->rect().contains(second->geometry())) << "the new part is not cut off";
}

TEST(PressSurfaceTest, AHiddenSurfaceLaysItsContentOutOnlyOnceShown)
{
    Window w;
    auto* label = new TextLabel(QStringLiteral("A message long enough to need several lines at a narrow width"));
    // With two lines at most, laying this text out too narrow is certain to cut it, so an early
    // layout would leave a trace.
    label->setMaxLines(2);
    PressSurface::Args a;
    a.padding = QMarginsF(16, 12, 12, 12);
    auto* s = new PressSurface(a, label);
    auto* page = new QVBoxLayout(&w.root);
    page->addWidget(s);
    page->addStretch(1);
    // Hidden explicitly before the window is shown, so showing the window does not show the
    // surface along with it.
    s->hide();
    w.root.show();
    {
        // The placeholder size of a never-shown surface would cut the text if it were laid out.
        const ElisionRecord record;
        // At 100 by 30 the padding would leave 100 - 28 = 72 by 30 - 24 = 6 for the text, far too
        // little for two lines.
        s->resize(100, 30);
        QApplication::processEvents();
        // The streamed message is evaluated only when the check fails, that is when the list has
        // an entry, so front() is not called on an empty list.
        EXPECT_TRUE(record.elisions().empty()) << record.elisions().front().shown.toStdString();
    }
    s->show();
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    // The window is 400 wide; the layout margins and 28 of padding still leave the label more than
    // 300.
    EXPECT_GT(label->width(), 300) << "laid out at the size it is shown at";
    // Looks for the ellipsis character in the joined lines: at the real width the whole text must
    // fit.
    EXPECT_FALSE(label->linesAt(label->width()).join(QString()).contains(QChar(0x2026)));
}

// The text's inked columns in a label's picture: first and last.
std::pair<int, int> inkedColumns(QWidget* label)
{
    // Counts a pixel as ink when its alpha is above 0, so the label needs a translucent
    // background. On an opaque one each column would count.
    const QImage img = label->grab().toImage();
    // These start values mean no ink: a blank picture returns the width and -1, with first greater
    // than last.
    int first = img.width(), last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qAlpha(img.pixel(x, y)) > 0) {
                // One inked pixel settles a column, hence the break. Columns are visited left to
                // right, so the latest hit is also the last.
                first = std::min(first, x);
                last = x;
                break;
            }
    return {first, last};
}

TEST(TextLabelTest, AFitLineShrinksUpToAQuarterThenCuts)
{
    Window w;
    const QString text = QStringLiteral("Tokyo 03 Premium Relay");
    auto* plain = new TextLabel(text, {}, &w.root);
    auto* fitted = new TextLabel(text, {}, &w.root);
    fitted->setFit(true);
    for (TextLabel* l : {plain, fitted})
        l->setAttribute(Qt::WA_TranslucentBackground);
    const int natural = plain->sizeHint().width();
    w.root.show();
    struct Case {
        double share;
        bool shrinks;
    };
    // At full width nothing has to shrink. At 0.85 a smaller font is enough. At 0.5 even three
    // quarters of the size would not fit, so the fitted label is cut at normal size, exactly like
    // the plain one.
    for (const Case c : {Case {1.0, false}, Case {0.85, true}, Case {0.5, false}}) {
        const int width = int(natural * c.share);
        // Both labels get the same size, so their pictures can differ only in how the text is
        // drawn.
        plain->setGeometry(0, 0, width, plain->sizeHint().height());
        fitted->setGeometry(0, 40, width, plain->sizeHint().height());
        QApplication::processEvents();
        const QImage a = plain->grab().toImage(), b = fitted->grab().toImage();
        EXPECT_EQ(a != b, c.shrinks) << c.share;
        if (c.shrinks) {
            // The whole text, smaller: its ink reaches close to the end, with no ellipsis.
            const auto [first, last] = inkedColumns(fitted);
            EXPECT_LE(first, 2);
            // Cut text could also end near the edge, but the comparison above has already shown
            // that this picture differs from the plain, elided one.
            EXPECT_GE(last, width - 4) << c.share;
        }
    }
}

TEST(TextLabelTest, HeightForWidthFollowsTheTextFontLimitAndTextScale)
{
    // The line count is kept between asks: each change that moves the lines must show.
    Window w;
    auto* label = new TextLabel(QStringLiteral("Short"), {}, &w.root);
    label->setMaxLines(4);
    const int width = 160;
    const int oneLine = label->heightForWidth(width);
    EXPECT_EQ(label->heightForWidth(width), oneLine);
    // New text at an unchanged width: a count kept by width alone would still answer with one
    // line.
    label->setText(QStringLiteral("A message long enough to need several lines at this width"));
    const int wrapped = label->heightForWidth(width);
    // Three or more lines are needed here, or the later limit of two would change nothing.
    EXPECT_GT(wrapped, 2 * oneLine);
    EXPECT_EQ(label->heightForWidth(2000), oneLine) << "another width is laid out again";
    label->setMaxLines(2);
    const int twoLines = label->heightForWidth(width);
    EXPECT_LT(twoLines, wrapped);
    // Allows one pixel, as a line height with a fraction is rounded once for one line and once for
    // two.
    EXPECT_NEAR(twoLines, 2 * oneLine, 1);
    TextStyle larger;
    larger.fontSize = 28.0;
    label->setStyle(larger);
    const int largerLines = label->heightForWidth(width);
    // The limit of two lines still holds, so the extra height comes from the larger font and not
    // from more lines.
    EXPECT_GT(largerLines, twoLines);
    // The new scale is installed on the window, not on the label, so the label must notice a
    // change it was not told about directly.
    MeasureScope::install(&w.root, std::make_shared<Measure>(&w.root, 2.0));
    EXPECT_GT(label->heightForWidth(width), largerLines) << "a text scale from above";
}

// A text from outside keeps its own line breaks (a plan's description, a notice), also in a
// label with an emphasised part; a single-line label still shows it on one line.
TEST(TextLabelTest, ALineBreakInTheTextStartsANewLine)
{
    Window w;
    auto* label = new TextLabel(QStringLiteral("50 GB every month.\n3 devices\nStandard routes"), {}, &w.root);
    // Well above the three lines of the text, so the limit plays no part until it is lowered
    // below.
    label->setMaxLines(12);
    const QStringList expected {QStringLiteral("50 GB every month."), QStringLiteral("3 devices"),
                                QStringLiteral("Standard routes")};
    EXPECT_EQ(label->linesAt(2000), expected);
    // A temporary label that is destroyed at the end of this statement, leaving the window with
    // just the label under test.
    const int one = TextLabel(QStringLiteral("x"), {}, &w.root).heightForWidth(2000);
    EXPECT_GT(label->heightForWidth(2000), 2 * one) << "three lines high";
    // The first five characters are "50 GB". Emphasis splits the first line into parts, which must
    // not change where the lines break.
    label->setEmphasis(TextLabel::Emphasis {.start = 0, .length = 5});
    EXPECT_EQ(label->linesAt(2000), expected);
    label->setEmphasis(std::nullopt);
    label->setMaxLines(2);
    EXPECT_EQ(label->linesAt(2000).size(), 2);
    // Only the first line is compared, because the second is where the text is cut off.
    EXPECT_EQ(label->linesAt(2000).front(), expected.front());
}

} // namespace
} // namespace vantor_ui
