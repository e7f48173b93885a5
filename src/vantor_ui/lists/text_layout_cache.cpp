#include "vantor_ui/lists/text_layout_cache.h"
#include "vantor_ui/theme/elision.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace vantor_ui {

TextLayoutCache::TextLayoutCache(QFont font, int maxLines, int limit)
    : m_font(std::move(font)), m_maxLines(std::max(1, maxLines)), m_limit(std::max(16, limit))
{
}

void TextLayoutCache::setFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    clear();
}

void TextLayoutCache::setMaxLines(int maxLines)
{
    maxLines = std::max(1, maxLines);
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    clear();
}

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
    auto layout = std::make_unique<QTextLayout>(shown, m_font);
    // Keep the shaped glyphs, or every draw of a cached layout shapes the text again.
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(m_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    int lines = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
        if (lines == m_maxLines) {
            cut = line.textStart() + line.textLength() < shown.size() || line.naturalTextWidth() > width + 0.5;
            break;
        }
    }
    layout->endLayout();
    if (cut) {
        // Rebuild with the last line elided.
        QStringList kept;
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine l = layout->lineAt(i);
            kept << shown.mid(l.textStart(), l.textLength());
        }
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        QString tail = shown.mid(last.textStart());
        tail.replace(QChar::LineSeparator, QLatin1Char(' '));
        kept << vantor_ui::elidedText(fm, tail, width);
        const QString elided = kept.join(QChar::LineSeparator);
        layout = std::make_unique<QTextLayout>(elided, m_font);
        layout->setCacheEnabled(true);
        layout->setTextOption(option);
        layout->beginLayout();
        y = 0;
        for (int i = 0; i < m_maxLines; ++i) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(i + 1 == m_maxLines ? 1e6 : width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
    }
    double natural = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        natural = std::max(natural, layout->lineAt(i).naturalTextWidth());
    e.size = QSizeF(std::min(natural, width), layout->lineCount() > 0 ? y : fm.height());
    e.baseline = layout->lineCount() > 0 ? layout->lineAt(0).ascent() : fm.ascent();
    e.layout = std::move(layout);
    return e;
}

const TextLayoutCache::Entry& TextLayoutCache::get(const QString& text, double width)
{
    const Key key{text, static_cast<int>(std::lround(width * 4))};
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_entries.splice(m_entries.begin(), m_entries, *it);
        return m_entries.front().entry;
    }
    ++m_misses;
    m_entries.push_front(Node{key, layout(text, width)});
    m_index.insert(key, m_entries.begin());
    while (static_cast<int>(m_entries.size()) > m_limit) {
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
    return m_entries.front().entry;
}

void TextLayoutCache::draw(QPainter& p, const QString& text, double width, const QPointF& topLeft)
{
    const Entry& e = get(text, width);
    e.layout->draw(&p, topLeft);
}

} // namespace vantor_ui
