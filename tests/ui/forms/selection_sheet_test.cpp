/*
 * Checks the sheet that offers choices in sections: its search, its empty states, scrolling to the
 * current value, its layout and the mode in which picked choices leave. The fixture builds a sheet
 * over plain strings, with callbacks that read the current value from a field and log each pick in
 * another. Tests then drive the view directly through calls such as search, select and
 * refreshCurrent, and settle the window before they read positions or counts. Choices are
 * addressed by a section and an item index, both counted from 0.
 */
#include "form_fixture.h"

#include "ui/forms/selection_sheet.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/text_label.h"

namespace kolven::ui {
namespace {

using testing::FormTest;

// Makes n labels numbered from 0: names(3) gives "Node 0", "Node 1" and "Node 2".
std::vector<QString> names(int n, const QString& stem = QStringLiteral("Node "))
{
    std::vector<QString> out;
    for (int i = 0; i < n; ++i)
        out.push_back(stem + QString::number(i));
    return out;
}

class SelectionSheetTest : public FormTest {
protected:
    SelectionSheetView* open(std::vector<SelectionSection<QString>> sections, bool removeOnSelect = false,
                             std::optional<QString> emptyText = std::nullopt)
    {
        // The callbacks refer to the fixture's fields, so a test can change the current value
        // while the sheet is open. In the scroll test below, refreshCurrent follows such a change.
        auto* sheet = makeSelectionSheet<QString>({.title = QStringLiteral("Pick"),
                                                   .sections = std::move(sections),
                                                   .labelOf = [](const QString& s) { return s; },
                                                   .selectedOf = [this] { return current; },
                                                   .onSelected = [this](const QString& s) { picked << s; },
                                                   .emptyText = std::move(emptyText),
                                                   .removeOnSelect = removeOnSelect});
        push(sheet);
        return sheet;
    }
    std::optional<QString> current;
    QStringList picked;
};

TEST_F(SelectionSheetTest, SearchFromTenChoicesAndStaysWhileTyped)
{
    // Nine choices are one short of the limit; the sheet after it reaches ten only by adding up
    // its sections, 4 + 6.
    SelectionSheetView* nine = open({{.items = names(9)}});
    EXPECT_FALSE(nine->offersSearch());
    w.navigator->pop();
    w.settle();

    SelectionSheetView* ten = open({{.items = names(4)}, {.title = QStringLiteral("More"), .items = names(6, QStringLiteral("Relay "))}});
    EXPECT_TRUE(ten->offersSearch());
    ten->search(QStringLiteral("   "));
    EXPECT_EQ(ten->matchingCount(), 10) << "blanks are no terms";
    ten->search(QStringLiteral("relay 3"));
    ASSERT_EQ(ten->matchingSections().size(), 1u);
    // A matching section keeps its original index: "relay 3" finds "Relay 3" in section 1,
    // although that section is now first in the result.
    EXPECT_EQ(ten->matchingSections()[0].section, 1);
    ten->search(QStringLiteral("nothing like it"));
    // Whether search is offered depends on all the choices and not on the matches, or the field
    // would vanish under a text that matches nothing and could not be cleared.
    EXPECT_TRUE(ten->offersSearch());
    // No match while searching shows no results, also without an empty text.
    EXPECT_EQ(ten->showing(), SelectionSheetView::Showing::noResults);
}

TEST_F(SelectionSheetTest, ARowWithATwoLineDescriptionIsTallEnoughForBothLines)
{
    // Measured as one line, the description's second line drew over the next row's title.
    const QString longText = QStringLiteral("Respect rules routes the DNS connections by the rules and needs a proxy "
                                            "server to be named, which is looked up first through the default servers");
    open({{.items = {QStringLiteral("Respect rules"), QStringLiteral("IPv6")},
           .subtitleOf = [longText](const QString& s) {
               return s == QStringLiteral("IPv6") ? std::nullopt : std::optional<QString>(longText);
           }}});
    w.settle();
    int checked = 0;
    for (auto* row : w.root.findChildren<vantor_ui::DecorationListItem*>(QStringLiteral("SelectionRow"))) {
        // Only the visible row with the long description is measured; the other row has no
        // description.
        if (!row->isVisible() || row->accessibleName() != QStringLiteral("Respect rules"))
            continue;
        auto* subtitle = row->findChild<vantor_ui::TooltipText*>();
        // A row can hold more than one text of this type, so the description is picked by its
        // content.
        for (auto* t : row->findChildren<vantor_ui::TooltipText*>())
            if (t->label()->text() == longText)
                subtitle = t;
        ASSERT_TRUE(subtitle);
        // The text has to wrap to two lines at this width, otherwise the height checks below would
        // prove nothing.
        ASSERT_EQ(subtitle->label()->linesAt(subtitle->width()).size(), 2);
        EXPECT_GE(subtitle->height(), subtitle->label()->heightForWidth(subtitle->width()));
        // The description must also end inside its own row, so that it cannot reach the next one.
        EXPECT_LE(subtitle->geometry().bottom(), row->row()->height());
        ++checked;
    }
    // Guards against a loop that skipped every row and so checked nothing.
    EXPECT_EQ(checked, 1);
}

TEST_F(SelectionSheetTest, EmptyChoicesShowTheEmptyTextOrAnEmptyList)
{
    SelectionSheetView* bare = open({{.items = {}}});
    EXPECT_EQ(bare->showing(), SelectionSheetView::Showing::list);
    w.navigator->pop();
    w.settle();
    SelectionSheetView* withText = open({{.items = {}}}, false, QStringLiteral("No groups yet"));
    EXPECT_EQ(withText->showing(), SelectionSheetView::Showing::empty);
}

TEST_F(SelectionSheetTest, CurrentValueFarDownIsRevealedOnceAndAMissingOneNever)
{
    current = QStringLiteral("Other");
    SelectionSheetView* missing = open({{.items = names(200)}});
    EXPECT_FALSE(missing->located());
    // A value that is not among the choices must not leave a scroll waiting for later either.
    EXPECT_FALSE(missing->revealScheduled());
    // Where a list starts when nothing is revealed.
    const double start = missing->list()->scrollOffset();
    w.navigator->pop();
    w.settle();

    current = QStringLiteral("Node 150");
    SelectionSheetView* sheet = open({{.items = names(200)}});
    w.settle();
    ASSERT_TRUE(sheet->located());
    const double revealed = sheet->list()->scrollOffset();
    // A loose lower bound, 100 * 50.0 = 5000 beyond the start, so the test need not know the exact
    // row height or where in the view the row lands.
    EXPECT_GT(revealed, start + 100 * 50.0);
    // The user scrolls back; a later change of the current value does not scroll again.
    sheet->list()->setScrollOffset(start);
    current = QStringLiteral("Node 190");
    // Makes the sheet read the current value again. The offset must stay where the user left it,
    // since the one reveal has been used.
    sheet->refreshCurrent();
    w.settle();
    EXPECT_DOUBLE_EQ(sheet->list()->scrollOffset(), start);
}

// The list learns its top padding (the bar's height) once laid out; it used to keep its first
// row in place and scroll the padding away, so the first section's title was drawn under the bar.
TEST_F(SelectionSheetTest, TheFirstSectionTitleStartsBelowTheBarInASheetAndOnAPage)
{
    for (const bool inSheet : {true, false}) {
        SCOPED_TRACE(inSheet ? "bottom sheet" : "page");
        // Captures nothing and is copied into the route's builder, so the builder does not depend
        // on this loop's variables.
        const auto make = [] {
            return makeSelectionSheet<QString>({.title = QStringLiteral("Add setting"),
                                                .sections = {{.title = QStringLiteral("Options"), .items = names(12)},
                                                             {.title = QStringLiteral("Fake-IP"), .items = names(4)}},
                                                .labelOf = [](const QString& s) { return s; }});
        };
        auto* host = new QWidget;
        push(host);
        if (inSheet)
            (void)vantor_ui::showSheetRoute([make](QWidget*) -> QWidget* { return make(); }, host);
        else
            push(make());
        w.settle();
        SelectionSheetView* sheet = nullptr;
        // Looks for a visible view, because a search by type alone could also return a hidden one.
        for (auto* s : w.root.findChildren<SelectionSheetView*>())
            if (s->isVisible())
                sheet = s;
        ASSERT_NE(sheet, nullptr);
        vantor_ui::AppBar* bar = sheet->scaffold()->appBar();
        ASSERT_NE(bar, nullptr);
        // The bar's lower edge, converted to the sheet's coordinates so that it can be compared
        // with the title's position.
        const double barBottom = bar->mapTo(sheet, QPoint(0, bar->height())).y();
        const auto header = sheet->list()->rowRect(0);
        ASSERT_TRUE(header);
        const QMarginsF pad = vantor_ui::ListHeader::paddingOf(sheet->list());
        // Adds up the viewport's place in the sheet, the first row's top within the viewport and
        // the header's own top padding. With 0, 64 and 12, for instance, the title would start at
        // 76.
        const double titleTop = sheet->list()->viewport()->mapTo(sheet, QPoint(0, 0)).y() + header->top() + pad.top();
        EXPECT_GE(titleTop, barBottom) << "the section title starts at " << titleTop << ", the bar ends at " << barBottom;
        w.navigator->pop();
        w.settle();
        if (!inSheet) {
            // The pushed page lies over its host page, so a second pop takes the host away as
            // well.
            w.navigator->pop();
            w.settle();
        }
    }
}

// In a bottom sheet the choices fill the sheet: the view gives no height of its own, and the
// sheet once took that for none and stood it zero high, an empty sheet over the page.
TEST_F(SelectionSheetTest, InABottomSheetTheChoicesFillTheSheet)
{
    auto* host = new QWidget;
    push(host);
    (void)vantor_ui::showSheetRoute(
        [](QWidget*) -> QWidget* {
            return makeSelectionSheet<QString>({.title = QStringLiteral("Add setting"),
                                                .sections = {{.title = QStringLiteral("Options"), .items = names(12)}},
                                                .labelOf = [](const QString& s) { return s; }});
        },
        host);
    w.settle();
    SelectionSheetView* sheet = w.root.findChild<SelectionSheetView*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->parentWidget(), nullptr);
    EXPECT_GT(sheet->height(), 200);
    // Equal heights show that the view fills its parent; the lower bound above rules out that both
    // are nearly zero.
    EXPECT_EQ(sheet->height(), sheet->parentWidget()->height());
    EXPECT_GT(sheet->list()->viewport()->height(), 100) << "the rows have room below the bar";
}

TEST_F(SelectionSheetTest, PicksReportInNormalModeAndLeaveInRemovalMode)
{
    SelectionSheetView* sheet = open({{.title = QStringLiteral("A"), .items = {QStringLiteral("a1")}},
                                      {.title = QStringLiteral("B"), .items = {QStringLiteral("b1"), QStringLiteral("b2")}}},
                                     true);
    // Starts the removal of section 0, item 0. The choice counts as leaving at once and as gone
    // only after the animation has run.
    sheet->select({0, 0});
    EXPECT_TRUE(sheet->isLeaving({0, 0}));
    w.frame(std::chrono::milliseconds(150));
    w.settle();
    EXPECT_TRUE(sheet->hasLeft({0, 0}));
    // The section went with its only item.
    ASSERT_EQ(sheet->matchingSections().size(), 1u);
    // The remaining section is still number 1, so the picks below use the original indexes, and
    // item 1 stays item 1 after item 0 has left.
    EXPECT_EQ(sheet->matchingSections()[0].section, 1);
    sheet->select({1, 0});
    w.settle();
    // One choice is left at this point, so the sheet has to stay open.
    EXPECT_FALSE(closed);
    // The last choice closes the sheet instead of animating.
    sheet->select({1, 1});
    w.settle();
    EXPECT_TRUE(closed);
    // Each pick is reported once and in order, the one that closed the sheet included.
    EXPECT_EQ(picked, (QStringList{QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("b2")}));
}

} // namespace
} // namespace kolven::ui
