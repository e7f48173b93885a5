/*
 * Tests how the items of a page's bar behave while pages cover and uncover each other. The pure
 * functions, which turn progress into scale, opacity and motion, are checked with plain numbers.
 * The other tests run a RoutesWindow: a home route builds the bar items, in most cases a page is
 * then pushed or opened over it, frame() steps the transition for mid-flight checks, and settle()
 * followed by flush() brings it to rest. During a transition an item is lifted into the
 * navigator's overlay, two actions in one slot may pair and swap glyphs, and a held dock follows
 * the covering page.
 */
#include "vantor_ui/routes/routes_fixture.h"

#include "vantor_ui/controls/bar_item_presence.h"
#include "vantor_ui/controls/navigation_dock.h"
#include "vantor_ui/routes/open_container.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/page_transition.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

TEST(BarItemPresenceTest, PulsePresenceTransformAndPlacement)
{
    EXPECT_EQ(pulseAt(0.0), (PulseFactors{1.0, 1.0}));
    // Early in the pulse the up spring leads: the item swells both ways.
    const PulseFactors early = pulseAt(0.1);
    EXPECT_GT(early.horizontal, 1.0);
    EXPECT_GT(early.vertical, 1.0);
    // At the end every spring has arrived.
    const PulseFactors end = pulseAt(1.0);
    EXPECT_NEAR(end.horizontal, 1.0, 0.01);
    EXPECT_NEAR(end.vertical, 1.0, 0.01);

    // An item at presence 0.5 is drawn at 1.1 about its centre; other kinds do not scale.
    const QTransform half = presenceTransform(QSizeF(44, 44), 0.5, 0.0, true);
    EXPECT_NEAR(half.m11(), 1.1, 1e-9);
    // A point at the centre has to map to itself; scaling about the corner would send x 22 to
    // 24.2.
    EXPECT_NEAR(half.map(QPointF(22, 22)).x(), 22, 1e-9);
    EXPECT_TRUE(presenceTransform(QSizeF(44, 44), 0.5, 0.0, false).isIdentity());

    // mapped is the item's rectangle after the page's transforms and width its own unscaled width;
    // scale is their ratio, 39.6 / 44 = 0.9 for the receded page, and is ignored when placed is
    // false.
    struct Case {
        const char* name;
        QRectF mapped;
        double width;
        bool placed;
        double scale;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"laid out", {300, 50, 44, 44}, 44, true, 1.0},
        {"in a receded page", {300, 50, 39.6, 39.6}, 44, true, 0.9},
        {"empty", {300, 50, 0, 44}, 44, false, 0},
        {"not laid out", {0, 0, 44, 44}, 0, false, 0},
        {"not finite", {300, 50, inf, 44}, 44, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = barItemPlacementOf(c.mapped, c.width);
        ASSERT_EQ(p.has_value(), c.placed);
        if (p)
            EXPECT_NEAR(p->scale, c.scale, 1e-9);
    }
}

TEST(BarItemPresenceTest, MotionByKind)
{
    // pushing leaves a title still but sets an item moving, and with no state at all an item
    // rests.
    const BarItems covered{true, true, false, std::nullopt};
    const BarItems pushing{false, true, true, std::nullopt};
    const BarItems dragged{true, true, false, 0.3};
    EXPECT_EQ(barItemMotionOf(PresenceKind::item, std::nullopt, 0), (BarItemMotion{}));
    EXPECT_EQ(barItemMotionOf(PresenceKind::item, pushing, 0), (BarItemMotion{false, true, true, std::nullopt}));
    EXPECT_EQ(barItemMotionOf(PresenceKind::title, pushing, 0), (BarItemMotion{}));
    EXPECT_EQ(barItemMotionOf(PresenceKind::title, covered, 0), (BarItemMotion{true, false, false, std::nullopt}));
    // The home dock follows the covering page: 1 - its progress, or the drag's uncover.
    EXPECT_EQ(barItemMotionOf(PresenceKind::held, covered, 0.25), (BarItemMotion{true, false, false, 0.75}));
    // Cover progress 0.25 alone would give 1 - 0.25 = 0.75; the drag's 0.3 takes its place.
    EXPECT_EQ(barItemMotionOf(PresenceKind::held, dragged, 0.25), (BarItemMotion{true, false, false, 0.3}));
}

TEST(BarItemPresenceTest, ACoveredPagesItemRidesInTheOverlayAtItsRestingPlaceAndComesBack)
{
    RoutesWindow w;
    BarItemPresence* item = nullptr;
    QPushButton* button = nullptr;
    w.navigator->addRoute(new HomeRoute([&](QWidget*) {
        auto* page = new QWidget();
        button = new QPushButton(QStringLiteral("+"));
        item = new BarItemPresence(PresenceKind::item, button, page);
        item->setGeometry(300, 50, 44, 44);
        return page;
    }));
    w.settle();
    w.flush();
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->lifted());
    EXPECT_EQ(item->presence(), 1.0);
    EXPECT_TRUE(button->isVisible());

    w.navigator->pushRoute(new CardPageRoute([](QWidget*) { return new QWidget(); }));
    // Four frames leave the transition under way, which the lifted state below depends on.
    for (int i = 0; i < 4; ++i)
        w.frame();
    w.flush();
    // Lifted while the pages move: the page keeps an empty slot, the overlay draws the item
    // where it rests, not where the receding page has taken it.
    ASSERT_TRUE(item->lifted());
    EXPECT_EQ(*item->rest(), QRectF(300, 50, 44, 44));
    ASSERT_NE(item->liftedCopy(), nullptr);
    // The copy lives in the overlay, outside both moving pages, while the real button is hidden so
    // that it is not drawn twice.
    EXPECT_EQ(item->liftedCopy()->parentWidget(), w.navigator->overlayIfAny());
    EXPECT_FALSE(button->isVisible());
    EXPECT_LT(item->presence(), 1.0);
    w.settle();
    w.flush();
    // Covered at rest: absent, and with nothing moving, back in its (empty) slot.
    EXPECT_NEAR(item->presence(), 0.0, 1e-6);
    EXPECT_FALSE(item->lifted());
    EXPECT_FALSE(button->isVisible());

    w.navigator->pop();
    w.settle();
    w.flush();
    EXPECT_EQ(item->presence(), 1.0);
    EXPECT_FALSE(item->lifted());
    EXPECT_EQ(item->liftedCopy(), nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(item->filled());
}

// A bar action: a button holding a marked glyph, or, without a glyph, a plain button.
QWidget* barAction(const Glyph* glyph)
{
    auto* button = new QPushButton();
    if (glyph) {
        // The BarItemGlyph wrapper is what makes an action eligible for pairing; a null glyph
        // leaves the button plain and unpaired.
        auto* g = new BarItemGlyph(new GlyphIcon(*glyph), button);
        g->setGeometry(10, 10, 24, 24);
    }
    return button;
}

// Two pages with one action each, left just after the push has begun so that a test can step
// through the transition. The builders keep a pointer to this object, so it must stay where it was
// made. The three members have their initial values before the constructor body runs, so nothing
// resets the pointers a builder stores.
struct PairingPages {
    explicit PairingPages(const Glyph* below, const Glyph* above, QPointF aboveShift = {},
                          std::optional<LiquidGlassQuality> glass = std::nullopt)
    {
        // Installed before the first page is built, so its items find the glass quality from the
        // start.
        if (glass)
            LiquidGlassScope::install(&w.root, glass);
        // below is copied because the builder may run after the constructor has returned, when a
        // reference to the parameter would dangle.
        w.navigator->addRoute(new HomeRoute([&, below](QWidget*) {
            auto* page = new QWidget();
            leaving = new BarItemPresence(PresenceKind::item, barAction(below), page);
            leaving->setGeometry(300, 50, 44, 44);
            return page;
        }));
        w.settle();
        w.flush();
        w.navigator->pushRoute(new CardPageRoute([&, above, aboveShift](QWidget*) {
            auto* page = new QWidget();
            arriving = new BarItemPresence(PresenceKind::item, barAction(above), page);
            // toRect rounds to whole pixels: a shift of 0.4 leaves the slot at x 300, while 0.5
            // makes it 301.
            arriving->setGeometry(QRectF(QPointF(300, 50) + aboveShift, QSizeF(44, 44)).toRect());
            return page;
        }));
    }
    RoutesWindow w;
    BarItemPresence* leaving = nullptr;
    BarItemPresence* arriving = nullptr;
};

TEST(BarItemPresenceTest, ActionsInTheSameSlotPairAcrossAPush)
{
    // pairs means that the arriving action takes over the leaving one's slot; swaps means that the
    // glyph changes as well, so it needs pairs.
    struct Case {
        const char* name;
        const Glyph* below;
        const Glyph* above;
        QPointF shift;
        bool pairs;
        bool swaps;
    };
    const Case cases[] = {
        {"same glyph: nothing moves", &Glyphs::search(), &Glyphs::search(), {}, true, false},
        {"another glyph: cross-fade and pulse", &Glyphs::search(), &Glyphs::copy(), {}, true, true},
        {"slot a little off still pairs", &Glyphs::search(), &Glyphs::copy(), {0.4, 0}, true, true},
        {"slot half a pixel off", &Glyphs::search(), &Glyphs::copy(), {0.5, 0}, false, false},
        {"no marked glyph", &Glyphs::search(), nullptr, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairingPages f(c.below, c.above, c.shift);
        for (int i = 0; i < 3; ++i)
            f.w.frame();
        ASSERT_NE(f.arriving, nullptr);
        if (c.pairs) {
            // The arriving action stands in the leaving one's place at once.
            EXPECT_EQ(f.arriving->presence(), 1.0);
            // Paired items do not fade as a whole: after three frames one is fully there and the
            // other gone. Without a pair both are still part way, as the other branch shows.
            EXPECT_EQ(f.leaving->presence(), 0.0);
        } else {
            EXPECT_LT(f.arriving->presence(), 0.9);
            EXPECT_GT(f.leaving->presence(), 0.1);
        }
        EXPECT_EQ(f.arriving->swappedOut().has_value(), c.swaps);
        EXPECT_EQ(f.arriving->pulsing(), c.swaps);
        if (c.swaps) {
            // Compared by address, so the swap has to keep pointing at the original Glyph object
            // rather than at a copy.
            EXPECT_EQ(f.arriving->swappedOut()->glyph, c.below);
            EXPECT_GE(f.arriving->swap(), 0.0);
            EXPECT_LT(f.arriving->swap(), 0.5);
        }
        f.w.settle();
        f.w.flush();
        EXPECT_EQ(f.arriving->presence(), 1.0);
        EXPECT_EQ(f.arriving->swap(), 1.0);
        EXPECT_FALSE(f.arriving->swappedOut().has_value());
        EXPECT_FALSE(f.arriving->pulsing());
        EXPECT_FALSE(f.arriving->lifted());
    }
}

TEST(BarItemPresenceTest, AGlyphSwapShrinksTheOldGlyphUnderTheGrowingNewOneAndPulses)
{
    // The scales checked here lie on a straight line from 0.2 to 1: half way it is 0.2 + 0.8 * 0.5
    // = 0.6.
    EXPECT_NEAR(glyphSwapLookAt(0.0).scale, 0.2, 1e-9);
    EXPECT_EQ(glyphSwapLookAt(0.0).opacity, 0.0);
    EXPECT_NEAR(glyphSwapLookAt(0.5).scale, 0.6, 1e-9);
    EXPECT_EQ(glyphSwapLookAt(1.0).scale, 1.0);
    // Past its end on the spring's overshoot the glyph grows on, but its opacity stays at 1.
    EXPECT_GT(glyphSwapLookAt(1.1).scale, 1.0);
    EXPECT_EQ(glyphSwapLookAt(1.1).opacity, 1.0);

    PairingPages f(&Glyphs::search(), &Glyphs::copy());
    for (int i = 0; i < 3; ++i)
        f.w.frame();
    ASSERT_TRUE(f.arriving->swappedOut().has_value());
    // Frame by frame the swap rises and the pulse runs forward; the item swells while it pulses.
    double lastSwap = f.arriving->swap();
    double lastPulse = f.arriving->pulse();
    bool swelled = false;
    // Six frames fall inside the rising part of both motions; with many more, an overshooting
    // spring could turn back and fail the strict comparisons.
    for (int i = 0; i < 6; ++i) {
        f.w.frame();
        EXPECT_GT(f.arriving->swap(), lastSwap);
        EXPECT_GT(f.arriving->pulse(), lastPulse);
        lastSwap = f.arriving->swap();
        lastPulse = f.arriving->pulse();
        const PulseFactors k = pulseAt(lastPulse);
        swelled = swelled || (k.horizontal > 1.0 && k.vertical > 1.0);
    }
    EXPECT_TRUE(swelled);
    // The marked glyph draws both glyphs while the swap runs; its own icon is back afterwards.
    auto* glyph = BarItemGlyph::soleIn(f.arriving->child());
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->icon()->isHidden());
    f.w.settle();
    f.w.flush();
    EXPECT_FALSE(glyph->icon()->isHidden());

    // Popping back pairs the other way: the page below takes its action back with the old glyph.
    f.w.navigator->pop();
    for (int i = 0; i < 3; ++i)
        f.w.frame();
    EXPECT_EQ(f.leaving->presence(), 1.0);
    ASSERT_TRUE(f.leaving->swappedOut().has_value());
    EXPECT_EQ(f.leaving->swappedOut()->glyph, &Glyphs::copy());
}

TEST(BarItemPresenceTest, InTheUltraGlassLookAFadingGlyphIsDrawnBlurredUntilWhole)
{
    for (const auto quality : {LiquidGlassQuality::ultra, LiquidGlassQuality::standard}) {
        SCOPED_TRACE(quality == LiquidGlassQuality::ultra ? "ultra" : "standard");
        // A slot apart, so the arriving action fades in on its own.
        PairingPages f(&Glyphs::search(), &Glyphs::copy(), {4, 0}, quality);
        for (int i = 0; i < 3; ++i)
            f.w.frame();
        auto* glyph = BarItemGlyph::soleIn(f.arriving->child());
        ASSERT_NE(glyph, nullptr);
        // At full presence the icon would be shown in both looks, so the next check needs the fade
        // to be still running.
        ASSERT_LT(f.arriving->presence(), 1.0);
        // With ultra the marker draws the blurred glyph itself and hides the icon; with standard
        // the icon stays in use.
        EXPECT_EQ(glyph->icon()->isHidden(), quality == LiquidGlassQuality::ultra);
        f.w.settle();
        f.w.flush();
        EXPECT_FALSE(glyph->icon()->isHidden());
    }
}

TEST(BarItemPresenceTest, AnAppBarWithPresenceWrapsItsItemsButNotItsGaps)
{
    RoutesWindow w;
    AppBar* bar = nullptr;
    AppBarActionButton* action = nullptr;
    ActionEdgeGap* gap = nullptr;
    w.navigator->addRoute(new HomeRoute([&](QWidget*) {
        auto* page = new QWidget();
        action = new AppBarActionButton({.glyph = &Glyphs::search(), .onPressed = [] {}});
        gap = new ActionEdgeGap;
        bar = new AppBar({.leading = new QPushButton(), .titleText = QStringLiteral("Proxies"), .actions = {action, gap},
                          .presence = true},
                         page);
        bar->setGeometry(0, 0, 390, 72);
        return page;
    }));
    w.settle();
    w.flush();
    // An unwrapped widget has a parent that is no BarItemPresence; the cast then yields null and
    // the result is empty.
    const auto kindAround = [](QWidget* item) -> std::optional<PresenceKind> {
        if (auto* p = qobject_cast<BarItemPresence*>(item->parentWidget()))
            return p->kind();
        return std::nullopt;
    };
    EXPECT_EQ(kindAround(bar->leadingWidget()), PresenceKind::item);
    EXPECT_EQ(kindAround(bar->titleWidget()), PresenceKind::title);
    EXPECT_EQ(kindAround(action), PresenceKind::item);
    EXPECT_EQ(gap->parentWidget(), bar);
    // The bar reports the widgets it was given, in order, and not the wrappers around them.
    EXPECT_EQ(bar->actionWidgets(), (std::vector<QWidget*>{action, gap}));
    EXPECT_TRUE(action->isVisible());
    // The action's glyph is marked, so the next page's action in its slot can swap with it.
    EXPECT_NE(BarItemGlyph::soleIn(action), nullptr);
}

TEST(BarItemPresenceTest, TheHeldDockFadesWithACoveringPageAndHidesItsContentWhileCovered)
{
    RoutesWindow w;
    OpenContainer* container = nullptr;
    BarItemPresence* held = nullptr;
    NavigationDock* dock = nullptr;
    // Both are filled in by the container's builders: open when the closed face is built, close
    // once the opened page is, so close may not be called before open.
    std::function<void()> open;
    std::function<void(std::any)> close;
    w.navigator->addRoute(new HomeRoute([&](QWidget*) {
        auto* page = new QWidget();
        container = new OpenContainer({.closedBuilder = [&](std::function<void()> o) -> QWidget* {
                                           open = std::move(o);
                                           return new QWidget();
                                       },
                                       .openBuilder = [&](std::function<void(std::any)> c) -> QWidget* {
                                           close = std::move(c);
                                           return new QWidget();
                                       }},
                                      page);
        container->setGeometry(16, 100, 358, 80);
        dock = new NavigationDock({{&Glyphs::search(), "Home"}, {&Glyphs::copy(), "Proxies"}}, 0, [](int) {});
        held = new BarItemPresence(PresenceKind::held, dock, page);
        held->setGeometry(0, 609, 390, 91);
        return page;
    }));
    w.settle();
    w.flush();
    const auto contentShown = [&] {
        const auto layers = dock->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // isHidden looks at a layer's own flag; isVisible would also turn false when a widget
        // above it is hidden. all_of is true for an empty list, so the dock needs at least one
        // layer for this to say anything.
        return std::all_of(layers.begin(), layers.end(), [](QWidget* l) { return !l->isHidden(); });
    };
    ASSERT_TRUE(contentShown());

    open();
    for (int i = 0; i < 5; ++i)
        w.frame();
    // Coming in, the covering page takes the dock's presence without a spring.
    const double cover = container->route()->animation()->value();
    // Both bounds have to be strict: at 0 or 1 the dock's presence could match even if it did not
    // follow along the way.
    ASSERT_GT(cover, 0.0);
    ASSERT_LT(cover, 1.0);
    EXPECT_NEAR(held->presence(), 1.0 - cover, 0.02);
    w.settle();
    w.flush();
    EXPECT_NEAR(held->presence(), 0.0, 1e-6);
    EXPECT_FALSE(held->filled());
    EXPECT_FALSE(contentShown());

    // As soon as the page starts to leave the dock is whole again.
    close(std::any());
    w.frame();
    w.frame();
    // On the way out the dock does not retrace 1 - cover; after two frames it is already at
    // exactly 1.
    EXPECT_EQ(held->presence(), 1.0);
    EXPECT_TRUE(held->filled());
    EXPECT_TRUE(contentShown());
}

} // namespace
} // namespace vantor_ui
