/*
 * Checks the layout that turns lines of text into rows, carets, hit positions and paint ranges,
 * using a measurer with fixed character and row sizes so that expected pixels can be worked out by
 * hand. The text comes from a small list-backed source that can also present one line as unflushed
 * buffer text. The tests cover wrapping, sampled row estimates, cache upkeep after edits, and the
 * shortening and slicing of very long lines. Text metrics and the conversion between screen and
 * content points are checked at the end. Offsets count characters unless a case says UTF-16 units.
 */
#include "fixed_advance_measurer.h"
#include "edrovin/editor_line_layout.h"
#include "edrovin/text_offsets.h"

#include <QStringList>

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::edrovin;

namespace {

using test::FixedAdvanceMeasurer;
// Rows are 20 pixels high and characters 8 wide, emoji included. The cases below that give plain
// pixel numbers depend on these values.
constexpr double kRow = FixedAdvanceMeasurer::kLineHeight;
constexpr double kAdv = FixedAdvanceMeasurer::kAdvance;

// Lines of a plain string list; one line may be held as unflushed buffer text.
class ListLines final : public LayoutLineSource {
public:
    QStringList lines;
    // Index of the line whose text comes from the buffer below; empty when no line is buffered.
    std::optional<std::int64_t> buffered;
    QString buffer;

    std::int64_t lineCount() const override { return lines.size(); }
    // The last line has no break after it, so its start plus its length is the end. Zero lines are
    // handled first because lineStart needs a line to look up.
    std::int64_t length() const override { return lineCount() == 0 ? 0 : lineStart(lineCount() - 1) + chars(lineCount() - 1); }
    std::int64_t lineStart(std::int64_t line) const override
    {
        // Starts are running sums of line length plus one for the break, rebuilt when the line
        // count differs. A change that keeps the count goes unnoticed until edited() clears them.
        // The last line's length is in no start, so changing that line needs no clearing.
        if (m_starts.size() != static_cast<std::size_t>(lineCount())) {
            m_starts.assign(1, 0);
            for (std::int64_t i = 0; i + 1 < lineCount(); ++i)
                m_starts.push_back(m_starts.back() + chars(i) + 1);
        }
        return m_starts[static_cast<std::size_t>(line)];
    }
    // After an edit of a line other than the last one.
    void edited() { m_starts.clear(); }
    std::int64_t lineAtOffset(std::int64_t offset) const override
    {
        for (std::int64_t i = 0; i + 1 < lineCount(); ++i) {
            if (offset < lineStart(i + 1))
                return i;
        }
        return std::max<std::int64_t>(0, lineCount() - 1);
    }
    QString lineText(std::int64_t line) const override { return textOf(line); }
    // Here n counts characters, so an emoji is never split.
    QString lineHead(std::int64_t line, std::int64_t n) const override { return TextOffsets::scalarSubstring(textOf(line), 0, n); }
    std::optional<std::int64_t> unflushedLine() const override { return buffered; }
    QString unflushedText() const override { return buffer; }

private:
    mutable std::vector<std::int64_t> m_starts;
    // An empty optional equals no index, so without a buffered line the list is used. While one is
    // set, the buffer hides the list's own text.
    QString textOf(std::int64_t line) const { return buffered == line ? buffer : lines[line]; }
    std::int64_t chars(std::int64_t line) const { return TextOffsets::scalarLength(textOf(line)); }
};

const QString kEmoji = QStringLiteral("\U0001F600");

class LineLayoutTest : public ::testing::Test {
protected:
    FixedAdvanceMeasurer measurer;
    ListLines doc;
    std::optional<EditorLineLayout> layout;

    // Builds a fresh layout over the given lines, with all caches empty. The starts are cleared by
    // hand because a new list may have as many lines as the old one. A second call in the same
    // test replaces the layout, so only the newly returned reference should be used. Without a
    // wrap width, lines stay on one row.
    EditorLineLayout& make(QStringList lines, std::optional<double> wrap = std::nullopt)
    {
        doc.lines = std::move(lines);
        doc.edited();
        layout.emplace(doc, measurer, 14, kRow);
        layout->setWrapWidth(wrap);
        return *layout;
    }
};

TEST_F(LineLayoutTest, EmptyDocument)
{
    auto& l = make({});
    EXPECT_EQ(l.caretInfo(5), (CaretInfo{0, kRow, 0, 0, 0}));
    EXPECT_EQ(l.textOffsetAt(300, 300), 0);
    EXPECT_EQ(l.scrollbarLineNumber(120), 1);
    EXPECT_EQ(l.collectPaintLines(0, 400), std::vector<std::int64_t>{0});
}

TEST_F(LineLayoutTest, WrappedRowsOfEachLine)
{
    // 80 pixels hold ten characters a row; an empty line still takes one row.
    auto& l = make({"", QString(10, 'a'), QString(11, 'a'), QString(25, 'a'), QString(5, 'a') + kEmoji.repeated(6)}, 80.0);
    const std::vector<double> rows{1, 1, 2, 3, 2};
    // Collecting the paint lines lays out the lines in view, so the row counts read below are
    // measured ones.
    EXPECT_EQ(l.collectPaintLines(0, 1000).size(), 5u);
    for (std::int64_t line = 0; line < 5; ++line)
        EXPECT_EQ(l.rows().rows(line), rows[line]) << line;
    // The four lines above take 1 + 1 + 2 + 3 = 7 rows.
    EXPECT_EQ(l.lineTop(4), 7 * kRow);
    EXPECT_EQ(l.lineExtent(3), 3 * kRow);
}

namespace {

// CaretInfo is written as column, height, line, x, y. The column counts from the start of the
// line, even on a later wrapped row.
struct CaretCase {
    const char* name;
    std::int64_t offset;
    CaretInfo want;
    friend void PrintTo(const CaretCase& c, std::ostream* os) { *os << c.name; }
};

// The point is in content pixels, and want is an offset into the whole text.
struct HitCase {
    const char* name;
    double x;
    double y;
    std::int64_t want;
    friend void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class LineLayoutCaretFlat : public LineLayoutTest, public ::testing::WithParamInterface<CaretCase> { };

// Unwrapped: "", "abc", "a" + emoji (offsets 0 | 1..4 | 5..7).
TEST_P(LineLayoutCaretFlat, SitsOnItsLine)
{
    auto& flat = make({"", "abc", QStringLiteral("a") + kEmoji});
    EXPECT_EQ(flat.caretInfo(GetParam().offset), GetParam().want);
}

// In the last case the line starts at 5, so offset 7 is column 2: the emoji takes one column and
// one advance although it has two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(LineLayoutTest, LineLayoutCaretFlat,
                         ::testing::Values(CaretCase{"empty line", 0, {0, kRow, 0, 0, 0}},
                                           CaretCase{"column 0", 1, {0, kRow, 1, 0, kRow}},
                                           CaretCase{"inside", 3, {2, kRow, 1, 2 * kAdv, kRow}},
                                           CaretCase{"after an emoji at the end", 7, {2, kRow, 2, 2 * kAdv, 2 * kRow}}),
                         kolven::case_tables::CaseName());

class LineLayoutCaretWrapped : public LineLayoutTest, public ::testing::WithParamInterface<CaretCase> { };

// Wrapped at ten characters: one line of 25, three rows.
TEST_P(LineLayoutCaretWrapped, SitsOnItsRow)
{
    auto& wrapped = make({QString(25, 'a')}, 80.0);
    EXPECT_EQ(wrapped.caretInfo(GetParam().offset), GetParam().want);
}

// Offset 10 is both the end of row one and the start of row two; the caret is drawn at the end, at
// x = 80. Offset 11 is then one advance into row two, with its column still 11.
INSTANTIATE_TEST_SUITE_P(LineLayoutTest, LineLayoutCaretWrapped,
                         ::testing::Values(CaretCase{"first row", 5, {5, kRow, 0, 5 * kAdv, 0}},
                                           CaretCase{"at the first wrap point: the end of row one", 10, {10, kRow, 0, 10 * kAdv, 0}},
                                           CaretCase{"one past it: row two", 11, {11, kRow, 0, kAdv, kRow}},
                                           CaretCase{"second row", 15, {15, kRow, 0, 5 * kAdv, kRow}},
                                           CaretCase{"end of the line: row three", 25, {25, kRow, 0, 5 * kAdv, 2 * kRow}}),
                         kolven::case_tables::CaseName());

class LineLayoutHitFlat : public LineLayoutTest, public ::testing::WithParamInterface<HitCase> { };

// "abc" (0..3), "" (4), "hello" (5..10).
TEST_P(LineLayoutHitFlat, FindsTheNearestOffset)
{
    auto& flat = make({"abc", "", "hello"});
    EXPECT_EQ(flat.textOffsetAt(GetParam().x, GetParam().y), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(LineLayoutTest, LineLayoutHitFlat,
                         ::testing::Values(HitCase{"left of the text: line start", -50, 25, 4},
                                           HitCase{"left of a line with text", -50, 45, 5},
                                           HitCase{"right of a line: line end", 500, 5, 3},
                                           HitCase{"between characters rounds to the nearer", 11, 45, 6},
                                           HitCase{"below the last line", 20, 900, 8},
                                           HitCase{"above the first line", 8, -40, 1}),
                         kolven::case_tables::CaseName());

class LineLayoutHitWrapped : public LineLayoutTest, public ::testing::WithParamInterface<HitCase> { };

// A line of 25 wrapped at ten characters, then "b".
TEST_P(LineLayoutHitWrapped, FindsTheOffsetInItsRow)
{
    auto& wrapped = make({QString(25, 'a'), "b"}, 80.0);
    (void)wrapped.collectPaintLines(0, 400);
    EXPECT_EQ(wrapped.textOffsetAt(GetParam().x, GetParam().y), GetParam().want);
}

// The long line fills y 0 to 60, so y = 65 is on "b", whose end is 25 + 1 + 1 = 27. A click left
// of row two gives 10, the same offset whose caret is drawn at the end of row one.
INSTANTIATE_TEST_SUITE_P(LineLayoutTest, LineLayoutHitWrapped,
                         ::testing::Values(HitCase{"second row, left", -10, 30, 10},
                                           HitCase{"second row, right", 500, 30, 20},
                                           HitCase{"last row, right: line end", 500, 50, 25},
                                           HitCase{"next line", 500, 65, 27}),
                         kolven::case_tables::CaseName());

TEST_F(LineLayoutTest, SamplesRowsOfLargeDocumentsAndMeasuresSmallOnes)
{
    auto& large = make(QStringList(10000, QString(25, 'a')), 80.0);
    large.estimateWrappedRows();
    std::int64_t measured = 0;
    for (std::int64_t line = 0; line < 10000; ++line)
        measured += large.rows().isMeasured(line) ? 1 : 0;
    EXPECT_EQ(measured, 65); // lines 0, 156, ... 9984
    EXPECT_EQ(large.rows().isMeasured(9984), true);
    EXPECT_DOUBLE_EQ(large.rows().rows(1), 3);
    large.estimateWrappedRows(); // consumed until the next reset
    EXPECT_EQ(large.cachedParagraphs(), 65u);

    auto& small = make(QStringList(512, QString(11, 'a')), 80.0);
    small.estimateWrappedRows();
    // Eleven characters need two rows, so the 512 lines come to 20480 pixels.
    EXPECT_EQ(small.rows().totalHeight(), 512 * 2 * kRow);
}

TEST_F(LineLayoutTest, MeasurementsAskForOneRelayoutPerFrame)
{
    auto& l = make({QString(25, 'a'), QString(25, 'b')}, 80.0);
    int asked = 0;
    l.relayoutAfterFrame = [&] { ++asked; };
    (void)l.collectPaintLines(0, 100);
    // Two lines were measured in the same pass, yet one request is enough for the frame.
    EXPECT_EQ(asked, 1);
    // Ends the frame, so a new request would be possible; the second pass must stay silent because
    // its measurements match.
    l.frameDone();
    (void)l.collectPaintLines(0, 100); // nothing changed
    EXPECT_EQ(asked, 1);
}

TEST_F(LineLayoutTest, ParagraphsBuiltAgainOnceSpansAreReady)
{
    auto& l = make({"key: value"});
    bool spans = false;
    l.hasSpans = [&](const QString&) { return spans; };
    EXPECT_FALSE(l.paragraphFor(0).highlighted);
    // Asking again while there are no spans must still give a plain paragraph.
    EXPECT_FALSE(l.paragraphFor(0).highlighted);
    spans = true;
    // The plain paragraph was cached, so it has to be replaced here rather than returned.
    EXPECT_TRUE(l.paragraphFor(0).highlighted);

    // Lines over 4096 units are never highlighted, so their paragraph counts as done.
    auto& longLine = make({"a", QString(4097, 'a')});
    (void)longLine.paragraphFor(0);
    (void)longLine.paragraphFor(1);
    longLine.dropPlainParagraphs();
    EXPECT_EQ(longLine.cachedParagraphs(), 1u);
    EXPECT_EQ(longLine.paragraphs().count(1), 1u);
}

TEST_F(LineLayoutTest, CachesFollowAnEdit)
{
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QString::number(i);
    auto& l = make(lines);
    for (std::int64_t line : {5, 10, 20})
        (void)l.paragraphFor(line);
    // Two lines inserted after line 10.
    doc.lines.insert(11, "x");
    doc.lines.insert(11, "y");
    // The source has to show the new lines before the layout is told about them, or the layout
    // would read old starts.
    doc.edited();
    l.invalidateFrom({2, 10, 0});
    ASSERT_TRUE(l.spliceLayout({2, 10, 0}));
    const auto& p = l.paragraphs();
    EXPECT_EQ(p.count(5), 1u);
    EXPECT_EQ(p.count(10), 0u);
    ASSERT_EQ(p.count(22), 1u);
    EXPECT_EQ(p.at(22).text, "20");
    EXPECT_EQ(l.cachedLineTexts(), 1u); // line 5 only
    EXPECT_EQ(l.rows().lineCount(), 32);
}

TEST_F(LineLayoutTest, PruningKeepsTheWindowOnlyOverTheLimit)
{
    for (std::int64_t held : {3000, 3001}) {
        // A new layout for each round, so texts held in the first do not count in the second.
        auto& l = make(QStringList(5000, "x"));
        for (std::int64_t line = 0; line < held; ++line)
            (void)l.lineText(line);
        l.pruneViewportCaches(1000, 1100);
        // Exactly 3000 texts are within the limit and all stay. One more triggers pruning, which
        // keeps the 101 lines of the window and 800 around them, 901 in total.
        EXPECT_EQ(l.cachedLineTexts(), held == 3000 ? 3000u : 901u) << held;
    }
}

TEST_F(LineLayoutTest, PaintLinesSkipHiddenOnesAndStopAtTheBottom)
{
    auto& l = make(QStringList(20, "x"));
    // A range is written with the line after the fold first and the first hidden line second.
    l.rows().setHiddenRanges({{6, 3}}); // lines 3..5 folded away
    EXPECT_EQ(l.collectPaintLines(20, 100), (std::vector<std::int64_t>{1, 2, 6, 7}));
    EXPECT_EQ(l.collectPaintLines(0, 10000).back(), 19);
}

TEST_F(LineLayoutTest, WidestLineScansTheViewportOnly)
{
    QStringList lines(300, "x");
    lines[61] = QString(30, 'a');
    lines[200] = QString(90, 'a');
    auto& l = make(lines);
    l.updateLongLineWidth(0, 200); // lines 0..10 in view: 0..60 scanned
    EXPECT_EQ(l.widestLineWidth(), kAdv);
    l.updateLongLineWidth(400, 200); // known already: no rescan
    EXPECT_EQ(l.widestLineWidth(), kAdv);
    // Forgets the known width; without this the next call would return early as the one above did.
    l.invalidateAll(true);
    l.updateLongLineWidth(400, 200); // lines 20..30 in view: 0..80 scanned
    EXPECT_EQ(l.widestLineWidth(), 30 * kAdv);
    (void)l.paragraphFor(200); // seen later: widens the content
    EXPECT_EQ(l.widestLineWidth(), 90 * kAdv);
}

TEST_F(LineLayoutTest, CuttingAtTenThousandCharacters)
{
    const QString exact(10000, 'a');
    const QString over(10001, 'a');
    // One line exactly at the limit, one just over it, and one whose UTF-16 size is about twice
    // its character count.
    auto& l = make({exact, over, kEmoji.repeated(10001)});
    // The marker is drawn after the shortened text, so a cut line is wider than its 10000
    // characters by this much.
    const double marker = measurer.width(cutMarkerText(), std::nullopt);
    struct Case {
        std::int64_t line;
        bool cut;
        qsizetype units;
        double width;
    };
    const std::vector<Case> cases{
        {0, false, 10000, 10000 * kAdv},
        {1, true, 10000, 10000 * kAdv + marker},
        {2, true, 20000, 10000 * kAdv + marker}, // characters, not units
    };
    for (const auto& c : cases) {
        EXPECT_EQ(l.isCut(c.line), c.cut) << c.line;
        EXPECT_EQ(l.lineText(c.line).size(), c.units) << c.line;
        EXPECT_EQ(l.lineWidth(c.line), c.width) << c.line;
    }
    // Wrapping suspends cutting.
    l.setWrapWidth(800.0);
    EXPECT_FALSE(l.isCut(1));
    // The shortened text cached above must not be returned once the line is shown whole.
    EXPECT_EQ(l.lineText(1).size(), 10001);
}

TEST_F(LineLayoutTest, BufferedLineIsShortenedForDisplay)
{
    auto& l = make({"a", QString(12000, 'a')});
    // The buffered line is the last one, so no line start changes and edited() is not needed.
    doc.buffered = 1;
    doc.buffer = QString(12000, 'b');
    // The source list still holds "a" for this line, so the "b" proves that the buffer is what
    // gets shown.
    EXPECT_EQ(l.lineText(1), QString(10000, 'b'));
    EXPECT_TRUE(l.isCut(1));
    doc.buffer = QString(10000, 'c'); // typed back to exactly 10000
    EXPECT_EQ(l.lineText(1), doc.buffer);
    // Whether a line is cut has to follow the current buffer text, since typing can take it across
    // the limit either way.
    EXPECT_FALSE(l.isCut(1));
}

TEST_F(LineLayoutTest, ClickRightOfTheMarkerShowsWholeLines)
{
    auto& l = make({QString(10001, 'a'), "b"});
    // The text ends at 80000 pixels; only a point beyond that edge counts as past the cut.
    EXPECT_FALSE(l.pastCut(10000 * kAdv, 5)); // on the last character
    EXPECT_TRUE(l.pastCut(10000 * kAdv + 1, 5));
    (void)l.lineText(0);
    // Cached texts may be shortened ones, so they are all thrown away with the switch.
    l.showWholeLines();
    EXPECT_EQ(l.cachedLineTexts(), 0u);
    EXPECT_EQ(l.lineText(0).size(), 10001);
    EXPECT_FALSE(l.isCut(0));
    l.setWrapWidth(800.0);
    l.setWrapWidth(std::nullopt);
    // Turning wrapping on and off again must not bring the cutting back.
    EXPECT_FALSE(l.cutsLongLines()); // for the rest of its life
}

namespace {

struct PastTheCut {
    const char* name;
    TextSelection selection;
    bool whole;
    friend void PrintTo(const PastTheCut& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class LineLayoutCaretPastTheCut : public LineLayoutTest, public ::testing::WithParamInterface<PastTheCut> { };

TEST_P(LineLayoutCaretPastTheCut, ShowsWholeLinesOnlyPastTheCut)
{
    const PastTheCut& c = GetParam();
    auto& l = make({QString(10005, 'a')});
    EXPECT_EQ(l.showWholeLinesPastCaret(c.selection), c.whole);
    EXPECT_EQ(l.wholeLinesShown(), c.whole);
}

// Column 10000 is the end of the visible part, so a caret there can still be drawn. From 10001 on
// it would sit in hidden text. A selection reaching that far does not count, so selecting past the
// cut leaves the lines shortened.
INSTANTIATE_TEST_SUITE_P(LineLayoutTest, LineLayoutCaretPastTheCut,
                         ::testing::Values(PastTheCut{"column 10000", TextSelection::collapsed(10000), false},
                                           PastTheCut{"a selection ending past it", {5, 10001}, false},
                                           PastTheCut{"column 10001", TextSelection::collapsed(10001), true}),
                         kolven::case_tables::CaseName());

TEST_F(LineLayoutTest, ASelectionPastTheCutShowsNoWholeLinesWhenSeenAgain)
{
    auto& l = make({QString(10005, 'a')});
    EXPECT_FALSE(l.showWholeLinesPastCaret({5, 10001}));
    // Asking twice with an unchanged selection must not turn the first refusal into a yes.
    EXPECT_FALSE(l.showWholeLinesPastCaret({5, 10001})); // seen already
}

TEST_F(LineLayoutTest, LongLineCaretBoxesComeFromTheSlice)
{
    // 5000 characters with an emoji at units 4500..4501: the line is sliced.
    QString text = QString(4500, 'a') + kEmoji + QString(499, 'a');
    auto& l = make({text});
    // At 8 pixels a character this view covers characters 4250 to 4350. The slice has to start
    // before unit 4500 for the emoji box to come from it.
    const LineSlice* slice = l.sliceInView(0, {34000, 34800, 0, 400});
    ASSERT_NE(slice, nullptr);
    ASSERT_LT(slice->start, 4500);
    // After the emoji: its box spans both units, 8 pixels wide.
    const auto box = l.boxBefore(0, text, 4502);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->left, 4500 * kAdv);
    EXPECT_EQ(box->right, 4501 * kAdv);
    EXPECT_EQ(l.caretInfo(4501).x, 4501 * kAdv);
    // Outside the slice the full paragraph answers the same.
    EXPECT_EQ(l.boxBefore(0, text, 10)->right, 10 * kAdv);
    // There is no character before the start of the line, so there is no box.
    EXPECT_FALSE(l.boxBefore(0, text, 0));
}

namespace {

// The box is written as left, top, right, bottom.
struct BoxRowCase {
    const char* name;
    LineMeasurer::Box box;
    double top;
    friend void PrintTo(const BoxRowCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class LineLayoutBoxRow : public LineLayoutTest, public ::testing::WithParamInterface<BoxRowCase> { };

TEST_P(LineLayoutBoxRow, IsWhereItsMiddleLies)
{
    auto& l = make({"a"});
    EXPECT_EQ(l.rowTopForBox(GetParam().box), GetParam().top);
}

// The middle divided by the row height of 20 picks the row: 15 to 30 has its middle at 22.5, so
// the row top is 20. A middle of -1 is held at the first row.
INSTANTIATE_TEST_SUITE_P(LineLayoutTest, LineLayoutBoxRow,
                         ::testing::Values(BoxRowCase{"first row", {0, 0, 8, 20}, 0},
                                           BoxRowCase{"middle in the second row", {0, 15, 8, 30}, 20},
                                           BoxRowCase{"starting above the top", {0, -10, 8, 8}, 0},
                                           BoxRowCase{"middle in the third row", {0, 38, 8, 62}, 40}),
                         kolven::case_tables::CaseName());

namespace {

// An empty font size or height stands for the default style, 14 and 1.2.
struct MetricsCase {
    const char* name;
    std::optional<double> fontSize;
    std::optional<double> height;
    double lineHeight;
    double radius;
    double overhang;
    friend void PrintTo(const MetricsCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class EditorTextMetricsOf : public ::testing::TestWithParam<MetricsCase> { };

TEST_P(EditorTextMetricsOf, SizesFollowTheStyle)
{
    const MetricsCase& c = GetParam();
    const auto m = EditorTextMetrics::fromStyle(c.fontSize, c.height);
    EXPECT_DOUBLE_EQ(m.lineHeight(), c.lineHeight);
    EXPECT_DOUBLE_EQ(m.handleRadius(), c.radius);
    // The size is derived from the radius after clamping, so it stays within bounds too.
    EXPECT_DOUBLE_EQ(m.handleSize(), c.radius * 2.4);
    EXPECT_DOUBLE_EQ(m.handleOverhang(), c.overhang);
}

// The radius is half the line height, held between 6 and 12: 8 x 1.0 gives 4 and becomes 6, 20 x
// 1.5 gives 15 and becomes 12. The overhang is half the font size in each of these cases and is
// not clamped.
INSTANTIATE_TEST_SUITE_P(EditorTextMetricsTest, EditorTextMetricsOf,
                         ::testing::Values(MetricsCase{"default style", std::nullopt, std::nullopt, 14 * 1.2, 14 * 1.2 / 2, 7},
                                           MetricsCase{"small: radius clamped up", 8, 1.0, 8, 6, 4},
                                           MetricsCase{"large: radius clamped down", 20, 1.5, 30, 12, 10}),
                         kolven::case_tables::CaseName());

TEST(ContentFrameTest, ScreenAndContentPointsRoundTrip)
{
    ContentFrame flat{4, 40, 6, 100, 50, false};
    // 4 + 40 less the 100 scrolled sideways gives -56, and content x = 100 then shows at 44.
    EXPECT_EQ(flat.textLeft(), -56);
    EXPECT_EQ(flat.screenX(0, 100), 44);
    EXPECT_EQ(flat.screenY(0, 50), 6);
    // The inverse of the two conversions above: the same screen point has to lead back to (100,
    // 50).
    EXPECT_EQ(flat.toContent(44, 6), (std::pair<double, double>{100, 50}));
    // 50 scrolled less the 6 above the text.
    EXPECT_EQ(flat.paintViewTop(), 44);
    // The view relative to a line whose top is at 40: left is 100 - 44 = 56, right is 800 further,
    // and top is 44 - 40 = 4.
    const SliceView v = flat.viewOfLine(40, 800, 400);
    EXPECT_EQ(v.left, 56);
    EXPECT_EQ(v.right, 856);
    EXPECT_EQ(v.top, 4);

    ContentFrame wrapped{4, 40, 6, 100, 3, true};
    EXPECT_EQ(wrapped.textLeft(), 44); // no horizontal scrolling while wrapping
    // 3 - 6 would be negative, so the top is held at 0.
    EXPECT_EQ(wrapped.paintViewTop(), 0);
}

} // namespace
