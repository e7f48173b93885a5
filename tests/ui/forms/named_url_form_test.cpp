/*
 * Tests the form that takes one named URL or a batch of them, first as a plain page and then as a
 * form sheet on a desktop-sized window. Both modes close with a list of records, where single mode
 * gives one with its label and key and batch mode gives one per new URL. The page tests follow the
 * texts through trimming, checking and the switch between modes. The sheet tests measure the card
 * after layout has settled, since it follows its content up to a bound and only then scrolls.
 */
#include "form_fixture.h"

#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/named_url_form.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/sheets/form_sheet.h"

#include <QApplication>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace kolven::ui {
namespace {

class NamedUrlFormTest : public testing::FormTest {
protected:
    NamedUrlForm* open(NamedUrlForm::Args args)
    {
        auto* form = new NamedUrlForm(std::move(args));
        push(form);
        return form;
    }
    // Reads what the closed form returned. It uses EXPECT because a fatal assertion cannot be used
    // in a function that returns a value, and falls back to an empty list so that the caller's
    // comparison fails instead of the cast.
    std::vector<NamedUrl> records()
    {
        w.settle();
        EXPECT_TRUE(closed && result && result->has_value());
        return closed && result && result->has_value() ? std::any_cast<std::vector<NamedUrl>>(*result) : std::vector<NamedUrl>{};
    }
};

TEST_F(NamedUrlFormTest, SingleModeShowsItsProblemAfterTheFirstSubmitAndClosesWithTrimmedTexts)
{
    NamedUrlForm* form = open({.title = QStringLiteral("Import from link"), .withAgeSecretKey = true});
    EXPECT_EQ(form->page()->title(), QStringLiteral("Import from link"));
    // The URL is already empty here, but a form nobody has submitted yet does not complain.
    EXPECT_FALSE(form->page()->error());
    form->submit();
    EXPECT_FALSE(closed);
    EXPECT_EQ(form->page()->error(), std::optional<QString>(QStringLiteral("URL cannot be empty")));
    EXPECT_TRUE(form->urlRow()->invalid());
    // Every keystroke after that re-checks.
    QLineEdit* url = form->urlRow()->findChild<QLineEdit*>();
    ASSERT_NE(url, nullptr);
    // Real key events go through the line edit, and the message changes from empty to malformed
    // without another submit.
    QTest::keyClicks(url, QStringLiteral("sub.example"));
    EXPECT_EQ(form->page()->error(), std::optional<QString>(QStringLiteral("URL must be a URL")));
    form->url()->setText(QStringLiteral(" https://sub.example/a "));
    form->label()->setText(QStringLiteral(" Home "));
    form->ageSecretKey()->setText(QStringLiteral(" AGE-SECRET-KEY-1 "));
    form->submit();
    // The order inside a record is secret key, label, URL, and all three are trimmed.
    const std::vector<NamedUrl> expected{{QStringLiteral("AGE-SECRET-KEY-1"), QStringLiteral("Home"), QStringLiteral("https://sub.example/a")}};
    EXPECT_EQ(records(), expected);
}

TEST_F(NamedUrlFormTest, BatchModeStartsFromTheTypedUrlCountsKnownOnesAndReportsFaultyLines)
{
    NamedUrlForm* form = open({.title = QStringLiteral("Add"),
                               .existingUrls = {QStringLiteral("https://known.example/s")}});
    // The typed URL is carried into the batch text trimmed, while the single field keeps its
    // spaces, as the switch back further down shows.
    form->url()->setText(QStringLiteral(" https://a.example/1 "));
    form->toggleBatch();
    EXPECT_TRUE(form->batch());
    EXPECT_EQ(form->page()->title(), QStringLiteral("Batch import"));
    EXPECT_EQ(form->batchText()->text(), QStringLiteral("https://a.example/1"));

    form->batchText()->setText(QStringLiteral("https://a.example/1\nnot-a-url https://known.example/s\nhttps://a.example/1\n") +
                               QStringLiteral("https://") + QString(2050, QLatin1Char('x')));
    w.settle();
    EXPECT_EQ(form->page()->error(),
              std::optional<QString>(QStringLiteral("Line 2: URL must be a URL\nLine 4: URL must be at most 2048 characters")));
    form->submit();
    EXPECT_FALSE(closed);

    // Four entries on three lines: a.example/1 appears twice and counts once, b.example/2 is new,
    // and the known one is skipped. The repeated entry is not counted as skipped, hence 2 and 1.
    form->batchText()->setText(QStringLiteral("https://a.example/1 https://known.example/s\nhttps://a.example/1\nhttps://b.example/2"));
    w.settle();
    EXPECT_FALSE(form->page()->error());
    EXPECT_EQ(form->batchSection()->preview(), QStringLiteral("2 to add, 1 skipped as existing"));

    // Back and forth keeps both texts.
    form->toggleBatch();
    EXPECT_EQ(form->url()->text(), QStringLiteral(" https://a.example/1 "));
    form->toggleBatch();
    form->label()->setText(QStringLiteral("ignored in batch mode"));
    form->submit();
    // Batch records carry only their URL, so the label typed just before is absent from both.
    const std::vector<NamedUrl> expected{{QString(), QString(), QStringLiteral("https://a.example/1")},
                                         {QString(), QString(), QStringLiteral("https://b.example/2")}};
    EXPECT_EQ(records(), expected);
}

TEST_F(NamedUrlFormTest, ABatchOfOnlyKnownUrlsIsRefusedAsEmptyAfterASubmit)
{
    NamedUrlForm* form = open({.title = QStringLiteral("Add"), .existingUrls = {QStringLiteral("https://known.example/s")}});
    form->toggleBatch();
    form->batchText()->setText(QStringLiteral("\n  \n"));
    w.settle();
    EXPECT_EQ(form->batchSection()->preview(), QString()) << "blank lines preview nothing";
    // A known URL is well formed, so there is no error while typing. Only the submit finds that
    // nothing is left to add, and reports it with the same message as an empty field.
    form->batchText()->setText(QStringLiteral("https://known.example/s"));
    w.settle();
    EXPECT_FALSE(form->page()->error());
    form->submit();
    EXPECT_FALSE(closed);
    EXPECT_EQ(form->page()->error(), std::optional<QString>(QStringLiteral("URL cannot be empty")));
}

// The form as the profiles screen opens it: a form sheet over a desktop window.
class NamedUrlFormSheetTest : public testing::FormTest {
protected:
    NamedUrlFormSheetTest() : FormTest(false, QSize(1200, 900)) {}

    NamedUrlForm* open()
    {
        // The sheet builds the form itself and gives back only a task, so the form is looked up in
        // the window once things have settled. The task is kept in a member to outlive this call.
        m_task.emplace(showNamedUrlsForm(w.navigator->currentRoute()->page(),
                                         {.title = QStringLiteral("Import from link"),
                                          .urlLabel = QStringLiteral("Link"),
                                          .withAgeSecretKey = true}));
        settle();
        return w.root.findChild<NamedUrlForm*>();
    }
    // Each level of widgets hears of a size change one event loop pass after the one below it.
    void settle()
    {
        w.settle();
        // A fixed number of passes lets a size change climb from a row to the card. Measuring
        // earlier could read a height that is still on its way.
        for (int pass = 0; pass < 24; ++pass)
            QApplication::processEvents();
        w.flush();
    }
    // Null when the current route is not a form sheet, so tests assert it before measuring.
    [[nodiscard]] QWidget* card() const
    {
        auto* route = qobject_cast<vantor_ui::FormSheetRoute*>(w.navigator->currentRoute());
        return route ? route->card() : nullptr;
    }

    std::optional<QCoro::Task<std::optional<std::vector<NamedUrl>>>> m_task;
};

TEST_F(NamedUrlFormSheetTest, TheCardGrowsWithTheBannerInsteadOfScrollingAndShrinksWhenItGoes)
{
    NamedUrlForm* form = open();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(card(), nullptr);
    QScrollBar* bar = form->page()->scrollArea()->verticalScrollBar();
    // The height without a banner is the reference for both directions: the card must exceed it
    // with the error and return to exactly this value afterwards.
    const int plain = card()->height();
    EXPECT_GT(plain, 0);
    // A scroll bar maximum of 0 means that all the content fits.
    EXPECT_EQ(bar->maximum(), 0);

    form->submit();
    settle();
    ASSERT_TRUE(form->page()->error());
    const int withBanner = card()->height();
    EXPECT_GT(withBanner, plain);
    // 720 is the height at which the card stops growing in this window; the long batch test below
    // reaches it exactly.
    EXPECT_LE(withBanner, 720);
    EXPECT_EQ(bar->maximum(), 0) << "the rows do not scroll inside the card";
    // The card is as tall as the form asks for at that width, with nothing cut off and no spare
    // room.
    EXPECT_EQ(withBanner, form->heightForWidth(card()->width()));

    // Typed, so the form checks again.
    QTest::keyClicks(form->urlRow()->findChild<QLineEdit*>(), QStringLiteral("https://sub.example/a"));
    settle();
    EXPECT_FALSE(form->page()->error());
    EXPECT_EQ(card()->height(), plain);
}

TEST_F(NamedUrlFormSheetTest, TheBatchAreaGrowsWithItsLinesAndTheCardWithIt)
{
    NamedUrlForm* form = open();
    ASSERT_NE(form, nullptr);
    form->url()->setText(QStringLiteral("https://a.example/1"));
    form->toggleBatch();
    settle();
    auto* area = form->batchSection()->findChild<QPlainTextEdit*>();
    ASSERT_NE(area, nullptr);
    // Both heights are taken with a single URL in the area, before the six lines go in.
    const int fourLines = card()->height();
    const int areaHeight = area->height();
    form->batchText()->setText(QStringLiteral("https://a.example/1\nhttps://a.example/2\nhttps://a.example/3\n") +
                               QStringLiteral("https://a.example/4\nhttps://a.example/5\nhttps://a.example/6"));
    settle();
    EXPECT_GT(area->height(), areaHeight);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "every line shows";
    // The card gains exactly the pixels the area gained, so no other row changed its height or
    // gave up space.
    EXPECT_EQ(card()->height() - fourLines, area->height() - areaHeight);
    EXPECT_EQ(form->page()->scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST_F(NamedUrlFormSheetTest, TypingBelowTheRowsThatShowKeepsTheCaretInSight)
{
    w.root.activateWindow();
    NamedUrlForm* form = open();
    ASSERT_NE(form, nullptr);
    form->toggleBatch();
    settle();
    auto* area = form->batchSection()->findChild<QPlainTextEdit*>();
    ASSERT_NE(area, nullptr);
    QStringList lines;
    // Forty lines are more than the card can show, which forces the rows to scroll.
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("https://a.example/%1").arg(i);
    form->batchText()->setText(lines.join(QLatin1Char('\n')));
    settle();
    QScrollBar* bar = form->page()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the card stops at its bound and the rows scroll";
    EXPECT_EQ(card()->height(), 720);

    area->setFocus();
    // Ctrl+End puts the caret behind the last line, below the visible rows, and the typing then
    // adds a line there.
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, QStringLiteral("https://b.example/last"));
    settle();
    QWidget* viewport = form->page()->scrollArea()->viewport();
    // The caret's rectangle is relative to the text area's own viewport, so its corner is mapped
    // into the viewport of the surrounding scroll area before the two are compared.
    const QRect caret(area->viewport()->mapTo(viewport, area->cursorRect().topLeft()), area->cursorRect().size());
    EXPECT_TRUE(viewport->rect().contains(caret)) << caret.y() << " in " << viewport->height();

    // Scrolled away by hand, the list stays where it was put.
    bar->setValue(0);
    settle();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(NamedUrlFormSheetTest, TheLinkFieldTakesTheFocusSoTypingLandsInIt)
{
    w.root.activateWindow();
    w.flush();
    // Without an active window there is no focus widget, so this is asserted before the form opens
    // to keep a later focus failure meaningful.
    ASSERT_EQ(QApplication::activeWindow(), &w.root);
    NamedUrlForm* form = open();
    // Nothing the form builds opens a window of its own, which would take the keys away.
    EXPECT_EQ(QApplication::activeWindow(), &w.root);
    ASSERT_NE(form, nullptr);
    QWidget* link = form->urlRow()->findChild<QLineEdit*>();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), link);
    // Typing goes to whatever holds the focus. The URL must then have the whole text and the label
    // none of it.
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, QStringLiteral("https://sub.example/a"));
    EXPECT_EQ(form->url()->text(), QStringLiteral("https://sub.example/a"));
    EXPECT_EQ(form->label()->text(), QString());
}

} // namespace
} // namespace kolven::ui
