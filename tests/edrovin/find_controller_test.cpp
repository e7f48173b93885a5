/*
 * Drives a FindController on a real editor controller and checks the matches it reports, the
 * highlights it passes on and the edits it makes. Small documents are searched within the call;
 * from 131072 characters the search runs in the background, so tests there pump events until
 * isSearching() turns false. The cases cover options, navigation, edits that move or break
 * matches, late results, and replacing one or all matches. Matches are flat lists of start and end
 * offsets, so {0, 3, 4, 7} means two matches.
 */
#include "edrovin/find_controller.h"
#include "editor_test_support.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::Millis;

namespace {

class FindControllerTest : public EditorFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the finder is built on the controller it creates.
        EditorFixture::SetUp();
        finder = std::make_unique<FindController>(*controller);
    }
    void TearDown() override
    {
        // The finder goes before the controller it refers to.
        finder.reset();
        EditorFixture::TearDown();
    }
    // Runs a search and waits for a background one to land.
    void search(const QString& query)
    {
        finder->find(query);
        // A failed ASSERT here leaves this helper only; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(pumpUntil([&] { return !finder->isSearching(); }));
    }
    std::vector<std::int32_t> matches() const { return finder->matches(); }

    std::unique_ptr<FindController> finder;
};

TEST_F(FindControllerTest, LiteralRegexAndCase)
{
    load(QStringLiteral("a.b axb Foo foo"));
    finder->show();
    search(QStringLiteral("a.b"));
    EXPECT_EQ(matches(), (PackedMatches{0, 3}));
    // Changing an option searches again with the current query. The dot now matches any character,
    // so "axb" at 4 to 7 joins the literal hit.
    finder->setRegex(true);
    ASSERT_TRUE(pumpUntil([&] { return !finder->isSearching(); }));
    EXPECT_EQ(matches(), (PackedMatches{0, 3, 4, 7}));
    // An unclosed group is no valid expression and gives an empty result, not an error.
    search(QStringLiteral("("));
    EXPECT_TRUE(matches().empty());
    finder->setRegex(false);
    search(QStringLiteral("Foo"));
    EXPECT_EQ(matches(), (PackedMatches{8, 11, 12, 15}));
    finder->setCaseSensitive(true);
    // No pumping is needed: on a text this short the new search is finished when the setter
    // returns.
    EXPECT_EQ(matches(), (PackedMatches{8, 11}));
    EXPECT_EQ(controller->searchHighlights(), matches());
}

TEST_F(FindControllerTest, CurrentMatchFollowsTheCaretAndWraps)
{
    load(QStringLiteral("x1 x2 x3"));
    finder->show();
    // The matches start at 0, 3 and 6. The first one at or after offset 4 starts at 6, hence index
    // 2.
    caret(4);
    finder->find(QStringLiteral("x"), false);
    EXPECT_EQ(finder->currentMatchIndex(), 2);
    caret(8); // after the last match: the first one
    finder->find(QStringLiteral("x"), false);
    EXPECT_EQ(finder->currentMatchIndex(), 0);
    // Steps back from the first match to the last, and the caret goes to that match's start,
    // offset 6.
    finder->previous();
    EXPECT_EQ(finder->currentMatchIndex(), 2);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(6));
    finder->next();
    EXPECT_EQ(finder->currentMatchIndex(), 0);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(0));
}

TEST_F(FindControllerTest, ReplacingEmptyLineStartMatches)
{
    load(QStringLiteral("a\nb\nc"));
    finder->show(true);
    finder->setRegex(true);
    caret(0);
    // Empty matches at the line starts 0, 2 and 4.
    search(QStringLiteral("^"));
    ASSERT_EQ(finder->matchCount(), 3u);

    finder->replacement = QString();
    finder->replace(); // empty by empty: moves on
    EXPECT_EQ(text(), QStringLiteral("a\nb\nc"));
    EXPECT_EQ(finder->currentMatchIndex(), 1);

    // Back to the start, so that the first line start is the current match again.
    caret(0);
    search(QStringLiteral("^"));
    finder->replacement = QStringLiteral("- ");
    finder->replace();
    EXPECT_EQ(text(), QStringLiteral("- a\nb\nc"));
    // The caret sits at the replacement's end: the current match is the next line start.
    EXPECT_EQ(finder->currentMatchIndex(), 1);
    // The two inserted characters move the line starts to 0, 4 and 6. Index 2 of the flat list is
    // the start of the second match.
    EXPECT_EQ(matches()[2], 4);
}

TEST_F(FindControllerTest, TypingInsideAMatchDropsAndRefindsIt)
{
    load(QStringLiteral("one proxy two\nproxy"));
    finder->show();
    search(QStringLiteral("proxy"));
    ASSERT_EQ(finder->matchCount(), 2u);
    // Between "pr" and "oxy" of the match at 4 to 9; the second match is at 14 to 19.
    caret(6);
    type(QStringLiteral("o")); // "prooxy": the first match is gone, the second moves
    EXPECT_EQ(matches(), (PackedMatches{15, 20}));
    // Removing the letter makes the word whole again. It must be found anew, as its match was
    // dropped, while the second match moves back by one.
    controller->backspace();
    EXPECT_EQ(matches(), (PackedMatches{4, 9, 14, 19}));
}

TEST_F(FindControllerTest, EditShiftsLaterMatches)
{
    load(QStringLiteral("ab ab ab"));
    finder->show();
    search(QStringLiteral("ab"));
    // Right at the start of the second match, so the match moves from 3 to 4 and is not broken.
    caret(3);
    type(QStringLiteral("x"));
    EXPECT_EQ(matches(), (PackedMatches{0, 2, 4, 6, 7, 9}));
    caret(4);
    type(QStringLiteral("y")); // "xyab": inside nothing, before the second match
    EXPECT_EQ(matches(), (PackedMatches{0, 2, 5, 7, 8, 10}));
    // The text is now "ab xyab ab". Swapping one character for another keeps the length, so the
    // third match stays at 8.
    controller->setSelection({5, 6});
    type(QStringLiteral("z")); // replaces the "a" of the second match
    EXPECT_EQ(matches(), (PackedMatches{0, 2, 8, 10}));
}

TEST_F(FindControllerTest, WideEditsSearchEverythingAgain)
{
    QStringList lines;
    for (int i = 0; i < 2100; ++i)
        lines << QStringLiteral("k%1").arg(i);
    load(lines.join(QLatin1Char('\n')));
    finder->show();
    search(QStringLiteral("k1"));
    const std::size_t before = finder->matchCount();
    // Replaces the whole text with one of the same length in which the matched lines differ in
    // case alone. Numbers beginning with 1 give 1 + 10 + 100 + 1000 = 1111 matches both before and
    // after.
    controller->replaceRange(0, controller->length(), lines.join(QLatin1Char('\n')).replace(QStringLiteral("k1"), QStringLiteral("K1")));
    EXPECT_EQ(finder->matchCount(), before); // case-insensitive: the same lines match
    finder->setCaseSensitive(true);
    EXPECT_EQ(finder->matchCount(), 0u);
}

TEST_F(FindControllerTest, LargeDocumentsAreSearchedInTheBackground)
{
    // One character below the size at which searching moves to the background.
    QString small(131071, QLatin1Char('.'));
    small[100] = QLatin1Char('q');
    load(small);
    finder->show();
    finder->find(QStringLiteral("q"));
    EXPECT_FALSE(finder->isSearching());
    EXPECT_EQ(finder->matchCount(), 1u);

    // One more character makes 131072, and the added "q" at the very end shows that the last
    // position is searched too.
    QString large = small + QLatin1Char('q');
    controller->load(kolven::runtime::blockOn(EdrovinDocument::fromText(large)));
    // Set after the load and before the search, so the background search stays pending long enough
    // to be observed.
    natives.calls->hold = std::make_shared<Latch>();
    finder->find(QStringLiteral("q"));
    EXPECT_TRUE(finder->isSearching());
    EXPECT_EQ(finder->matchCount(), 0u);
    natives.calls->hold->complete();
    ASSERT_TRUE(pumpUntil([&] { return !finder->isSearching(); }));
    EXPECT_EQ(matches(), (PackedMatches{100, 101, 131071, 131072}));
}

TEST_F(FindControllerTest, StaleBackgroundResultIsDropped)
{
    load(QString(131072, QLatin1Char('a')));
    finder->show();
    natives.calls->hold = std::make_shared<Latch>();
    finder->find(QStringLiteral("a"));
    ASSERT_TRUE(finder->isSearching());
    // Both searches are pending when the latch opens. The result of "a" must not overwrite that of
    // "aaaa", which has a quarter as many matches, starting at 0, 4, 8 and so on.
    finder->find(QStringLiteral("aaaa")); // replaces the request before the first lands
    natives.calls->hold->complete();
    ASSERT_TRUE(pumpUntil([&] { return !finder->isSearching(); }));
    EXPECT_EQ(finder->matchCount(), 131072u / 4);
    EXPECT_EQ(matches()[1], 4);
}

TEST_F(FindControllerTest, HidingClearsTheHighlights)
{
    load(QStringLiteral("abc abc"));
    finder->show();
    search(QStringLiteral("abc"));
    // Makes sure there is something to clear before hide() is tested.
    ASSERT_FALSE(controller->searchHighlights().empty());
    finder->hide();
    EXPECT_TRUE(controller->searchHighlights().empty());
    EXPECT_FALSE(finder->isActive());
}

TEST_F(FindControllerTest, ReplaceAllIsOneUndoStep)
{
    load(QStringLiteral("cat hat cat"));
    finder->show(true);
    search(QStringLiteral("cat"));
    // In a literal search the replacement is plain text; "$&" must not turn into the matched word.
    finder->replacement = QStringLiteral("$&");
    kolven::runtime::blockOn(finder->replaceAll());
    EXPECT_EQ(text(), QStringLiteral("$& hat $&"));
    // A single undo brings back both words.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(text(), QStringLiteral("cat hat cat"));
}

TEST_F(FindControllerTest, ReplaceAllReplacesMatchesBeyondTheHighlightCap)
{
    // A document large enough for the background path, with more matches than are highlighted.
    const qsizetype n = static_cast<qsizetype>(FindPattern::kMaxMatches) + 7;
    load(QString(n, QLatin1Char('a')));
    finder->show(true);
    search(QStringLiteral("a"));
    // The match list stops at the cap although the text holds seven more, so replaceAll() cannot
    // work from that list alone.
    EXPECT_TRUE(finder->isCapped());
    EXPECT_EQ(finder->matchCount(), FindPattern::kMaxMatches);
    finder->replacement = QStringLiteral("b");
    // Started without blocking, because the background work needs the event loop pumped to finish.
    auto done = start(finder->replaceAll());
    ASSERT_TRUE(pumpUntil([&] { return done->done; }));
    // done is set after a failure as well, so the error is checked before the text.
    ASSERT_FALSE(done->error);
    EXPECT_EQ(text(), QString(n, QLatin1Char('b')));
}

} // namespace
