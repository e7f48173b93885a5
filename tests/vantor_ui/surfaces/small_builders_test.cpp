/*
 * Tests the small building blocks that decide when a child widget is built again or kept, and the
 * helpers for dragged rows and sheet scrolling. The builder tests count builder calls and watch
 * the old child through a QPointer, which turns null on deletion, so both a needless rebuild and a
 * leaked child are noticed. The scope tests look values up from a descendant and again from above
 * the provider, where nothing may be found. Widgets stay hidden, so resize events are sent by
 * hand.
 */
#include "vantor_ui/surfaces/small_builders.h"

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/surfaces/fake_time.h"
#include "vantor_ui/surfaces/sheet_scroll.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/theme.h"

#include <QPointer>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

// An empty tag that makes this int scope a type of its own, so a lookup cannot meet another scope
// that also holds an int.
struct CountTag {};
using CountScope = Scope<int, CountTag>;

TEST(MemoBuilderTest, KeepsItsChildUntilDependenciesOrAReadScopeChange)
{
    QWidget root;
    auto* scope = new CountScope(&root, 1);
    int builds = 0;
    const auto builder = [&builds](QWidget* context) {
        // Reading the scope during a build is what ties the memo to it; the return value is not
        // needed. The widget is returned without a parent, and the memo adopts it.
        ++builds;
        (void)CountScope::of(context, 0);
        return new QWidget;
    };
    auto* memo = new MemoBuilder({1, QStringLiteral("a")}, builder, &root);
    EXPECT_EQ(builds, 1);
    QWidget* first = memo->child();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), memo);

    // The rows run on the same memo, so each list is compared with that of the row before,
    // starting from the list given to the constructor. That is why the three-element list rebuilds
    // the first time and not the second.
    const struct {
        QVariantList deps;
        bool rebuilds;
    } cases[] = {
        {{1, QStringLiteral("a")}, false}, // a new but equal list
        {{1, QStringLiteral("b")}, true},
        {{1, QStringLiteral("b"), 2}, true}, // longer
        {{1, QStringLiteral("b"), 2}, false},
        {{}, true},
    };
    for (const auto& c : cases) {
        const int before = builds;
        const QPointer<QWidget> kept = memo->child();
        memo->setDependencies(c.deps, builder);
        EXPECT_EQ(builds - before, c.rebuilds ? 1 : 0) << c.deps.size();
        EXPECT_EQ(kept.isNull(), c.rebuilds); // a rebuilt child is deleted, a kept one lives
    }

    // A new builder alone keeps the child.
    int otherBuilds = 0;
    QPointer<QWidget> kept = memo->child();
    // The last row left an empty list, so these dependencies are equal and only the builder
    // differs. It is stored but not called.
    memo->setDependencies({}, [&otherBuilds](QWidget*) { ++otherBuilds; return new QWidget; });
    EXPECT_EQ(otherBuilds, 0);
    EXPECT_EQ(memo->child(), kept);

    // The scope the first builder read changes: the latest builder builds again.
    scope->setValue(2);
    // This builder never reads the scope. The rebuild comes from the link made when the present
    // child was built by the first builder.
    EXPECT_EQ(otherBuilds, 1);
    EXPECT_TRUE(kept.isNull());
    ASSERT_NE(memo->child(), nullptr);
    scope->setValue(2); // equal value: no change
    EXPECT_EQ(otherBuilds, 1);
}

TEST(WidthBuilderTest, BuildsAgainOnlyWhenTheWidthOrBuilderChanges)
{
    QWidget root;
    std::vector<double> widths;
    auto* built = new WidthBuilder(
        [&widths](QWidget*, double w) {
            widths.push_back(w);
            return new QWidget;
        },
        &root);
    // builds is a running total. Changes in height keep the child. Going from 320 to 321 and back
    // builds twice, as only the latest width is remembered and earlier children are not cached.
    const struct {
        QSize size;
        std::size_t builds;
    } steps[] = {
        {{320, 100}, 1}, {{320, 480}, 1}, {{320, 12}, 1}, {{321, 12}, 2}, {{320, 12}, 3},
    };
    for (const auto& s : steps) {
        const std::size_t buildsBefore = widths.size();
        const QPointer<QWidget> before = built->child();
        built->resize(s.size);
        QResizeEvent e(s.size, {});
        QCoreApplication::sendEvent(built, &e); // hidden widgets get no resize event
        EXPECT_EQ(widths.size(), s.builds) << s.size.width() << "x" << s.size.height();
        ASSERT_NE(built->child(), nullptr);
        // A kept child still has to follow the new height.
        EXPECT_EQ(built->child()->size(), s.size);
        if (widths.size() == buildsBefore) // kept: the very same subtree
            EXPECT_EQ(built->child(), before.data());
    }
    // Exactly three entries also show that the constructor did not build; the first build waits
    // for a size.
    EXPECT_EQ(widths, (std::vector<double>{320, 321, 320}));

    // A new builder at the same width builds again.
    int others = 0;
    const QPointer<QWidget> kept = built->child();
    built->setBuilder([&others](QWidget*, double) { ++others; return new QWidget; });
    // setBuilder builds at once and does not wait for the next resize.
    EXPECT_EQ(others, 1);
    EXPECT_TRUE(kept.isNull());

    WidthMemo memo;
    int a = 0;
    // The first call finds nothing stored, returns false and remembers the width and the key, so
    // the same pair can be reused on the second call.
    EXPECT_FALSE(memo.reuse(320, &a));
    EXPECT_TRUE(memo.reuse(320, &a));
    EXPECT_FALSE(memo.reuse(320.0000001, &a)); // exact, no tolerance
}

TEST(KeepScopeTest, HoldsTheChildUnchangedAndIsFoundFromBelow)
{
    QWidget root;
    auto* page = new QWidget;
    auto* inner = new QWidget(page);
    auto* keep = new KeepScope(page, &root);
    EXPECT_EQ(keep->child(), page);
    EXPECT_EQ(page->parentWidget(), keep);
    EXPECT_TRUE(keep->wantsKeepAlive());
    EXPECT_EQ(KeepScope::of(inner), keep);
    // The lookup goes upwards only: the root is above the scope and does not see it.
    EXPECT_EQ(KeepScope::of(&root), nullptr);
    keep->resize(200, 80);
    QResizeEvent e(QSize(200, 80), {});
    QCoreApplication::sendEvent(keep, &e);
    EXPECT_EQ(page->size(), QSize(200, 80));
}

TEST(ProxyDecoratorTest, ScalesAndMarksTheDraggedRowByTheEasedProgress)
{
    // The scale is 1 + 0.02 times the eased progress, so 0.5 gives 1.01. A value below 0 is held
    // at 0 and does not shrink the row.
    const struct {
        double value, progress, scale;
    } cases[] = {{0.0, 0.0, 1.0}, {1.0, 1.0, 1.02}, {0.5, 0.5, 1.01}, {-1.0, 0.0, 1.0}};
    for (const auto& c : cases) {
        const ProxyDecorationLook look = proxyDecorationAt(c.value);
        EXPECT_NEAR(look.progress, c.progress, 1e-9) << c.value;
        EXPECT_NEAR(look.scale, c.scale, 1e-9) << c.value;
    }
    // At 0, 0.5 and 1 ease-in-out equals a straight line, so the table cannot tell them apart. A
    // quarter can.
    EXPECT_NEAR(proxyDecorationAt(0.25).progress, Curves::easeInOut()->transform(0.25), 1e-12);

    QWidget root;
    Theme::install(&root, ThemeData::create());
    AnimationController drag(std::chrono::milliseconds(100));
    auto* row = new QWidget;
    auto* inRow = new QWidget(row);
    QWidget* decorated = commonProxyDecorator(row, &drag, &root);
    auto* surface = qobject_cast<Surface*>(row->parentWidget());
    // The row must sit directly in the surface; with any other parent the cast gives null and the
    // checks below could not run.
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->args().clipBehavior, ClipBehavior::none);
    EXPECT_EQ(surface->args().elevation, 0.0);
    EXPECT_FALSE(surface->args().absorbsHits);
    EXPECT_TRUE(decorated->isAncestorOf(row));
    EXPECT_EQ(ProxyDecoratorProvider::of(inRow, {}), (ProxyDecoration{true, 0.0}));

    // The controller is never run. Setting its value is enough to move both the look and the value
    // read from inside the row, without a new decorator.
    drag.setValue(1.0);
    EXPECT_EQ(ProxyDecoratorProvider::of(inRow, {}), (ProxyDecoration{true, 1.0}));
    EXPECT_NEAR(static_cast<ProxyDecorated*>(decorated)->look().scale, 1.02, 1e-12);
}

QAbstractScrollArea* tallArea(QWidget* parent)
{
    auto* area = new QAbstractScrollArea(parent);
    // A scroll bar clamps its value to its range, so offsets such as 120 and 300 need this room to
    // be kept.
    area->verticalScrollBar()->setRange(0, 1000); // a plain area leaves its range to its owner
    return area;
}

TEST(SheetScrollControllerTest, TheSheetsControllerInsideASheetAPlainOneOutside)
{
    QWidget root;
    auto* sheet = new QWidget(&root);
    auto* inSheet = new QWidget(sheet);
    std::vector<double> asked;
    auto sheetMade = std::make_shared<PageScrollController>(0.0);
    new SheetScrollScope(sheet, SheetScrollScopeData{std::make_shared<const std::function<
                                    std::shared_ptr<PageScrollController>(double)>>([&](double offset) {
                                    // Records the offset, to show that the wanted start position
                                    // is passed on to the sheet.
                                    asked.push_back(offset);
                                    return sheetMade;
                                })});

    EXPECT_EQ(sheetScrollController(inSheet, 40), sheetMade);
    EXPECT_EQ(asked, std::vector<double>{40});

    // The root is outside the sheet, so a separate controller is made for it with the given
    // offset.
    const auto plain = sheetScrollController(&root, 120);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain, sheetMade);
    EXPECT_EQ(plain->initialScrollOffset(), 120);
    EXPECT_EQ(plain->offset(), 120); // no list yet
    EXPECT_EQ(sheetScrollController(&root)->initialScrollOffset(), 0);

    // A fresh list starts at the initial offset; its replacement keeps where the user scrolled.
    auto* first = tallArea(&root);
    plain->attach(first);
    EXPECT_EQ(first->verticalScrollBar()->value(), 120);
    first->verticalScrollBar()->setValue(300);
    EXPECT_EQ(plain->offset(), 300);
    auto* rebuilt = tallArea(&root);
    // The second argument names the list being replaced; its position of 300 is carried over in
    // place of the initial 120.
    plain->attach(rebuilt, first);
    EXPECT_EQ(rebuilt->verticalScrollBar()->value(), 300);
    delete rebuilt;
    EXPECT_FALSE(plain->hasClients());
    // With its list deleted the controller falls back to the initial offset, not to the last
    // position of 300.
    EXPECT_EQ(plain->offset(), 120);
}

} // namespace
} // namespace vantor_ui
