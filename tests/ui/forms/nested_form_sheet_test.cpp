/*
 * Checks how an editor sheet answers a request to dismiss it. An unchanged sheet closes at once, a
 * request from a deeper page asks about leaving, and a changed value asks about saving. Each test
 * opens the sheet through the fixture, may change the edited value, calls handleDismiss and
 * answers the question with -1, 0 or 1 for dismissed, cancelled and confirmed. The outcome is read
 * from two fixture fields: one set when the awaited sheet call returns, one counted by the bound
 * save.
 */
#include "form_fixture.h"

#include "ui/forms/nested_form_sheet.h"
#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/routes/base_navigator.h"

namespace kolven::ui {
namespace {

using testing::FormTest;

// An editor sheet over a value the test changes; its save counts and may close the sheet.
class NestedFormSheetTest : public FormTest {
protected:
    // Starts the sheet without awaiting it, lets the pushes finish and then looks the sheet up in
    // the widget tree. The result is null when no sheet appeared, so callers assert it first. The
    // save is bound last because it needs the editor page that the builder creates.
    NestedFormSheet* open()
    {
        auto* ctx = w.navigator->currentRoute()->page();
        // The coroutine takes its state as parameters, which are copied into its frame. Captures
        // would live in this temporary closure, which is gone at the end of the statement while
        // the coroutine is still suspended.
        [](NestedFormSheetTest* t, QWidget* context) -> QCoro::Task<void> {
            // The value callback reads the fixture field on each call, so a test that assigns it
            // later makes the sheet differ from what it opened with.
            co_await showNestedFormSheet<QString>(
                context, t->container, [t](reactive::ProviderContainer&) { return t->value; },
                [t](QWidget*) -> QWidget* {
                    auto* page = new QWidget;
                    t->editor = page;
                    return page;
                });
            // Reached only once the awaited sheet has finished, so it marks a real close and not a
            // mere request.
            t->sheetGone = true;
        }(this, ctx);
        w.settle();
        w.flush();
        NestedFormSheet* sheet = w.root.findChild<NestedFormSheet*>();
        if (sheet && editor) {
            NestedFormSheet::bindSave(editor, [this, sheet]() -> QCoro::Task<void> {
                ++saves;
                // When this is false the save returns with the sheet still open, as a save that
                // was refused would.
                if (saveCloses)
                    sheet->close();
                co_return;
            });
        }
        return sheet;
    }
    int dialogs()
    {
        w.settle();
        int n = 0;
        // A dialog may be the route's page itself or sit deeper inside it; either way the route
        // counts once.
        for (auto* r : w.navigator->routes())
            if (auto* a = qobject_cast<vantor_ui::AlertRoute*>(r); a && a->page() &&
                (qobject_cast<vantor_ui::AlertDialog*>(a->page()) || a->page()->findChild<vantor_ui::AlertDialog*>()))
                ++n;
        return n;
    }
    // Returns an empty string both when no dialog is up and when its content is not selectable
    // text.
    QString dialogText()
    {
        auto* d = topDialog();
        auto* text = d ? qobject_cast<vantor_ui::SelectableText*>(d->args().content) : nullptr;
        return text ? text->data() : QString();
    }

    reactive::ProviderContainer container;
    QString value = QStringLiteral("origin");
    QWidget* editor = nullptr;
    int saves = 0;
    bool saveCloses = false;
    bool sheetGone = false;
};

TEST_F(NestedFormSheetTest, UnchangedSheetClosesFromItsFirstPageWithoutAQuestion)
{
    NestedFormSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(NestedFormSheet::containerOf(editor), &sheet->container());
    (void)sheet->handleDismiss(false);
    w.settle();
    w.flush();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_TRUE(sheetGone);
}

TEST_F(NestedFormSheetTest, DismissFromADeeperPageAsksToExitFirst)
{
    NestedFormSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    (void)sheet->handleDismiss(true);
    EXPECT_EQ(dialogText(), QStringLiteral("Are you sure you want to exit the current window?"));
    // Cancel keeps the sheet; confirm closes it.
    answer(0);
    EXPECT_FALSE(sheetGone);
    (void)sheet->handleDismiss(true);
    answer(1);
    EXPECT_TRUE(sheetGone);
}

TEST_F(NestedFormSheetTest, ChangedSheetAsksToSaveAndEachAnswerDoesWhatItSays)
{
    NestedFormSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    value = QStringLiteral("edited");
    ASSERT_TRUE(sheet->changed());

    // Dismissed question: the sheet stays.
    (void)sheet->handleDismiss(false);
    EXPECT_EQ(dialogText(), QStringLiteral("Save the changes?"));
    answer(-1);
    EXPECT_FALSE(sheetGone);
    // The flag has to fall back after a dropped question; the next request below asks again.
    EXPECT_FALSE(sheet->exiting());

    // Confirm runs the bound save; a save that does not close leaves the sheet open.
    (void)sheet->handleDismiss(false);
    answer(1);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(sheetGone);

    // Two requests in quick succession make one question.
    (void)sheet->handleDismiss(false);
    (void)sheet->handleDismiss(true);
    EXPECT_EQ(dialogs(), 1);
    // Cancel closes and drops the changes.
    answer(0);
    // Still 1 from the confirmed question above, so cancelling ran no save.
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(sheetGone);
}

TEST_F(NestedFormSheetTest, ASaveThatSucceedsClosesTheSheet)
{
    saveCloses = true;
    NestedFormSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    value = QStringLiteral("edited");
    (void)sheet->handleDismiss(false);
    answer(1);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(sheetGone);
}

} // namespace
} // namespace kolven::ui
