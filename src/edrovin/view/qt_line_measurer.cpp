/*
 * Lays out single lines of code with QTextLayout and answers questions about their geometry. Every
 * row gets the same height and baseline, whatever fallback fonts its text needs. Colour emoji are
 * laid out as transparent placeholder runs of matching width, and draw() paints separately shaped
 * emoji over them. Finished layouts are cached by text for one wrap width in two generations:
 * lookups go through layout() or build(), misses go to lay(), and remember() stores the result. A
 * change of font or tab size empties that cache.
 */
#include "edrovin/view/qt_line_measurer.h"

#include "vantor_ui/theme/emoji_runs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kolven::edrovin {

namespace {

// QTextLayout keeps positions in 26.6 fixed point; an unwrapped row gets this much room.
constexpr double kUnwrappedWidth = 16'000'000;

// The emoji a placeholder run covers, as a format property.
constexpr int kEmojiProperty = QTextFormat::UserProperty + 0x4e1;

// An emoji shaped on its own, with what is needed to fit it over its placeholder run in a line.
struct EmojiStandIn {
    std::shared_ptr<QTextLayout> shaped;
    double ascent = 0;
    // Letter spacing that gives the placeholder run the emoji's own width; none when it cannot.
    std::optional<double> spacing;
};

// Lays the text out as one unwrapped row and returns its advance, or 0 when no line can be made.
// The format covers the whole text.
double advanceOf(const QString& text, const QFont& font, const std::optional<QTextCharFormat>& format)
{
    QTextLayout layout(text, font);
    if (format) {
        QTextLayout::FormatRange r;
        r.start = 0;
        r.length = static_cast<int>(text.size());
        r.format = *format;
        layout.setFormats({r});
    }
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double advance = 0;
    if (line.isValid()) {
        line.setLineWidth(kUnwrappedWidth);
        advance = line.horizontalAdvance();
    }
    layout.endLayout();
    return advance;
}

// The run keeps the emoji's characters, so text positions stay unchanged, but paints nothing
// visible. Font merging is off so that no fallback font shapes the run, and the property records
// which emoji draw() has to paint there.
QTextCharFormat standInFormat(const QString& emoji, bool bold, bool italic, double spacing)
{
    QTextCharFormat f;
    f.setFontStyleStrategy(QFont::NoFontMerging);
    f.setForeground(Qt::transparent);
    f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    f.setFontLetterSpacing(spacing);
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    f.setProperty(kEmojiProperty, emoji);
    return f;
}

// One emoji, shaped once per font and weight for the whole process.
const EmojiStandIn& standInOf(const QFont& font, const QString& emoji, bool bold, bool italic)
{
    // Shared by all measurers without a lock, so the callers must stay on one thread. The returned
    // reference lasts only until the next call, which may clear the table or move its entries.
    static QHash<QString, EmojiStandIn> known;
    // The separator keeps the font's key and the emoji apart, and the two last characters tell the
    // four bold and italic cases apart.
    const QString key = font.key() + QChar(0x1f) + emoji + QChar(bold ? u'b' : u'-') + QChar(italic ? u'i' : u'-');
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    if (known.size() >= 1024)
        known.clear();
    EmojiStandIn s;
    QFont shapedFont = font;
    shapedFont.setBold(bold);
    shapedFont.setItalic(italic);
    s.shaped = std::make_shared<QTextLayout>(emoji, shapedFont);
    s.shaped->setCacheEnabled(true);
    s.shaped->beginLayout();
    QTextLine line = s.shaped->createLine();
    double real = 0;
    if (line.isValid()) {
        line.setLineWidth(kUnwrappedWidth);
        line.setPosition(QPointF(0, 0));
        real = line.horizontalAdvance();
        s.ascent = line.ascent();
    }
    s.shaped->endLayout();
    // How much the placeholder run's width moves per unit of spacing (its glyphs that take it).
    const double plain = advanceOf(emoji, font, standInFormat(emoji, bold, italic, 0));
    const double perUnit = advanceOf(emoji, font, standInFormat(emoji, bold, italic, 1)) - plain;
    // Solves for the spacing that makes the run as wide as the emoji. If the emoji is 18 wide, the
    // run 8 without spacing and 10 with a spacing of 1, then perUnit is 2 and the spacing is 5. A
    // run that barely reacts to spacing gets none, which also avoids dividing by zero.
    if (perUnit > 0.5 && real > 0)
        s.spacing = (real - plain) / perUnit;
    return *known.insert(key, std::move(s));
}

// The format in force at a position: the last range over it wins, as Qt merges them.
void styleAt(const QList<QTextLayout::FormatRange>* formats, qsizetype at, bool& bold, bool& italic)
{
    bold = false;
    italic = false;
    if (!formats)
        return;
    for (const QTextLayout::FormatRange& r : *formats) {
        // Ranges are half open: one with start 4 and length 2 covers positions 4 and 5. A later
        // range that leaves weight or slant unset keeps the earlier value.
        if (at < r.start || at >= r.start + r.length)
            continue;
        if (r.format.hasProperty(QTextFormat::FontWeight))
            bold = r.format.fontWeight() >= QFont::DemiBold;
        if (r.format.hasProperty(QTextFormat::FontItalic))
            italic = r.format.fontItalic();
    }
}

} // namespace

// The tab size is set before the body because setFont() derives the tab stop from it.
QtLineMeasurer::QtLineMeasurer(QFont font, double lineHeight, int tabSize) : m_tabSize(tabSize)
{
    setFont(std::move(font), lineHeight);
}

void QtLineMeasurer::setFont(QFont font, double lineHeight)
{
    m_font = std::move(font);
    m_lineHeight = lineHeight;
    const QFontMetricsF metrics(m_font);
    // The strut: the primary font's ascent and descent centred in the row.
    m_baseline = (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    // The tab stop is a multiple of the space's width, and a size below 1 counts as 1 so that the
    // stop never becomes zero.
    m_tabStop = metrics.horizontalAdvance(QLatin1Char(' ')) * std::max(1, m_tabSize);
    clear();
}

void QtLineMeasurer::setTabSize(int tabSize)
{
    if (tabSize == m_tabSize)
        return;
    m_tabSize = tabSize;
    m_tabStop = QFontMetricsF(m_font).horizontalAdvance(QLatin1Char(' ')) * std::max(1, m_tabSize);
    // Cached layouts have the old tab stop built in.
    clear();
}

void QtLineMeasurer::clear() const
{
    m_current.clear();
    m_old.clear();
}

std::shared_ptr<QTextLayout> QtLineMeasurer::lay(const QString& text, const QList<QTextLayout::FormatRange>* formats,
                                                 std::optional<double> wrap) const
{
    auto layout = std::make_shared<QTextLayout>(text, m_font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setTabStopDistance(m_tabStop);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const auto runs = vantor_ui::colourEmojiRuns(text);
    if (runs.empty()) {
        if (formats)
            layout->setFormats(*formats);
    } else {
        // Placeholder runs go after the requested formats. There their transparent colour wins
        // over the syntax colour, and both sameFormats() and draw() rely on finding them at the
        // end.
        QList<QTextLayout::FormatRange> all = formats ? *formats : QList<QTextLayout::FormatRange>{};
        for (const auto& [start, end] : runs) {
            const QString emoji = text.mid(start, end - start);
            bool bold = false;
            bool italic = false;
            styleAt(formats, start, bold, italic);
            const EmojiStandIn& standIn = standInOf(m_font, emoji, bold, italic);
            // Without a usable spacing the emoji stays ordinary text, which the layout draws
            // itself.
            if (!standIn.spacing)
                continue;
            QTextLayout::FormatRange r;
            r.start = static_cast<int>(start);
            r.length = static_cast<int>(end - start);
            r.format = standInFormat(emoji, bold, italic, *standIn.spacing);
            all.push_back(r);
        }
        layout->setFormats(all);
    }
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrap ? std::max(1.0, *wrap) : kUnwrappedWidth);
        // Places each row by its baseline, not its top. At height 20 and baseline 14, a second row
        // with an ascent of 16 is put at 18, so its baseline is at 34, the same as for a row with
        // a smaller ascent.
        line.setPosition(QPointF(0, row * m_lineHeight + m_baseline - line.ascent()));
    }
    layout->endLayout();
    return layout;
}

// The cache serves one wrap width at a time, so another width empties it. When the current
// generation is full it becomes the old one, and the previous old one is dropped, or handed to
// m_retired if that is set. The text alone is the key, so storing a line in new colours replaces
// its entry in the current generation.
void QtLineMeasurer::remember(const QString& text, std::optional<double> wrap, std::shared_ptr<const QTextLayout> layout) const
{
    if (wrap != m_cacheWrap) {
        clear();
        m_cacheWrap = wrap;
    }
    if (m_current.size() >= kCacheGeneration) {
        if (m_retired) {
            for (auto& layout : m_old)
                m_retired->push_back(std::move(layout));
        }
        m_old = std::move(m_current);
        m_current.clear();
    }
    m_current.insert(text, std::move(layout));
}

// Accepts a cached layout with any formats, so a line that build() has styled is measured as
// styled. A line not yet cached is laid out plain.
std::shared_ptr<const QTextLayout> QtLineMeasurer::layout(const QString& text, std::optional<double> wrap) const
{
    if (wrap == m_cacheWrap) {
        if (const auto it = m_current.constFind(text); it != m_current.constEnd())
            return *it;
        if (const auto it = m_old.constFind(text); it != m_old.constEnd()) {
            // Held by its own pointer before remember() runs, since that call may replace m_old
            // and invalidate the iterator. Storing it again moves a line still in use into the
            // current generation.
            std::shared_ptr<const QTextLayout> found = *it;
            remember(text, wrap, found);
            return found;
        }
    }
    std::shared_ptr<const QTextLayout> made = lay(text, nullptr, wrap);
    remember(text, wrap, made);
    return made;
}

std::shared_ptr<const QTextLayout> QtLineMeasurer::build(const QString& text, const QList<QTextLayout::FormatRange>& formats,
                                                         std::optional<double> wrap)
{
    // Lines of the same text and colours (a profile repeats many) share one layout.
    if (wrap == m_cacheWrap) {
        // Differing formats in the current generation do not end the search, as the old one may
        // still hold the line in the requested colours.
        for (const auto* generation : {&m_current, &m_old}) {
            const auto it = generation->constFind(text);
            if (it != generation->constEnd() && sameFormats((*it)->formats(), formats)) {
                std::shared_ptr<const QTextLayout> found = *it;
                if (generation == &m_old)
                    remember(text, wrap, found);
                return found;
            }
        }
    }
    std::shared_ptr<const QTextLayout> made = lay(text, &formats, wrap);
    remember(text, wrap, made);
    return made;
}

bool QtLineMeasurer::sameFormats(const QList<QTextLayout::FormatRange>& laid, const QList<QTextLayout::FormatRange>& asked)
{
    // A laid-out line carries its emoji placeholder runs after the formats it was asked for.
    if (laid.size() < asked.size() || !std::equal(asked.begin(), asked.end(), laid.begin()))
        return false;
    // Extra runs are accepted only if they are placeholders. Two requested formats match a layout
    // that holds those two and one emoji run, but not one that holds a third colour.
    return std::all_of(laid.begin() + asked.size(), laid.end(),
                       [](const QTextLayout::FormatRange& r) { return r.format.hasProperty(kEmojiProperty); });
}

void QtLineMeasurer::draw(QPainter& p, const QTextLayout& layout, const QPointF& at, const QRectF& clip) const
{
    layout.draw(&p, at, {}, clip);
    const QList<QTextLayout::FormatRange> formats = layout.formats();
    // Walks back from the end and stops at the first ordinary format, which works because lay()
    // appends the placeholders last.
    for (auto it = formats.rbegin(); it != formats.rend() && it->format.hasProperty(kEmojiProperty); ++it) {
        const QTextLine line = layout.lineForTextPosition(it->start);
        if (!line.isValid())
            continue;
        const bool bold = it->format.fontWeight() >= QFont::DemiBold;
        const EmojiStandIn& standIn = standInOf(m_font, it->format.stringProperty(kEmojiProperty), bold, it->format.fontItalic());
        // Lines up the baselines: the row's top plus its ascent is the baseline, and taking off
        // the emoji's own ascent gives the emoji's top.
        const QPointF topLeft = at + QPointF(line.cursorToX(it->start), line.y() + line.ascent() - standIn.ascent);
        standIn.shaped->draw(&p, topLeft);
    }
}

double QtLineMeasurer::longestRow(const QTextLayout& layout)
{
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).horizontalAdvance());
    return widest;
}

// Adds up all rows, unlike longestRow(); for a single row the two agree.
double QtLineMeasurer::intrinsicWidth(const QTextLayout& layout)
{
    double sum = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        sum += layout.lineAt(i).horizontalAdvance();
    return sum;
}

int QtLineMeasurer::rowAt(const QTextLayout& layout, double y) const
{
    const int rows = layout.lineCount();
    if (rows <= 1)
        return 0;
    // A point above the text counts as the first row and one below as the last. With rows 20 high,
    // y = 45 gives row 2 if there is one.
    return std::clamp(static_cast<int>(std::floor(y / m_lineHeight)), 0, rows - 1);
}

double QtLineMeasurer::width(const QString& text, std::optional<double> wrapWidth) const
{
    const auto l = layout(text, wrapWidth);
    return wrapWidth ? longestRow(*l) : intrinsicWidth(*l);
}

double QtLineMeasurer::height(const QString& text, std::optional<double> wrapWidth) const
{
    // Rows are uniform, so the height never depends on the glyphs in them.
    return rowCount(*layout(text, wrapWidth)) * m_lineHeight;
}

std::vector<LineMeasurer::Box> QtLineMeasurer::boxesIn(const QTextLayout& layout, qsizetype start, qsizetype end) const
{
    std::vector<Box> out;
    if (start >= end)
        return out;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qsizetype ls = line.textStart();
        const qsizetype le = ls + line.textLength();
        // Cuts the range to the row, giving at most one box per row. With rows 0 to 10 and 10 to
        // 20, the range 8 to 12 yields 8 to 10 and 10 to 12.
        const qsizetype a = std::max(start, ls);
        const qsizetype b = std::min(end, le);
        if (a >= b)
            continue;
        const double x1 = line.cursorToX(static_cast<int>(a));
        const double x2 = line.cursorToX(static_cast<int>(b));
        const double top = i * m_lineHeight;
        // The ends are sorted because in right-to-left text the later position can lie further
        // left.
        out.push_back({std::min(x1, x2), top, std::max(x1, x2), top + m_lineHeight});
    }
    return out;
}

std::optional<LineMeasurer::Glyph> QtLineMeasurer::glyphIn(const QTextLayout& layout, double x, double y) const
{
    if (layout.text().isEmpty() || layout.lineCount() == 0)
        return std::nullopt;
    const QTextLine line = layout.lineAt(rowAt(layout, y));
    const int ls = line.textStart();
    const int le = ls + line.textLength();
    if (le <= ls)
        return std::nullopt;
    int pos = line.xToCursor(x, QTextLine::CursorOnCharacter);
    // Keeps the position on a character of this row, even when x lies past its end.
    pos = std::clamp(pos, ls, le - 1);
    // A position inside a character made of several units steps back to its start: in a surrogate
    // pair at 3, position 4 becomes 3 and the next one is 5.
    if (!layout.isValidCursorPosition(pos))
        pos = layout.previousCursorPosition(pos);
    const int next = std::min(le, layout.nextCursorPosition(pos));
    const double left = line.cursorToX(pos);
    const double right = line.cursorToX(next);
    return Glyph{pos, next, std::min(left, right), std::max(left, right)};
}

qsizetype QtLineMeasurer::positionIn(const QTextLayout& layout, double x, double y) const
{
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine line = layout.lineAt(rowAt(layout, y));
    // Picks the gap between characters nearest to x, as a caret needs, whereas glyphIn() picks the
    // character under it.
    return line.xToCursor(x, QTextLine::CursorBetweenCharacters);
}

std::optional<LineMeasurer::Glyph> QtLineMeasurer::glyphClosest(const QString& text, double x, double y,
                                                                std::optional<double> wrapWidth) const
{
    return glyphIn(*layout(text, wrapWidth), x, y);
}

std::vector<LineMeasurer::Box> QtLineMeasurer::boxes(const QString& text, qsizetype start, qsizetype end,
                                                     std::optional<double> wrapWidth) const
{
    // An empty range returns before a layout is made or the cache is touched.
    if (start >= end)
        return {};
    return boxesIn(*layout(text, wrapWidth), start, end);
}

qsizetype QtLineMeasurer::positionAt(const QString& text, double x, double y, std::optional<double> wrapWidth) const
{
    return positionIn(*layout(text, wrapWidth), x, y);
}

} // namespace kolven::edrovin
