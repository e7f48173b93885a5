/*
 * Checks the rows made by the list item helpers in a test window: how they answer a tap, which
 * widget they are inside and outside a section, which menu or page they open, and whether they
 * keep their height in a column that is too short. A small helper puts rows on a page of the root
 * navigator and clicks them, and the tests then read the recorded callback values or the
 * navigator. Rows in a section also learn their place in it, which is checked through the
 * decorated item. The height test builds its own scrolling column instead of using the helper.
 */
#include "../vantor_ui/routes/routes_fixture.h"

#include "ui/list_item.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/surfaces/press_surface.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

using vantor_ui::testing::RoutesWindow;

// A page on the root navigator that holds the rows under test.
struct ListItemWindow {
    ListItemWindow()
    {
        page = new QWidget();
        layout = new QVBoxLayout(page);
        // The route's builder hands out the page made above, so the page and its layout have to
        // exist before the route is added.
        w.navigator->addRoute(new vantor_ui::HomeRoute([this](QWidget*) { return page; }));
        vantor_ui::setRootNavigator(w.navigator);
    }
    // Clears the global pointer before the window member, and the navigator with it, is destroyed.
    ~ListItemWindow() { vantor_ui::setRootNavigator(nullptr); }
    // The layout gives the row to the page, which then owns it. Settling here gives the row its
    // final size, which tap() needs to find the middle.
    QWidget* add(QWidget* row)
    {
        layout->addWidget(row);
        w.settle();
        w.flush();
        return row;
    }
    // A click where a finger would land: on the deepest widget under the row's left part.
    void tap(QWidget* row)
    {
        // Near the left edge and halfway down, so a row 56 pixels high is hit at (24, 28), away
        // from a control at its right end.
        const QPoint at(24, row->height() / 2);
        QWidget* target = row->childAt(at);
        // childAt() gives null where no child covers the point; the row itself then takes the
        // click.
        if (!target)
            target = row;
        // The click position counts from the target's own corner, so the point is converted from
        // the row's coordinates.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(row, at));
        w.settle();
        w.flush();
    }
    RoutesWindow w;
    QWidget* page = nullptr;
    QVBoxLayout* layout = nullptr;
};

TEST(ListItemTest, AToggleRowFlipsOnTapAndWithoutAHandlerNeitherRowNorSwitchReacts)
{
    ListItemWindow d;
    QList<bool> changes;
    // Grouped and plain rows are built from different widgets, so both have to show the same
    // behaviour.
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        QWidget* row = d.add(ListItem::toggle({.title = QStringLiteral("Allow LAN"), .grouped = grouped}, true,
                                              [&](bool v) { changes << v; }));
        d.tap(row);
        // The row starts on, so one tap must report false, and exactly once: a tap handled by both
        // the row and its switch would leave two values here.
        ASSERT_EQ(changes, QList<bool>{false});
        changes.clear();

        // An empty handler makes the row inert. The switch must then refuse input as well, or it
        // would flip without anyone being told.
        QWidget* inert = d.add(ListItem::toggle({.title = QStringLiteral("IPv6"), .grouped = grouped}, false, {}));
        auto* control = inert->findChild<vantor_ui::Switch*>();
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->isInteractive());
        if (auto* item = qobject_cast<vantor_ui::DecorationListItem*>(inert))
            EXPECT_FALSE(item->options().onTap);
        else
            EXPECT_NE(qobject_cast<vantor_ui::ListRow*>(inert), nullptr); // no press surface
    }
}

TEST(ListItemTest, RowsOutsideASectionShowPressFeedbackOnlyWhenTappableAndGroupedRowsTakeTheirPlace)
{
    ListItemWindow d;
    EXPECT_NE(qobject_cast<vantor_ui::ListRow*>(ListItem::plain({.title = QStringLiteral("A")})), nullptr);
    QWidget* tappable = ListItem::plain({.title = QStringLiteral("B"), .onTap = [] {}});
    EXPECT_NE(qobject_cast<vantor_ui::PressSurface*>(tappable), nullptr);
    delete tappable;

    auto* first = ListItem::plain({.title = QStringLiteral("First"), .grouped = true});
    // An open row stands in its open container and still takes its place.
    auto* opener = ListItem::open({.title = QStringLiteral("Opener"), .grouped = true}, [] { return new QWidget(); });
    auto* second = ListItem::plain({.title = QStringLiteral("Second"), .grouped = true});
    // Three rows, so that start, middle and end each occur once.
    d.add(vantor_ui::generateSection({first, opener, second}, QStringLiteral("Section")));
    EXPECT_EQ(qobject_cast<vantor_ui::DecorationListItem*>(first)->position(), vantor_ui::ItemPosition::start);
    ASSERT_NE(vantor_ui::DecorationListItem::within(opener), nullptr);
    EXPECT_EQ(vantor_ui::DecorationListItem::within(opener)->position(), vantor_ui::ItemPosition::middle);
    EXPECT_EQ(qobject_cast<vantor_ui::DecorationListItem*>(second)->position(), vantor_ui::ItemPosition::end);
    // The container around the opener must not add height, or the rows of the section would no
    // longer meet evenly.
    EXPECT_EQ(opener->height(), vantor_ui::DecorationListItem::within(opener)->height());
    // The first row's neighbour is the decorated item inside the container, not the container.
    EXPECT_EQ(qobject_cast<vantor_ui::DecorationListItem*>(first)->nextRow(), vantor_ui::DecorationListItem::within(opener));
}

TEST(ListItemTest, AnOptionsRowMarksTheCurrentOptionAndATapOnTheRowOpensTheSameMenu)
{
    ListItemWindow d;
    QWidget* row = d.add(ListItem::options({.title = QStringLiteral("Mode"), .grouped = true},
                                           {QStringLiteral("Rule"), QStringLiteral("Global"), QStringLiteral("Direct")},
                                           1, [](int) {}));
    auto* anchor = row->findChild<vantor_ui::PopupAnchor*>();
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->route(), nullptr);
    d.tap(row);
    ASSERT_NE(anchor->route(), nullptr);
    // The menu may be the route's page, lie inside that page, or, when the route has no page, hang
    // elsewhere under the window, so the search covers all three.
    QWidget* top = d.w.navigator->currentRoute()->page();
    auto* menu = top ? (qobject_cast<vantor_ui::PopupMenu*>(top) ? qobject_cast<vantor_ui::PopupMenu*>(top)
                                                                  : top->findChild<vantor_ui::PopupMenu*>())
                     : d.w.root.findChild<vantor_ui::PopupMenu*>();
    ASSERT_NE(menu, nullptr);
    QList<bool> marks;
    for (const auto& item : menu->entries())
        marks << (item->checked == true);
    // The current index is 1, so of Rule, Global and Direct just the second carries the mark.
    EXPECT_EQ(marks, (QList<bool>{false, true, false}));
}

TEST(ListItemTest, AnOpenRowPushesItsPageAndHandsOnWhatItClosedWith)
{
    ListItemWindow d;
    std::optional<int> got;
    QWidget* row = d.add(ListItem::open({.title = QStringLiteral("Hosts")}, [] { return new QWidget(); },
                                        [&](std::any v) {
                                            // The pointer form of any_cast gives null for another
                                            // type instead of throwing, so got stays empty unless
                                            // the page closed with an int.
                                            if (auto* i = std::any_cast<int>(&v))
                                                got = *i;
                                        }));
    // Counted beforehand because the home route is already on the navigator.
    const auto before = d.w.navigator->routes().size();
    d.tap(row);
    ASSERT_EQ(d.w.navigator->routes().size(), before + 1);
    d.w.navigator->pop(7);
    d.w.settle();
    d.w.flush();
    EXPECT_EQ(got, 7);
}

} // namespace
} // namespace kolven::ui

namespace kolven::ui {
namespace {

TEST(ListItemTest, RowsInATooShortColumnKeepTheirHeightAndTheColumnScrolls)
{
    RoutesWindow w;
    auto* scroll = new QScrollArea(&w.root);
    // The scroll area resizes the column with its viewport and can shrink it down to its minimum
    // height. Rows that did not claim their height as a minimum would be squeezed here instead of
    // making the column scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(0);
    std::vector<QWidget*> rows;
    for (bool grouped : {true, false}) {
        std::vector<QWidget*> section;
        section.push_back(ListItem::plain({.title = QStringLiteral("Plain"), .grouped = grouped}));
        section.push_back(ListItem::toggle({.title = QStringLiteral("Switch"), .subtitle = QStringLiteral("On"),
                                            .grouped = grouped},
                                           true, [](bool) {}));
        section.push_back(ListItem::plain({.title = QStringLiteral("Tappable"), .onTap = [] {}, .grouped = grouped}));
        rows.insert(rows.end(), section.begin(), section.end());
        layout->addWidget(vantor_ui::generateSection(section, QStringLiteral("Section")));
    }
    layout->addStretch(1);
    scroll->setWidget(column);
    // The viewport is 160 pixels high, too short for two sections of three rows.
    scroll->setGeometry(0, 0, 390, 160);
    scroll->show();
    w.settle();
    w.flush();
    for (QWidget* row : rows) {
        SCOPED_TRACE(row->metaObject()->className());
        // A row whose height depends on its width, as with wrapped text, is measured at the width
        // it was given; the others by their size hint.
        const int natural = row->hasHeightForWidth() ? row->heightForWidth(row->width()) : row->sizeHint().height();
        EXPECT_GE(row->height(), natural);
        EXPECT_GE(row->height(), static_cast<int>(ListItem::kMinHeight));
    }
    // A maximum above 0 means the column is taller than the viewport.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the column scrolls instead";
}

} // namespace
} // namespace kolven::ui
