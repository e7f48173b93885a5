/*
 * Checks the form pages and the rows they are built from, in a window where the fixture has made
 * its navigator the root. Most tests build a page with a few rows, push it and let the window
 * settle before they read geometry, colours or focus order, since a row built loose takes its
 * theme and text scale from the window only once it stands there. Others test a single widget or
 * the pure width calculation without pushing anything. Desktop behaviour in a side sheet has its
 * own fixture with a low, wide window.
 */
#include "form_fixture.h"

#include "ui/forms/entry_button.h"
#include "ui/forms/error_banner.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "ui/forms/info_message_button.h"
#include "ui/list_item.h"
#include "vantor_ui/focus/page_focus.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/sheets/side_sheet.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/measure.h"
#include "warning_collector.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace kolven::ui {
namespace {

using testing::FormTest;

// Runs in the fixture's default window, phone-sized at 390 by 700.
class FormPageTest : public FormTest {};

// The banner is part of the page from the start with height 0, so an error only changes its
// height. The height must move through values between 0 and full, not jump.
TEST_F(FormPageTest, BannerTakesNoSpaceUntilThereIsAnErrorThenGrowsInPlace)
{
    auto* page = new FormPage({.title = QStringLiteral("Port"), .children = {new QWidget}});
    push(page);
    ErrorBanner* banner = page->banner();
    EXPECT_EQ(banner->height(), 0);

    page->setError(QStringLiteral("Port cannot be empty"));
    w.frame();
    w.frame();
    // Part of the way after a few frames, the whole message after 300 ms.
    const int early = banner->height();
    w.frame(std::chrono::milliseconds(300));
    w.settle();
    const int full = banner->height();
    EXPECT_GT(early, 0);
    // Strictly less than the settled height: a banner that appeared at full size at once would
    // fail here.
    EXPECT_LT(early, full);
    EXPECT_GE(full, 16 + 16 + 20);
    EXPECT_EQ(banner->label()->text(), QStringLiteral("Port cannot be empty"));

    // Clearing the error must give the space back.
    page->setError(std::nullopt);
    w.settle();
    EXPECT_EQ(banner->height(), 0);
}

// Over a side sheet the page behind showed through the rows: the scroll area had turned the
// translucent column's fill on, so the sheet's surface under it was never painted.
TEST_F(FormPageTest, TheScrollingColumnLetsTheSurfaceBelowItShow)
{
    auto* page = new FormPage({.title = QStringLiteral("Port"), .children = {new QWidget}});
    push(page);
    // Found by its object name, so renaming the column in the page breaks this lookup.
    auto* content = page->findChild<QWidget*>(QStringLiteral("FormPageContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->testAttribute(Qt::WA_TranslucentBackground));
    // QScrollArea::setWidget() turns this property on for the widget it is given, so the page has
    // to turn it off after that call and not before.
    EXPECT_FALSE(content->autoFillBackground());
}

// A desktop window short enough that a settings form overflows its side sheet.
class FormSideSheetTest : public FormTest {
protected:
    FormSideSheetTest() : FormTest(false, QSize(1000, 420)) {}
};

// The side sheet showed the platform's own bar with its arrows; only the kit's bar may show, and it
// follows the rows.
TEST_F(FormSideSheetTest, ALongSheetShowsTheKitsBarAndNoPlatformBar)
{
    // The sheet builds the page and its widgets own it from then on. The QPointer goes null if the
    // page is deleted, and stays null if the builder never ran, which the assertion below catches.
    QPointer<FormPage> page;
    vantor_ui::showSheetRoute(
        [&](QWidget*) {
            std::vector<QWidget*> rows;
            // 24 rows of at least 56 make 1344 pixels, far more than the 420 of the window's
            // height.
            for (int i = 0; i < 24; ++i) {
                auto* row = new QWidget;
                row->setMinimumHeight(56);
                rows.push_back(row);
            }
            page = new FormPage({.title = QStringLiteral("System"), .children = rows});
            return page.data();
        },
        w.navigator->currentRoute()->page());
    w.settle();
    auto* side = qobject_cast<vantor_ui::ModalSideSheetRoute*>(w.navigator->currentRoute());
    ASSERT_NE(side, nullptr);
    ASSERT_TRUE(page);
    // The search for platform bars below covers the sheet's host, so the page must really be
    // inside it for the result to count.
    ASSERT_TRUE(side->host()->isAncestorOf(page));

    QScrollArea* area = page->scrollArea();
    // Qt's own bar stays hidden but still holds the scroll range and position; the kit's bar
    // follows it.
    QScrollBar* own = area->verticalScrollBar();
    ASSERT_GT(own->maximum(), 0) << "the rows must overflow the sheet";
    for (const QScrollBar* platform : side->host()->findChildren<QScrollBar*>())
        EXPECT_FALSE(platform->isVisible());

    const auto bars = area->findChildren<vantor_ui::ListScrollbar*>();
    ASSERT_EQ(bars.size(), 1);
    const vantor_ui::ListScrollbar* bar = bars.front();
    EXPECT_TRUE(bar->isVisible());
    // Beside the rows, along their whole height, over the right edge of the viewport.
    const QRect viewport = area->viewport()->geometry();
    EXPECT_EQ(bar->geometry().right(), viewport.right());
    EXPECT_EQ(bar->height(), viewport.height());
    const vantor_ui::ScrollbarThumb top = bar->thumb();
    // Unscrolled, the thumb starts at the top, and it is shorter than the bar because part of the
    // rows is out of sight.
    EXPECT_EQ(top.start, 0);
    EXPECT_LT(top.length, bar->height());

    own->setValue(own->maximum());
    w.frame();
    EXPECT_GT(bar->presence(), 0);
    // At the end of the range the thumb must touch the bottom of the bar: its start plus its
    // length is the bar's height.
    EXPECT_DOUBLE_EQ(bar->thumb().start + bar->thumb().length, bar->height());
}

// The page describes its save button as an optional action, read here without showing the page. It
// is missing when showSave is false, even though a handler was given.
TEST_F(FormPageTest, SaveActionFollowsShowSaveAndSaving)
{
    int saves = 0;
    const auto onSave = [&saves] { ++saves; };
    FormPage plain({.title = QStringLiteral("A"), .onSave = onSave});
    ASSERT_TRUE(plain.saveAction());
    EXPECT_EQ(plain.saveAction()->tooltip, QStringLiteral("Save"));
    EXPECT_EQ(plain.saveAction()->glyph, &vantor_ui::Glyphs::check());
    plain.saveAction()->onPressed();
    EXPECT_EQ(saves, 1);

    FormPage busy({.title = QStringLiteral("A"), .onSave = onSave, .saveTooltip = QStringLiteral("Confirm"), .saving = true});
    ASSERT_TRUE(busy.saveAction());
    EXPECT_TRUE(busy.saveAction()->isLoading);
    // While saving, the action carries no handler, so a second press cannot save twice.
    // setSaving(false) brings the handler back.
    EXPECT_FALSE(busy.saveAction()->onPressed);
    EXPECT_EQ(busy.saveAction()->tooltip, QStringLiteral("Confirm"));
    busy.setSaving(false);
    EXPECT_TRUE(busy.saveAction()->onPressed);

    FormPage without({.title = QStringLiteral("A"), .onSave = onSave, .showSave = false});
    EXPECT_FALSE(without.saveAction());
}

// The button must lie outside the scroll area, so that it stays in place however long the rows
// are.
TEST_F(FormPageTest, BottomButtonIsPinnedBelowTheScrollingRows)
{
    auto* button = new vantor_ui::FilledButton({.label = QStringLiteral("Sign in"), .onPressed = [] {}});
    auto* page = new FormPage({.title = QStringLiteral("A"), .showSave = false, .children = {new QWidget}, .bottomButton = button});
    push(page);
    const QRect list = page->scrollArea()->geometry();
    // The button may sit inside a padded wrapper, so its position is mapped to the page before it
    // is compared with the list's lower edge.
    const QPoint buttonTop = button->mapTo(page, QPoint(0, 0));
    EXPECT_GE(buttonTop.y(), page->scrollArea()->mapTo(page, QPoint(0, list.height())).y());
    // Padded 16 at the sides.
    EXPECT_EQ(buttonTop.x(), 16);
    EXPECT_EQ(button->width(), page->width() - 32);
}

// A gap of 16 separates label and control. The label gets its own width up to half of the rest,
// (316 - 16) / 2 = 150, and an expanding control takes what remains: 316 - 16 - 60 = 240.
TEST_F(FormPageTest, RowSplitsItsWidthBetweenLabelAndControl)
{
    const struct {
        double width;
        double label;
        bool trailing;
        std::optional<double> trailingWidth;
        double expectLabel;
        double expectTrailing;
    } cases[] = {
        {316, 400, true, std::nullopt, 150, 150},  // a long label stops at half of the width less 16
        {316, 60, true, std::nullopt, 60, 240},    // a short one leaves the rest to the control
        {316, 60, true, 40.0, 60, 40},             // a control that does not expand keeps its width
        {316, 400, false, std::nullopt, 316, 0},   // without a control the label takes the row
    };
    for (const auto& c : cases) {
        const auto s = FormRow::splitWidth(c.width, c.label, c.trailing, c.trailingWidth);
        EXPECT_DOUBLE_EQ(s.label, c.expectLabel) << c.label;
        EXPECT_DOUBLE_EQ(s.trailing, c.expectTrailing) << c.label;
    }
}

// The label breaks into two lines at most and reports that it was cut, which is when the whole
// title is offered as a tooltip.
TEST_F(FormPageTest, LongRowTitleIsCutAtTwoLinesAndOfferedWhole)
{
    const QString longTitle = QStringLiteral("A very long label that goes on and on well past what two lines of a "
                                             "narrow row can hold without cutting it");
    auto* field = new FormRowTextField({.initialValue = QStringLiteral("7890"),
                                        .obscureText = false,
                                        .autofocus = false,
                                        .autocorrect = false,
                                        .enableSuggestions = true});
    auto* row = new FormRow({.title = longTitle, .trailing = field});
    auto* page = new FormPage({.title = QStringLiteral("A"), .children = {vantor_ui::generateSection({row})}});
    push(page);
    w.settle();
    vantor_ui::TooltipText* label = row->label();
    EXPECT_TRUE(label->cut());
    EXPECT_EQ(label->label()->linesAt(label->width()).size(), 2);
    // The label never takes more than half of its content width less 16.
    const int content = label->parentWidget()->width();
    // The extra pixel allows for rounding the half to whole pixels.
    EXPECT_LE(label->width(), (content - 16) / 2 + 1);
    EXPECT_GT(field->width(), content / 2 - 16);
}

TEST_F(FormPageTest, ARowBuiltBeforeItStandsInTheWindowTakesTheWindowsTextScaleOnceShown)
{
    // The scope with scale 2.0 goes on the root before the page is pushed, so the row meets it
    // only when it is placed in the window.
    vantor_ui::MeasureScope::install(&w.root, std::make_shared<vantor_ui::Measure>(&w.root, 2.0));
    // Must stand before the row is built, since it is the measuring of a loose row that could
    // raise the warning checked at the end.
    test_support::WarningCollector warnings;
    // Built loose, the row is measured at scale 1 while its parts arrive.
    auto* row = new FormRow({.title = QStringLiteral("Port"), .trailing = new FormRowTextField({.initialValue = QStringLiteral("7890"),
                                                                                                 .obscureText = false,
                                                                                                 .autofocus = false,
                                                                                                 .autocorrect = false,
                                                                                                 .enableSuggestions = true})});
    push(new FormPage({.title = QStringLiteral("A"), .children = {vantor_ui::generateSection({row})}}));
    w.settle();
    EXPECT_EQ(row->label()->parentWidget()->height(), 64); // a row's height at twice the text size
    EXPECT_TRUE(warnings.containing(QStringLiteral("without a measure scope")).isEmpty());
}

// When both are given the initial value is ignored completely. The controller is declared before
// the field that points to it, so it is destroyed after it.
TEST_F(FormPageTest, TextFieldTakesTheControllerOverTheInitialValue)
{
    vantor_ui::TextEditingController controller(QStringLiteral("from controller"));
    FormRowTextField withController({.controller = &controller,
                                     .initialValue = QStringLiteral("ignored"),
                                     .obscureText = false,
                                     .autofocus = false,
                                     .autocorrect = true,
                                     .enableSuggestions = true});
    EXPECT_EQ(withController.text(), QStringLiteral("from controller"));
    FormRowTextField without({.initialValue = QStringLiteral("initial"),
                              .obscureText = false,
                              .autofocus = false,
                              .autocorrect = true,
                              .enableSuggestions = true});
    EXPECT_EQ(without.text(), QStringLiteral("initial"));
    EXPECT_EQ(without.field()->options().textAlign, Qt::AlignRight);
}

// The value sits at the row's end edge, and so does the caret while the user types there: it
// must stand inside what the row shows (a port typed into the port form showed no caret).
TEST_F(FormPageTest, TheCaretAtTheEndOfARowFieldStaysInsideTheRow)
{
    auto* field = new FormRowTextField({.initialValue = QStringLiteral("7890"),
                                        .obscureText = false,
                                        .autofocus = false,
                                        .autocorrect = false,
                                        .enableSuggestions = true});
    auto* row = new FormRow({.title = QStringLiteral("Mixed port"), .trailing = field});
    auto* page = new FormPage({.title = QStringLiteral("Port"), .children = {vantor_ui::generateSection({row})}});
    push(page);
    w.settle();
    QLineEdit* line = field->field()->lineEdit();
    ASSERT_NE(line, nullptr);
    line->setFocus();
    // Moves the caret behind the last character without selecting; the value is right-aligned, so
    // that is the row's outer edge.
    line->end(false);
    const QRect caret = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The caret rectangle is in the line edit's coordinates. Its corner is mapped to the row
    // field, because that is the area that clips what the user sees.
    const QRect inField(line->mapTo(field, caret.topLeft()), caret.size());
    // The rectangle an input method reads stands a few pixels around the caret's column.
    const int column = inField.center().x();
    EXPECT_LT(column, field->width()) << "caret at " << column << " in a field " << field->width() << " wide";
    // The text still ends next to the row's end edge.
    EXPECT_GE(column, field->width() - 2);
}

// Each step compares the state first and presses afterwards, so the first entry describes the
// untouched field and the third shows that two presses lead back to it.
TEST_F(FormPageTest, SecretFieldStartsHiddenAndEachPressFlipsIt)
{
    vantor_ui::TextEditingController controller(QStringLiteral("hunter2"));
    FormRowSecretTextField secret({.controller = &controller});
    auto* line = secret.field()->field()->lineEdit();
    ASSERT_NE(line, nullptr);
    const struct {
        bool obscured;
        const vantor_ui::Glyph* glyph;
        const char* tooltip;
    } steps[] = {
        {true, &vantor_ui::Glyphs::eye(), "Show password"},
        {false, &vantor_ui::Glyphs::eyeOff(), "Hide password"},
        {true, &vantor_ui::Glyphs::eye(), "Show password"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(secret.obscured(), s.obscured);
        EXPECT_EQ(line->echoMode() == QLineEdit::Password, s.obscured);
        EXPECT_EQ(secret.toggle()->accessibleName(), QString::fromUtf8(s.tooltip));
        secret.toggle()->click();
    }
    // The loop ends on a third press, so the text is readable at this point. Autocorrection and
    // copying must be off even then.
    EXPECT_FALSE(secret.field()->field()->options().autocorrect);
    EXPECT_FALSE(secret.field()->field()->options().copyable);
}

// A loose row cannot yet see the dark theme installed on the window's root. Once pushed it has to
// take its icon colour again from there, or the eye would keep the colour it was built with.
TEST_F(FormPageTest, ASecretRowBuiltBeforeItStandsInADarkWindowDrawsItsEyeInTheDarkColours)
{
    vantor_ui::Theme::install(&w.root, vantor_ui::ThemeData::create({.brightness = vantor_ui::Brightness::dark}));
    vantor_ui::TextEditingController controller;
    auto* secret = new FormRowSecretTextField({.controller = &controller});
    auto* row = new FormRow({.title = QStringLiteral("Password"), .trailing = secret});
    push(new FormPage({.title = QStringLiteral("A"), .children = {vantor_ui::generateSection({row})}}));
    w.settle();
    const vantor_ui::ColorScheme dark = vantor_ui::Theme::of(&w.root)->colorScheme();
    ASSERT_TRUE(dark.isDark());
    // The row's muted icon colour, as every trailing icon of a row.
    EXPECT_EQ(secret->toggle()->glyphIcon()->look().color, dark.onSurface.withAlpha(0.6));
}

// The flag picks between adding and removing. Both buttons share the counter, and one click on the
// second must count once.
TEST_F(FormPageTest, EntryButtonSaysWhatItDoes)
{
    int presses = 0;
    EntryButton add([&presses] { ++presses; }, true);
    EntryButton remove([&presses] { ++presses; }, false);
    EXPECT_EQ(add.tooltip(), QStringLiteral("Add"));
    EXPECT_EQ(remove.tooltip(), QStringLiteral("Remove"));
    remove.button()->click();
    EXPECT_EQ(presses, 1);
}

// An invalid row passes its state on as hasError. The info button opens a dialog on the root
// navigator, and closing it must leave the form as the top route again.
TEST_F(FormPageTest, InfoButtonShowsTheWholeMessageInATip)
{
    const QString message = QStringLiteral("This value is not a valid port range: 70000");
    auto* info = new InfoMessageButton(message);
    auto* row = new FormRow({.title = QStringLiteral("Port"), .leading = info, .invalid = true});
    auto* page = new FormPage({.title = QStringLiteral("A"), .children = {vantor_ui::generateSection({row})}});
    push(page);
    EXPECT_TRUE(row->options().hasError);
    info->button()->click();
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->args().title, QStringLiteral("Tip"));
    auto* text = qobject_cast<vantor_ui::SelectableText*>(dialog->args().content);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data(), message);
    answer(0);
    EXPECT_EQ(topDialog(), nullptr);
}

// Tab runs through a form's rows in reading order, and a focused row takes Space or Enter as a
// press: the switch row flips, the row that opens something opens it.
TEST_F(FormPageTest, TabReachesTheRowsInReadingOrderAndSpaceOrEnterActsOnTheFocusedRow)
{
    FormRowTextField* field = new FormRowTextField(
        {.obscureText = false, .autofocus = false, .autocorrect = false, .enableSuggestions = false});
    auto* name = new FormRow({.title = QStringLiteral("Name"), .trailing = field});
    bool switched = false;
    QWidget* toggle = ListItem::toggle({.title = QStringLiteral("Status"), .grouped = true}, false,
                                       [&](bool on) { switched = on; });
    int opened = 0;
    QWidget* open = ListItem::plain({.title = QStringLiteral("Ports"), .onTap = [&] { ++opened; }, .grouped = true});
    auto* page = new FormPage({.title = QStringLiteral("HTTP"),
                               .showSave = false,
                               .children = {vantor_ui::generateSection({name}), vantor_ui::generateSection({toggle, open})}});
    push(page);
    w.settle();

    const auto order = vantor_ui::PageTraversalPolicy::traversalDescendants(page);
    // Gives the place in Tab order of the stop that is the widget itself or lies inside it, or -1
    // if there is none. The inner case matters because the focus may belong to a child and not to
    // the row.
    const auto at = [&](QWidget* inside) {
        const auto it = std::find_if(order.begin(), order.end(), [&](QWidget* f) { return f == inside || inside->isAncestorOf(f); });
        return it == order.end() ? -1 : int(it - order.begin());
    };
    const int first = at(field);
    const int second = at(toggle);
    const int third = at(open);
    ASSERT_GE(first, 0) << "the text field takes no Tab";
    ASSERT_GE(second, 0) << "the switch row takes no Tab";
    ASSERT_GE(third, 0) << "the open row takes no Tab";
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);

    // Keys go to the widget that takes the focus, as they would after tabbing to it, not to the
    // row around it.
    QWidget* toggleStop = order[std::size_t(second)];
    QTest::keyClick(toggleStop, Qt::Key_Space);
    w.settle();
    EXPECT_TRUE(switched) << "Space on the switch row";
    QWidget* openStop = order[std::size_t(third)];
    QTest::keyClick(openStop, Qt::Key_Return);
    w.settle();
    EXPECT_EQ(opened, 1) << "Enter on the row that opens";
    QTest::keyClick(openStop, Qt::Key_Space);
    w.settle();
    // The count goes from 1 to 2, so each key press opens the row exactly once.
    EXPECT_EQ(opened, 2) << "Space on the row that opens";
}

} // namespace
} // namespace kolven::ui
