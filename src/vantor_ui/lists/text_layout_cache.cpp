/*
 * Lays out short texts, wrapped and elided to a width, and keeps the results so that repeated
 * painting does not lay them out again. get looks a text and width up in an index over a list kept
 * in order of use, calls layout on a miss and drops the entries unused for longest. A leading
 * emoji is laid out separately and shared by all caches in the process; an entry holds it next to
 * its own text and draws both. Font and line limit are not part of the key, so changing either
 * empties the cache.
 */
#include "vantor_ui/lists/text_layout_cache.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/theme/emoji_runs.h"
#include "vantor_ui/runtime/assign.h"
#include "vantor_ui/theme/theme_data.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace vantor_ui {

namespace {

// The length of a leading colour emoji and the spaces after it, or 0.
qsizetype leadingEmojiLength(const QString& text)
{
    const auto runs = colourEmojiRuns(text);
    // Only a run at the very start counts. A flag of 4 UTF-16 units and one space would give 5.
    if (runs.empty() || runs.front().first != 0)
        return 0;
    qsizetype i = runs.front().second;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return i;
}

struct Lead {
    std::shared_ptr<const QTextLayout> layout;
    double advance = 0;
    double ascent = 0;
    double descent = 0;
};

// Leading emoji laid out once per font for the whole process (a list shows the same few flags
// before thousands of names).
const Lead& leadOf(const QFont& font, const QString& text)
{
    // The table has no lock, so calls must stay on one thread. The returned reference holds only
    // until a later call adds or clears entries.
    static QHash<QString, Lead> leads;
    const QString key = font.key() + QChar(0x1f) + text;
    if (auto it = leads.constFind(key); it != leads.constEnd())
        return *it;
    // Entries already laid out survive this, as they share ownership of their lead's layout.
    if (leads.size() >= 512)
        leads.clear();
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    Lead lead;
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        lead.advance = line.horizontalAdvance();
        lead.ascent = line.ascent();
        lead.descent = line.height() - line.ascent();
    }
    layout->endLayout();
    lead.layout = std::move(layout);
    return *leads.insert(key, std::move(lead));
}

} // namespace

// Both parts use the same corner: the indent after the emoji is already in the position of the
// text's first line.
void TextLayoutCache::Entry::draw(QPainter& p, const QPointF& topLeft) const
{
    if (lead)
        lead->draw(&p, topLeft + leadAt);
    layout->draw(&p, topLeft);
}

// At least one line, or nothing would be laid out; at least 16 entries, so the one get has just
// added is never evicted at once.
TextLayoutCache::TextLayoutCache(QFont font, int maxLines, int limit)
    : m_font(std::move(font)), m_maxLines(std::max(1, maxLines)), m_limit(std::max(16, limit))
{
}

void TextLayoutCache::setFont(const QFont& font)
{
    if (assignIfChanged(m_font, font))
        clear();
}

void TextLayoutCache::setStyle(const TextStyle& style, double textScale)
{
    setFont(style.toFont(textScale));
    // Needs no clearing, since layout does not read this value.
    m_lineHeight = style.lineHeight(textScale);
}

void TextLayoutCache::setMaxLines(int maxLines)
{
    // Clamped before the comparison, so that going from 1 to 0 does not empty the cache.
    maxLines = std::max(1, maxLines);
    if (assignIfChanged(m_maxLines, maxLines))
        clear();
}

// The index holds iterators into the list, so both must be emptied together. References handed out
// by get end here.
void TextLayoutCache::clear()
{
    m_entries.clear();
    m_index.clear();
}

TextLayoutCache::Entry TextLayoutCache::layout(const QString& text, double width) const
{
    Entry e;
    const QFontMetricsF fm(m_font);
    // Line feeds break lines; the rest of the text is shown as it is.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const Lead* lead = nullptr;
    // A text of nothing but emoji is laid out whole, without a lead.
    if (const qsizetype n = leadingEmojiLength(shown); n > 0 && n < shown.size()) {
        const QString rest = shown.mid(n);
        const Lead& found = leadOf(m_font, shown.left(n));
        // A right-to-left text would put its emoji at the other end.
        if (found.advance < width && !rest.isRightToLeft()) {
            lead = &found;
            shown = rest;
        }
    }
    const double indent = lead ? lead->advance : 0.0;
    QTextOption option;
    option.setWrapMode(m_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lays the lines out below each other, the first after the lead and as tall as the two together
    // would be. Returns the height.
    const auto place = [&](QTextLayout& l, int maxLines, bool lastUnbounded) {
        l.setCacheEnabled(true);
        l.setTextOption(option);
        l.beginLayout();
        double y = 0;
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = l.createLine();
            if (!line.isValid())
                break;
            // The first line loses the lead's advance, which is known to be below width. An elided
            // last line gets unlimited room, so that a rounding difference cannot wrap its end
            // away.
            const double lineWidth = i + 1 == maxLines && lastUnbounded ? 1e6 : width - (i == 0 ? indent : 0.0);
            line.setLineWidth(lineWidth);
            if (i == 0 && lead) {
                // Puts both on one baseline: with ascents of 14 for the lead and 11 for the text,
                // the text moves down by 3 and the lead stays at 0.
                const double ascent = std::max(lead->ascent, line.ascent());
                const double descent = std::max(lead->descent, line.height() - line.ascent());
                line.setPosition(QPointF(indent, ascent - line.ascent()));
                e.leadAt = QPointF(0, ascent - lead->ascent);
                y = ascent + descent;
            } else {
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
        }
        l.endLayout();
        return y;
    };
    auto layout = std::make_unique<QTextLayout>(shown, m_font);
    double y = place(*layout, m_maxLines, false);
    const int lines = layout->lineCount();
    bool cut = false;
    if (lines == m_maxLines) {
        const QTextLine last = layout->lineAt(lines - 1);
        const double room = width - (lines == 1 ? indent : 0.0);
        // Either text is left after the last line, or an unwrapped line is too wide; half a pixel
        // is allowed for rounding.
        cut = last.textStart() + last.textLength() < shown.size() || last.naturalTextWidth() > room + 0.5;
    }
    if (cut) {
        // Rebuild with the last line elided.
        QStringList kept;
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine l = layout->lineAt(i);
            kept << shown.mid(l.textStart(), l.textLength());
        }
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        // Takes all the remaining text, not just what fitted, so the elision can tell that more
        // follows. With one line, "one" and "two" on separate lines become "one two".
        QString tail = shown.mid(last.textStart());
        tail.replace(QChar::LineSeparator, QLatin1Char(' '));
        kept << vantor_ui::elidedText(fm, tail, width - (layout->lineCount() == 1 ? indent : 0.0));
        // The breaks found by the first pass are written in as separators, so the earlier lines
        // keep their text.
        layout = std::make_unique<QTextLayout>(kept.join(QChar::LineSeparator), m_font);
        y = place(*layout, m_maxLines, true);
    }
    double natural = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        natural = std::max(natural, layout->lineAt(i).naturalTextWidth() + (i == 0 ? indent : 0.0));
    // Never wider than asked, which lets end-aligned cells place the text by its size. If no line
    // was made, the font's metrics supply height and baseline.
    e.size = QSizeF(std::min(natural, width), layout->lineCount() > 0 ? y : fm.height());
    if (layout->lineCount() == 0)
        e.baseline = fm.ascent();
    else
        e.baseline = layout->lineAt(0).y() + layout->lineAt(0).ascent();
    e.layout = std::move(layout);
    if (lead)
        e.lead = lead->layout;
    return e;
}

const TextLayoutCache::Entry& TextLayoutCache::get(const QString& text, double width)
{
    // Widths are keyed in quarter pixels: 100.0 and 100.1 both give 400 and share the layout made
    // for whichever came first.
    const Key key{text, static_cast<int>(std::lround(width * 4))};
    if (auto it = m_index.find(key); it != m_index.end()) {
        // Splicing moves the node without copying it, so the iterators in the index stay valid.
        m_entries.splice(m_entries.begin(), m_entries, *it);
        return m_entries.front().entry;
    }
    ++m_misses;
    m_entries.push_front(Node{key, layout(text, width)});
    m_index.insert(key, m_entries.begin());
    while (static_cast<int>(m_entries.size()) > m_limit) {
        // The index entry goes first, because its key is read from the node about to be removed.
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
    return m_entries.front().entry;
}

void TextLayoutCache::draw(QPainter& p, const QString& text, double width, const QPointF& topLeft)
{
    get(text, width).draw(p, topLeft);
}

} // namespace vantor_ui
