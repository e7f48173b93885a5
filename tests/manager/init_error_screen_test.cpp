// The start-up error screen: the copied details, the notice timing and the clear-data flow.
#include "manager/init_error_app.h"

#include "core/completer.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::manager;

namespace {

// The switches and counters behind the screen's callbacks. The callbacks hold a reference to this
// object, so each test declares it before the screen and it outlives them. While clearing is
// empty, a clear finishes without waiting.
struct Controls {
    int clears = 0;
    int exits = 0;
    bool answer = true;
    std::optional<core::Completer<core::Unit>> clearing;
    bool failClear = false;
};

InitErrorArgs argsFor(Controls& c, QString error = QStringLiteral("Boom"))
{
    InitErrorArgs args;
    args.error = std::move(error);
    args.stackTrace = QStringLiteral("#0 Bootstrap.init");
    // The count goes up before any wait or failure, so clears tells how often a clear was started,
    // not how often it succeeded.
    args.clearData = [&c]() -> QCoro::Task<void> {
        ++c.clears;
        // With a completer in place the clear stays pending until the test completes it, which
        // lets the test look at the buttons in between.
        if (c.clearing)
            co_await c.clearing->future();
        if (c.failClear)
            throw std::runtime_error("database.sqlite is busy");
    };
    args.exit = [&c]() -> QCoro::Task<void> {
        ++c.exits;
        co_return;
    };
    args.confirmClearData = [&c](QWidget*) -> QCoro::Task<bool> { co_return c.answer; };
    return args;
}

// Microtasks can post Qt events, and handling those can queue more microtasks, so the two queues
// are drained in turn over a few rounds. The scheduler's clock is not advanced, so a timed notice
// stays up.
void settle(runtime::FakeScheduler& sched)
{
    for (int i = 0; i < 4; ++i) {
        sched.drainMicrotasks();
        QCoreApplication::processEvents();
    }
}

} // namespace

// Empty texts leave their lines blank: the first header is followed by the empty error line and
// the separating blank line, and the second header keeps its line break.
TEST(InitErrorScreenTest, DetailsKeepBothHeadersEvenForAnEmptyError)
{
    EXPECT_EQ(initErrorDetails(QStringLiteral("E"), QStringLiteral("S")), QStringLiteral("=== ERROR ===\nE\n\n=== STACK TRACE ===\nS"));
    EXPECT_EQ(initErrorDetails(QString(), QString()), QStringLiteral("=== ERROR ===\n\n\n=== STACK TRACE ===\n"));
}

TEST(InitErrorScreenTest, CopyPutsTheDetailsOnTheClipboardAndASecondCopyRestartsTheNotice)
{
    runtime::FakeScheduler sched;
    Controls c;
    InitErrorScreen screen(argsFor(c));
    screen.copyDetails();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("=== ERROR ===\nBoom\n\n=== STACK TRACE ===\n#0 Bootstrap.init"));
    EXPECT_EQ(screen.visibleNotice(), l10n::AppLocalizations().copySuccess());
    // The first copy's 4 s would end at 4000 ms. The second copy comes at 3000 ms, so at 6000 ms
    // the notice must still be up, and at 7001 ms, just past 3000 + 4000, it must be gone.
    sched.advance(std::chrono::milliseconds(3000));
    screen.copyDetails();
    sched.advance(std::chrono::milliseconds(3000));
    EXPECT_TRUE(screen.visibleNotice()) << "4 s count from the second copy";
    sched.advance(std::chrono::milliseconds(1001));
    EXPECT_FALSE(screen.visibleNotice());
}

TEST(InitErrorScreenTest, ClearDataRunsOnlyAfterConfirmDisablesExitMeanwhileAndExitsOnSuccess)
{
    runtime::FakeScheduler sched;
    Controls c;
    InitErrorScreen screen(argsFor(c));

    c.answer = false;
    // A declined confirmation completes the task without touching the data and leaves both buttons
    // enabled.
    runtime::blockOn(screen.clearData());
    EXPECT_EQ(c.clears, 0);
    EXPECT_TRUE(screen.clearButton()->isEnabled());
    EXPECT_TRUE(screen.exitButton()->isEnabled());

    c.answer = true;
    c.clearing.emplace();
    // The task is started and kept, not blocked on: it can finish only when this test completes
    // clearing further down, so blockOn here would never return.
    auto running = screen.clearData();
    settle(sched);
    EXPECT_EQ(c.clears, 1);
    EXPECT_FALSE(screen.exitButton()->isEnabled());
    EXPECT_FALSE(screen.clearButton()->isEnabled());
    // Copying changes no data, so it stays available while the clear runs.
    EXPECT_TRUE(screen.copyButton()->isEnabled());
    // Completing the clear lets the suspended task continue, and it then calls exit by itself,
    // once.
    c.clearing->complete({});
    settle(sched);
    EXPECT_EQ(c.exits, 1);
}

// The text of the exception becomes part of the notice. Exit must not run after a failure, and
// both buttons return so that the user can try again or leave.
TEST(InitErrorScreenTest, AFailedClearShowsWhyAndGivesTheButtonsBack)
{
    runtime::FakeScheduler sched;
    Controls c;
    c.failClear = true;
    InitErrorScreen screen(argsFor(c));
    runtime::blockOn(screen.clearData());
    EXPECT_EQ(screen.visibleNotice(), l10n::AppLocalizations().clearDataFailed(QStringLiteral("database.sqlite is busy")));
    EXPECT_EQ(c.exits, 0);
    EXPECT_TRUE(screen.clearButton()->isEnabled());
    EXPECT_TRUE(screen.exitButton()->isEnabled());
}

TEST(InitErrorScreenTest, TheExplanationWrapsInsteadOfBeingCutOnANarrowWindow)
{
    runtime::FakeScheduler sched;
    Controls c;
    InitErrorScreen screen(argsFor(c));
    const QString tip = l10n::AppLocalizations().initFailedTip();
    vantor_ui::TextLabel* label = nullptr;
    // The label is found by its text, since the screen has no accessor for it.
    for (auto* candidate : screen.findChildren<vantor_ui::TextLabel*>())
        if (candidate->text() == tip)
            label = candidate;
    ASSERT_NE(label, nullptr);
    // At 300 px the text needs more than two lines. Wrapping replaces a space by a line break, so
    // joining the lines with spaces must give the original text back; an elided or lost word would
    // break the equality.
    const QStringList lines = label->linesAt(300);
    EXPECT_GT(lines.size(), 2);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), tip) << "every word is drawn, none elided";
}

TEST(InitErrorScreenTest, TheNoticeIsMeasuredInItsOwnFontAndShowsWhole)
{
    runtime::FakeScheduler sched;
    Controls c;
    InitErrorScreen screen(argsFor(c));
    screen.resize(848, 640);
    screen.show();
    settle(sched);
    screen.copyDetails();
    settle(sched);
    // The notice widget is looked up by its accessible name after copyDetails, once the layout has
    // settled.
    QWidget* notice = nullptr;
    for (auto* w : screen.findChildren<QWidget*>())
        if (w->accessibleName() == QStringLiteral("notice"))
            notice = w;
    ASSERT_NE(notice, nullptr);
    const QString text = l10n::AppLocalizations().copySuccess();
    // The metrics come from the style the notice should be drawn in. Measuring with another font
    // could give a pill too narrow for its own text, which is why the font itself is compared too.
    const QFontMetrics drawn(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::subheadline, notice).toFont());
    EXPECT_EQ(notice->font(), vantor_ui::textStyleOf(vantor_ui::AppTextStyle::subheadline, notice).toFont());
    EXPECT_GE(notice->width() - 36, drawn.horizontalAdvance(text)) << "the copy notice is not cut";
    // What the pill draws: its text elided to the room inside its padding.
    EXPECT_EQ(drawn.elidedText(text, Qt::ElideRight, notice->width() - 36), text);
    EXPECT_GT(notice->height(), 0);
}

TEST(InitErrorScreenTest, TheStackTraceBoxOpensOnItsFirstLine)
{
    // Under a larger text scale the box once came a line shorter than its text; the editor keeps
    // its caret in view when first shown or focused, so a caret left at the end hid the '#0' line.
    runtime::FakeScheduler sched;
    Controls c;
    InitErrorArgs args = argsFor(c);
    args.stackTrace = QStringLiteral("#0      Bootstrap.init (failed)\n#1      System.init\n#2      VelkarLib.init\n"
                                     "#3      XBoardStartupApp");
    // The unique_ptr takes ownership of the built window. It is declared after c, so the window
    // and its callbacks go first.
    std::unique_ptr<vantor_ui::VantorApp> root(buildInitErrorApp(std::move(args)));
    root->setTextScale(1.6);
    root->resize(848, 640);
    root->show();
    settle(sched);
    QPlainTextEdit* stack = nullptr;
    for (auto* box : root->findChildren<vantor_ui::SelectableText*>())
        if (box->data().startsWith(QStringLiteral("#0")))
            stack = box->field()->plainTextEdit();
    ASSERT_NE(stack, nullptr);
    // A scroll range of zero means that all four lines fit at the scale of 1.6, so there is
    // nothing to scroll to.
    EXPECT_EQ(stack->verticalScrollBar()->maximum(), 0) << "the box is as tall as its text, '#3' included";
    EXPECT_EQ(stack->textCursor().position(), 0) << "the caret waits at the first line";
    // This scrolls the view if the caret is outside it, as the editor may do on focus; with the
    // caret at position 0 the view must stay at the top.
    stack->ensureCursorVisible();
    EXPECT_EQ(stack->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(stack->cursorForPosition(QPoint(4, 4)).block().text().startsWith(QStringLiteral("#0")))
        << "the line that names the failure is in view";
}

TEST(InitErrorScreenTest, TheErrorWrapsAtTheWidthOfItsBox)
{
    // A line ends where the next word would not fit in the box, at every window width.
    runtime::FakeScheduler sched;
    Controls c;
    const QString error =
        QStringLiteral("Cannot lock the data directory /home/someone/.local/share/kolven: Resource temporarily unavailable");
    std::unique_ptr<vantor_ui::VantorApp> root(buildInitErrorApp(argsFor(c, error)));
    root->show();
    // One window is resized through the widths, so each step also checks that the text is wrapped
    // again and does not keep the line breaks of the previous width.
    for (const int width : {848, 600, 420, 360}) {
        root->resize(width, 640);
        settle(sched);
        QPlainTextEdit* edit = nullptr;
        for (auto* box : root->findChildren<vantor_ui::SelectableText*>())
            if (box->data() == error)
                edit = box->field()->plainTextEdit();
        ASSERT_NE(edit, nullptr);
        const QTextBlock block = edit->document()->firstBlock();
        // The result is not needed; the call makes the document lay out the block, so that the
        // lines read below match the current width.
        edit->document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        const QFontMetricsF fm(edit->font());
        // The last line has no following word to test, so the loop stops one short of it.
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QTextLine next = layout->lineAt(i + 1);
            // textStart counts from the start of the block. The error is a single paragraph and
            // this is the first block, so the offset is also an index into error.
            const int end = next.textStart();
            // The next line's first word, up to its space.
            int wordEnd = end;
            while (wordEnd < error.size() && !error.at(wordEnd).isSpace())
                ++wordEnd;
            const QString word = error.mid(end, wordEnd - end);
            // The line and the next word together must be wider than the viewport. A 250 px line
            // before an 80 px word is right in a 300 px viewport, since 330 does not fit, but in a
            // 400 px one it would have been broken too early.
            EXPECT_GT(line.naturalTextWidth() + fm.horizontalAdvance(word), edit->viewport()->width())
                << "window " << width << ": '" << word.toStdString() << "' fits after '"
                << error.mid(line.textStart(), line.textLength()).toStdString() << "'";
        }
    }
}
