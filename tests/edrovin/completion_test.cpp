/*
 * Drives the suggestion list of the controller by typing and then advancing a fake clock past the
 * completion pause. The entries come either from words of the document or from a completionSource
 * callback, and accepting one replaces the prefix before the caret. A pause with the trigger
 * cleared or with text selected closes the list.
 */
#include "editor_test_support.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::Millis;

namespace {

class CompletionTest : public EditorFixture {
protected:
    // Returns an empty vector both for no list and for a list without entries, so a test that must
    // tell them apart reads suggestions() itself.
    std::vector<QString> labels()
    {
        std::vector<QString> out;
        if (const auto& list = controller->suggestions().value())
            for (const EdrovinSuggestion& s : *list)
                out.push_back(s.label);
        return out;
    }
    // The line buffer's flush 100 ms after the last key is a change too, so the pause ends
    // 200 ms after it.
    void pause() { clock.advance(EdrovinController::kFlushDelay + EdrovinController::kCompletionPause); }
};

TEST_F(CompletionTest, WordsByLengthThenOrderAfterThePause)
{
    controller->wordCompletion = true;
    load(QStringLiteral("pro print process proxy\n"));
    type(QStringLiteral("p"));
    type(QStringLiteral("r"));
    type(QStringLiteral("o"));
    // One millisecond short of the 300 ms that pause() advances.
    clock.advance(Millis(299));
    EXPECT_FALSE(controller->suggestions().value().has_value());
    clock.advance(Millis(1));
    // print does not start with "pro" and the typed word itself is not offered; proxy with 5
    // letters comes before process with 7.
    EXPECT_EQ(labels(), (std::vector<QString>{"proxy", "process"}));
    EXPECT_EQ(controller->selectedSuggestion().value(), 0);

    controller->acceptSuggestion();
    EXPECT_TRUE(controller->text().endsWith(QStringLiteral("\nproxy")));
    EXPECT_FALSE(controller->suggestions().value().has_value());
    EXPECT_FALSE(controller->completionTrigger());
}

TEST_F(CompletionTest, NoWordsAfterADigitOrWithASelection)
{
    controller->wordCompletion = true;
    load(QStringLiteral("a1b a1c\n"));
    type(QStringLiteral("1"));
    type(QStringLiteral("a"));
    pause();
    // a1b and a1c would match a lone "a", but here the letter follows a digit, so the prefix is
    // empty and nothing is offered.
    EXPECT_EQ(controller->getCurrentWordPrefixAt(controller->selection().extent), QString());
    EXPECT_TRUE(labels().empty());


    // A word prefix on a fresh line opens the list; a pause over a selection closes it.
    type(QStringLiteral("\n"));
    type(QStringLiteral("a"));
    pause();
    EXPECT_EQ(labels(), (std::vector<QString>{"a1b", "a1c"}));
    select(0, 3);
    // The trigger is switched on by hand so that the selection, and not a cleared trigger, is what
    // closes the list.
    controller->setCompletionTrigger(true);
    controller->notifyListeners();
    pause();
    EXPECT_TRUE(labels().empty());
}

TEST_F(CompletionTest, SelectionMovesWrapBothWays)
{
    controller->completionSource = [](const EdrovinCompletionRequest&) {
        // With an empty prefix, accepting removes nothing, which is why the typed x remains in
        // "xthree".
        return EdrovinCompletion{QString(), {{"one", {}, {}}, {"two", {}, {}}, {"three", {}, {}}}};
    };
    load(QString());
    type(QStringLiteral("x"));
    pause();
    ASSERT_EQ(labels().size(), 3u);
    EXPECT_EQ(controller->selectedSuggestion().value(), 0);
    controller->moveSuggestionSelection(-1);
    EXPECT_EQ(controller->selectedSuggestion().value(), 2);
    controller->moveSuggestionSelection(1);
    EXPECT_EQ(controller->selectedSuggestion().value(), 0);
    // From entry 0, 4 steps over 3 entries wrap to 4 mod 3 = 1.
    controller->moveSuggestionSelection(4);
    EXPECT_EQ(controller->selectedSuggestion().value(), 1);
    controller->acceptSuggestion(99); // clamped to the last
    EXPECT_EQ(controller->text(), QStringLiteral("xthree"));
}

TEST_F(CompletionTest, SourceSeesTheRequestAndAPauseWithoutTriggerCloses)
{
    std::optional<EdrovinCompletionRequest> seen;
    controller->completionSource = [&](const EdrovinCompletionRequest& r) {
        // Keeps a copy, because the request is examined after the callback has returned.
        seen = r;
        return EdrovinCompletion{QStringLiteral("ke"), {{"key", QStringLiteral("hint"), {}}}};
    };
    load(QStringLiteral("a: 1\nb: 2\n  ke"));
    type(QStringLiteral("y"));
    pause();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->line, 2);
    EXPECT_EQ(seen->textBeforeCaret(), QStringLiteral("  key"));
    EXPECT_EQ(seen->lines.length(), 3);
    EXPECT_EQ(seen->lines[2], QStringLiteral("  key"));
    EXPECT_EQ(seen->editedLinesSince(seen->version - 1), (LineEdit{0, 2, 0}));
    EXPECT_EQ(labels().size(), 1u);

    // A pause after a move (trigger cleared) closes the list.
    controller->pressDocumentHomeKey();
    pause();
    EXPECT_TRUE(labels().empty());
}

TEST_F(CompletionTest, AcceptReplacesOnlyOnTheCaretLine)
{
    controller->completionSource = [](const EdrovinCompletionRequest& r) {
        // A prefix longer than the caret line: the start falls on an earlier line.
        return EdrovinCompletion{QStringLiteral("xxxxxxxxxx") + r.textBeforeCaret(), {{"done", {}, {}}}};
    };
    load(QStringLiteral("first\nse"));
    type(QStringLiteral("c"));
    pause();
    // The caret is at 9 and the prefix has 10 + 3 = 13 units, so counting back would give -4. The
    // replacement stops at the start of the caret line, offset 6, and only "sec" is replaced.
    controller->acceptSuggestion();
    EXPECT_EQ(controller->text(), QStringLiteral("first\ndone"));
}

} // namespace
