/*
 * Drives the text input dialog inside a navigator and checks what the awaited InputDialog::show
 * gives back. InputDialogFixture opens the dialog over a home route, and a coroutine stores the
 * outcome in a shared InputResult. The tests then type, press actions or click the barrier, run
 * settle or flush, and read the outcome or the dialog's state. Finishing without a value is how
 * cancelling and dismissing show up.
 */
#include "vantor_ui/routes/routes_fixture.h"

#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::RoutesWindow;

// The two fields tell three outcomes apart: still open (done is false), finished with a text, and
// finished with nothing (done is true, value is empty).
struct InputResult {
    bool done = false;
    std::optional<QString> value;
};

struct InputDialogFixture {
    explicit InputDialogFixture(InputDialog::Args args)
    {
        // The dialog needs a page to open from, so a home route is put in place and settled first.
        w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
        w.settle();
        // The lambda captures nothing on purpose: a coroutine copies its parameters into its own
        // frame, while captures would live in the lambda object, which is gone when the
        // constructor returns and the dialog is still being awaited.
        auto task = [](std::shared_ptr<InputResult> r, InputDialog::Args a, QWidget* ctx) -> QCoro::Task<void> {
            r->value = co_await InputDialog::show(std::move(a), ctx);
            r->done = true;
        };
        // The returned task is dropped, but a QCoro task starts at once and runs on without it.
        // The shared pointer keeps the result alive for as long as the coroutine may write to it.
        task(result, std::move(args), w.navigator->currentRoute()->page());
        w.settle();
        // findChild gives null if no dialog is in the window's tree, so this comes after settling.
        dialog = w.root.findChild<InputDialog*>();
    }
    void press(QWidget* action)
    {
        QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
        w.settle();
        w.flush();
    }
    void type(const QString& text)
    {
        // The editor gets the focus before the keys are sent, and flush runs before the caller
        // reads the text.
        QWidget* editor = dialog->field()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, text);
        w.flush();
    }
    RoutesWindow w;
    std::shared_ptr<InputResult> result = std::make_shared<InputResult>();
    InputDialog* dialog = nullptr;
};

TEST(InputDialogTest, CancelWithoutResetValueCompletesWithNothing)
{
    InputDialogFixture f({.title = QStringLiteral("Rename"), .value = QStringLiteral("Home")});
    ASSERT_NE(f.dialog, nullptr);
    EXPECT_EQ(AlertDialog::actionLabel(f.dialog->secondAction()), QStringLiteral("Cancel"));
    // With no reset value there is nothing to reset to, so editing leaves the label at Cancel.
    f.type(QStringLiteral("x"));
    EXPECT_EQ(AlertDialog::actionLabel(f.dialog->secondAction()), QStringLiteral("Cancel"));
    f.press(f.dialog->secondAction());
    ASSERT_TRUE(f.result->done);
    EXPECT_FALSE(f.result->value.has_value());
}

TEST(InputDialogTest, TypingTurnsCancelIntoResetWhichGivesTheResetValue)
{
    InputDialogFixture f({.title = QStringLiteral("Port"), .value = QStringLiteral("7890"),
                          .resetValue = QStringLiteral("7890")});
    EXPECT_EQ(AlertDialog::actionLabel(f.dialog->secondAction()), QStringLiteral("Cancel"));
    f.type(QStringLiteral("1"));
    EXPECT_EQ(AlertDialog::actionLabel(f.dialog->secondAction()), QStringLiteral("Reset"));
    f.press(f.dialog->secondAction());
    ASSERT_TRUE(f.result->done);
    // Reset closes the dialog with the reset value, not with the edited text.
    EXPECT_EQ(f.result->value, QStringLiteral("7890"));
}

TEST(InputDialogTest, SelectAllStartsSelectedSoTypingReplacesAndSubmitGivesTheTextAsTyped)
{
    InputDialogFixture f({.title = QStringLiteral("Name"), .value = QStringLiteral("old name"), .selectAll = true});
    // The value "old name" has 8 characters, so the selection runs from 0 to 8.
    EXPECT_EQ(f.dialog->controller()->selection(), (TextSelection{0, 8}));
    EXPECT_TRUE(f.dialog->field()->editor()->hasFocus());
    // The keys go straight to the editor, which already has the focus, so the initial selection is
    // still there for the first key to replace.
    QTest::keyClicks(f.dialog->field()->editor(), QStringLiteral(" new "));
    f.w.flush();
    EXPECT_EQ(f.dialog->controller()->text(), QStringLiteral(" new "));
    // The field's submit key submits too; the text is not trimmed.
    QTest::keyClick(f.dialog->field()->editor(), Qt::Key_Return);
    f.w.settle();
    f.w.flush();
    ASSERT_TRUE(f.result->done);
    EXPECT_EQ(f.result->value, QStringLiteral(" new "));
}

TEST(InputDialogTest, AnInvalidValueKeepsTheDialogOpenWithItsMessage)
{
    // The validator returns a message for a bad value and nothing for a good one. The field starts
    // empty here, so the first submit fails.
    InputDialogFixture f({.title = QStringLiteral("URL"),
                          .labelText = QStringLiteral("URL"),
                          .validator = [](const QString& t) -> std::optional<QString> {
                              if (t.trimmed().isEmpty())
                                  return QStringLiteral("URL cannot be empty");
                              return std::nullopt;
                          }});
    // No hint was passed; the label text serves as the hint.
    EXPECT_EQ(f.dialog->field()->effectiveDecoration().hintText, QStringLiteral("URL"));
    f.press(f.dialog->submitAction());
    EXPECT_FALSE(f.result->done);
    EXPECT_EQ(f.dialog->field()->errorText(), QStringLiteral("URL cannot be empty"));
    f.type(QStringLiteral("https://example.com"));
    // Editing clears the message by itself, before the next submit.
    EXPECT_FALSE(f.dialog->field()->errorText().has_value());
    f.press(f.dialog->submitAction());
    ASSERT_TRUE(f.result->done);
    EXPECT_EQ(f.result->value, QStringLiteral("https://example.com"));
}

TEST(InputDialogTest, TheErrorLineMakesRoomInsteadOfSqueezingTheField)
{
    InputDialogFixture f({.title = QStringLiteral("URL"),
                          .labelText = QStringLiteral("URL"),
                          .validator = [](const QString& t) -> std::optional<QString> {
                              if (t.trimmed().isEmpty())
                                  return QStringLiteral("URL cannot be empty");
                              return std::nullopt;
                          }});
    TextFormField* field = f.dialog->field();
    // The heights are taken before the failed submit, since the message changes the layout.
    const int fieldBefore = field->height();
    const int editorBefore = field->editor()->height();
    const double cardBefore = f.dialog->dialog()->cardRect().height();
    f.press(f.dialog->submitAction());
    f.w.settle();
    f.w.flush();
    ASSERT_TRUE(field->errorText().has_value());
    // The box keeps its height and the message goes under it: the field and the card grow.
    EXPECT_EQ(field->editor()->height(), editorBefore);
    EXPECT_GT(field->height(), fieldBefore);
    EXPECT_GT(f.dialog->dialog()->cardRect().height(), cardBefore);
    EXPECT_GE(field->height(), field->sizeHint().height());
}

TEST(InputDialogTest, ALongValueWrapsOntoMoreLinesTheCardGrowsAndEnterStillSubmits)
{
    InputDialogFixture f({.title = QStringLiteral("Import from URL"), .labelText = QStringLiteral("URL")});
    auto* plain = qobject_cast<QPlainTextEdit*>(f.dialog->field()->editor());
    ASSERT_NE(plain, nullptr);
    const int oneLine = plain->height();
    const double cardBefore = f.dialog->dialog()->cardRect().height();
    // The URL has no spaces, so wrapping has to break inside it.
    const QString url = QStringLiteral("https://sub.example.com/api/v1/client/subscribe?token=0123456789abcdef0123456789abcdef&flag=clash");
    f.type(url);
    f.w.settle();
    f.w.flush();
    // Two lines are expected, with 4 pixels of tolerance for the frame height, which does not
    // double with the text.
    EXPECT_GE(plain->height(), 2 * oneLine - 4);
    EXPECT_GT(f.dialog->dialog()->cardRect().height(), cardBefore + oneLine / 2);
    QTest::keyClick(plain, Qt::Key_Return);
    f.w.settle();
    f.w.flush();
    ASSERT_TRUE(f.result->done);
    // Return submitted and added no line break: the value equals what was typed.
    EXPECT_EQ(f.result->value, url);
}

TEST(InputDialogTest, SecretValueIsMaskedLimitedAndDismissalGivesNothing)
{
    InputDialogFixture f({.title = QStringLiteral("Secret key"), .obscureText = true, .maxLength = 4});
    auto* secret = qobject_cast<SecretTextFormField*>(f.dialog->field());
    ASSERT_NE(secret, nullptr);
    EXPECT_TRUE(secret->obscured());
    f.type(QStringLiteral("abcdef"));
    // The limit of 4 drops the last two keys as they are typed.
    EXPECT_EQ(f.dialog->controller()->text(), QStringLiteral("abcd"));
    // With the dialog open, the current route is the dialog's own, so this is the barrier behind
    // its card. The click at (5, 5) lands in the corner, away from the card.
    QWidget* barrier = f.w.navigator->currentRoute()->host()->barrier();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    f.w.settle();
    f.w.flush();
    ASSERT_TRUE(f.result->done);
    EXPECT_FALSE(f.result->value.has_value());
}

TEST(InputDialogTest, AOneLineValueStandsAsTallAsAOneLineField)
{
    // The dialog's field may wrap onto more lines, but a short value must not look like two.
    InputDialogFixture f({.title = QStringLiteral("Mixed port"), .value = QStringLiteral("7890"),
                          .suffixText = QStringLiteral("port")});
    TextFormField* field = f.dialog->field();
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(field->editor()), nullptr);
    // The field keeps a pointer to the controller, so the controller is declared first and
    // destroyed last.
    TextEditingController controller(QStringLiteral("7890"));
    // The comparison field shares the dialog field's decoration and parent, which leaves the kind
    // of editor as the main difference. Being a local, it is destroyed before its parent and takes
    // itself off the parent's child list.
    TextField oneLine({.controller = &controller, .decoration = field->baseDecoration()}, field->parentWidget());
    ASSERT_NE(oneLine.lineEdit(), nullptr);
    EXPECT_NEAR(field->height(), oneLine.sizeHint().height(), 2);
    EXPECT_NEAR(field->sizeHint().height(), oneLine.sizeHint().height(), 2);
}

} // namespace
} // namespace vantor_ui
