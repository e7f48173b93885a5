/*
 * Checks which lines fold, which are hidden, and what becomes of folds when the text changes. Each
 * test opens a text, which builds a folding object on the fixture's controller, then folds by
 * header line and compares the hidden lines. Edits go through the controller first, and the line
 * edit it reports is then handed to the folds. Delayed work runs on the fixture's clock, so a test
 * has to advance it, and for large documents also pump until the computation has ended.
 */
#include "edrovin/editor_folding.h"
#include "support/case_names.h"
#include "edrovin/view_line_layout.h"
#include "editor_test_support.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::Millis;

namespace {

// The ASSERT checks inside edit() and fold() return from the helper only; the test that called
// them goes on after a failure.
class FoldingTest : public EditorFixture {
protected:
    // Has to run before the other helpers, since folding is null until then.
    void open(const QString& text)
    {
        load(text);
        folding = std::make_unique<EditorFolding>(*controller);
    }
    // An edit through the controller, handed to the folds as the view would.
    void edit(std::int64_t start, std::int64_t end, const QString& text)
    {
        controller->replaceRange(start, end, text);
        const EdrovinChange change = controller->takeChange();
        ASSERT_TRUE(change.lineEdit.has_value());
        folding->applyLineEditToFolds(*change.lineEdit);
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> foldOf(std::int64_t line)
    {
        // Reduces the range to its two line numbers, so that a table can hold the expected value
        // without building a range object.
        const auto r = folding->getOrComputeFoldRange(line);
        return r ? std::optional(std::make_pair(r->startLine, r->endLine)) : std::nullopt;
    }
    std::vector<std::int64_t> hiddenLines()
    {
        std::vector<std::int64_t> out;
        for (std::int64_t l = 0; l < controller->lineCount(); ++l) {
            if (folding->isLineFolded(layout, l))
                out.push_back(l);
        }
        return out;
    }
    void fold(std::int64_t line)
    {
        auto r = folding->getOrComputeFoldRange(line);
        ASSERT_TRUE(r);
        // toggleFold works both ways, so a range that is already folded would be opened here
        // instead.
        ASSERT_FALSE(r->isFolded);
        ASSERT_TRUE(folding->toggleFold(r));
    }

    // Passed to the folding queries as it is; no test here resets it or measures lines in it.
    ViewLineLayout layout{10};
    // Destroyed before the base fixture's controller, on which it was built, because members of a
    // derived class go first.
    std::unique_ptr<EditorFolding> folding;
};

using Span = std::optional<std::pair<std::int64_t, std::int64_t>>;

// One text, the header line to ask about and the first and last line of the expected fold, or
// nullopt when the line must not fold.
struct RuleCase {
    const char* name;
    QString text;
    std::int64_t line;
    Span fold;
    friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
};

const RuleCase kFoldRuleCases[] = {
    {"curly block", "a {\n  b\n  c\n}\nd", 0, std::pair<std::int64_t, std::int64_t>{0, 3}},
    {"paren and curly close together", "f({\n  x\n})\nz", 0, std::pair<std::int64_t, std::int64_t>{0, 2}},
    {"brackets closed on the header", "f({})\nx", 0, std::nullopt},
    {"stray closer is ignored", ") {\n  x\n}", 0, std::pair<std::int64_t, std::int64_t>{0, 2}},
    {"nested opener on a later line", "[\n  (\n  )\n]", 0, std::pair<std::int64_t, std::int64_t>{0, 3}},
    {"kinds counted apart", "(\n  ]\n)", 0, std::pair<std::int64_t, std::int64_t>{0, 2}},
    {"unclosed to the end", "{\n  x", 0, std::nullopt},
    {"colon over deeper lines with inner blanks", "a:\n  b\n\n\n  c\n\nd", 0, std::pair<std::int64_t, std::int64_t>{0, 4}},
    {"colon without deeper lines", "a:\nb", 0, std::nullopt},
    {"colon with trailing blanks", "a:  \n  b", 0, std::pair<std::int64_t, std::int64_t>{0, 1}},
    {"nearer end wins", "f(x:\n  y\n  z\n)", 0, std::pair<std::int64_t, std::int64_t>{0, 2}},
    {"bracket nearer than indent", "k: (\n  a)\n  b", 0, std::pair<std::int64_t, std::int64_t>{0, 1}},
};

class FoldingRule : public FoldingTest, public ::testing::WithParamInterface<RuleCase> { };

TEST_P(FoldingRule, FoldsItsLine)
{
    const RuleCase& c = GetParam();
    open(c.text);
    EXPECT_EQ(foldOf(c.line), c.fold);
}

INSTANTIATE_TEST_SUITE_P(FoldingTest, FoldingRule, ::testing::ValuesIn(kFoldRuleCases),
                         kolven::case_tables::CaseName());

// A tab advances to the next multiple of the tab size: after one space it ends at column 4, not 5.
// With a tab size of 0 it counts as one column, hence 1 + 2 = 3.
TEST_F(FoldingTest, IndentColumns)
{
    EXPECT_EQ(EditorFolding::leadingIndentColumns(QStringLiteral("\t  x"), 4), 6);
    EXPECT_EQ(EditorFolding::leadingIndentColumns(QStringLiteral(" \tx"), 4), 4);
    EXPECT_EQ(EditorFolding::leadingIndentColumns(QStringLiteral("\t  x"), 0), 3);
}

TEST_F(FoldingTest, FoldingHidesLinesAndPublishesToTheController)
{
    open(QStringLiteral("a {\n  b\n  c\n}\nd"));
    caret(5); // inside the block
    fold(0);
    EXPECT_EQ(hiddenLines(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(3)); // moved to the header's end
    EXPECT_TRUE(controller->isLineInFoldedRegion(3));
    EXPECT_FALSE(controller->isLineInFoldedRegion(4));
    EXPECT_TRUE(folding->hasActiveFolds(layout));

    // The caret moved back inside unfolds.
    controller->setSelection(TextSelection::collapsed(6));
    folding->revealCaret();
    EXPECT_TRUE(hiddenLines().empty());
}

TEST_F(FoldingTest, InnerFoldIsRememberedByTheOuter)
{
    open(QStringLiteral("root:\n  a:\n    x\n  b:\n    y\nz"));
    fold(1);
    fold(0);
    EXPECT_EQ(hiddenLines(), (std::vector<std::int64_t>{1, 2, 3, 4}));
    const auto outer = folding->getOrComputeFoldRange(0);
    ASSERT_EQ(outer->foldedChildren.size(), 1u);
    EXPECT_EQ(outer->foldedChildren.front(), folding->getOrComputeFoldRange(1)); // the very object
    ASSERT_TRUE(folding->toggleFold(outer));
    EXPECT_EQ(hiddenLines(), (std::vector<std::int64_t>{2}));
}

TEST_F(FoldingTest, NewFoldingAdoptsTheControllersFolds)
{
    open(QStringLiteral("a {\n  b\n}\nc {\n  d\n}"));
    fold(3);
    const auto folded = folding->getOrComputeFoldRange(3);
    // The new object is constructed before the assignment destroys the old one. It has to return
    // the same range object, not merely an equal one.
    folding = std::make_unique<EditorFolding>(*controller);
    EXPECT_EQ(folding->getOrComputeFoldRange(3), folded);
    EXPECT_EQ(hiddenLines(), (std::vector<std::int64_t>{4, 5}));
}

// The offsets start and end refer to the text before the edit, while hiddenAfter lists line
// numbers of the text after it.
struct EditCase {
    const char* name;
    QString text;
    std::vector<std::int64_t> foldLines; // folded in this order
    std::int64_t start;
    std::int64_t end;
    QString replacement;
    std::vector<std::int64_t> hiddenAfter;
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

const EditCase kFoldEditCases[] = {
    {"two lines inserted above move the fold", "x\na {\n  b\n}\nc", {1}, 0, 0, "p\nq\n", {4, 5}},
    {"edit on the closing line keeps it", "a {\n  b\n}\nc", {0}, 9, 10, "cc\nd", {1, 2}},
    {"typing below over blank lines that extends it drops it", "a:\n  b\n\nc", {0}, 8, 8, "  ", {}},
    {"typing below that does not extend it keeps it", "a:\n  b\n\nc", {0}, 8, 8, "d", {1}},
    {"line inside a folded block keeps the fold", "a {\n  x\n  y\n}\nz", {0}, 6, 6, "\n  w", {1, 2, 3, 4}},
    {"closer inside ends the fold early: dropped", "a {\n  x\n  y\n}\nz", {0}, 6, 6, "\n}", {}},
    {"header deleted: remembered inner folds take its place", "root:\n  a:\n    x\n  b:\n    y\nz", {1, 0}, 0, 6, "", {1}},
    {"header line edited in place and still folding", "a {\n  b\n}", {0}, 0, 1, "zz", {1, 2}},
};

class FoldingAcrossEdits : public FoldingTest, public ::testing::WithParamInterface<EditCase> { };

TEST_P(FoldingAcrossEdits, KeepsTheRightLinesHidden)
{
    const EditCase& c = GetParam();
    open(c.text);
    for (std::int64_t line : c.foldLines)
        fold(line);
    // The first line is visible in every case of the table, so the caret starts outside the folded
    // lines.
    caret(0);
    edit(c.start, c.end, c.replacement);
    EXPECT_EQ(hiddenLines(), c.hiddenAfter) << text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(FoldingTest, FoldingAcrossEdits, ::testing::ValuesIn(kFoldEditCases),
                         kolven::case_tables::CaseName());

TEST_F(FoldingTest, DroppedFoldIsComputedAfreshUnfolded)
{
    open(QStringLiteral("a:\n  b\n\nc"));
    fold(0);
    edit(8, 8, QStringLiteral("  "));
    const auto fresh = folding->getOrComputeFoldRange(0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->endLine, 3);
    EXPECT_FALSE(fresh->isFolded);
}

TEST_F(FoldingTest, StretchedCacheRangesAreRecheckedLater)
{
    open(QStringLiteral("a {\n  b\n}"));
    // This query fills the cache entry that the rest of the test watches.
    ASSERT_TRUE(foldOf(0).has_value());
    edit(6, 6, QStringLiteral("x")); // same-line edit inside the unfolded range
    EXPECT_TRUE(folding->hasCacheEntry(0));
    clock.advance(EditorFolding::kRecheckDelay);
    EXPECT_FALSE(folding->hasCacheEntry(0));
}

QString linesOf(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << (i % 4 == 0 ? QStringLiteral("k%1:").arg(i) : QStringLiteral("  v"));
    return lines.join(QLatin1Char('\n'));
}

// The limit is 10000 lines: up to there a query answers at once, beyond it the first query only
// schedules work and returns nothing.
TEST_F(FoldingTest, LargeDocumentsTakeNativeFolds)
{
    open(linesOf(10000));
    EXPECT_FALSE(folding->isBackgroundMode());
    EXPECT_TRUE(foldOf(0).has_value());

    open(linesOf(10001));
    EXPECT_TRUE(folding->isBackgroundMode());
    EXPECT_FALSE(foldOf(0).has_value()); // nothing yet; a computation is scheduled
    clock.advance(EditorFolding::kComputeDelay);
    ASSERT_TRUE(pumpUntil([&] { return !folding->isComputing(); }));
    EXPECT_EQ(foldOf(0), (Span{{0, 3}}));
    EXPECT_EQ(foldOf(4), (Span{{4, 7}}));

    // A fold survives a run whose result holds the same range, as the very object.
    fold(4);
    const auto folded = folding->getOrComputeFoldRange(4);
    caret(controller->getLineStartOffset(100));
    type(QStringLiteral("x"));
    // The typed text has to be flushed first, so that takeChange() reports it as a line edit.
    controller->flushBuffer();
    folding->applyLineEditToFolds(*controller->takeChange().lineEdit);
    clock.advance(EditorFolding::kComputeDelay);
    ASSERT_TRUE(pumpUntil([&] { return !folding->isComputing(); }));
    EXPECT_EQ(folding->getOrComputeFoldRange(4), folded);
    EXPECT_TRUE(folded->isFolded);
}

TEST_F(FoldingTest, OutdatedNativeResultIsDroppedAndRescheduled)
{
    open(linesOf(10001));
    (void)foldOf(0);
    // Set before the clock moves, so that the native run waits on the latch and the edit below
    // falls in the middle of it.
    natives.calls->hold = std::make_shared<Latch>();
    clock.advance(EditorFolding::kComputeDelay);
    ASSERT_TRUE(folding->isComputing());
    controller->replaceRange(0, 0, QStringLiteral("\n")); // the version moves on while native work runs
    natives.calls->hold->complete();
    ASSERT_TRUE(pumpUntil([&] { return !folding->isComputing(); }));
    EXPECT_FALSE(folding->hasCacheEntry(0));
    clock.advance(EditorFolding::kComputeDelay);
    ASSERT_TRUE(pumpUntil([&] { return !folding->isComputing(); }));
    EXPECT_EQ(foldOf(1), (Span{{1, 4}}));
}

// Offset 0 is a letter, 7 is the end of the text and -1 lies before it; all three give nullopt
// instead of failing.
TEST_F(FoldingTest, MatchingBrackets)
{
    open(QStringLiteral("f(a[1])"));
    EXPECT_EQ(folding->findMatchingBracket(1), 6);
    EXPECT_EQ(folding->findMatchingBracket(3), 5);
    EXPECT_EQ(folding->findMatchingBracket(0), std::nullopt);
    EXPECT_EQ(folding->findMatchingBracket(7), std::nullopt);
    EXPECT_EQ(folding->findMatchingBracket(-1), std::nullopt);
}

} // namespace
