#include "edrovin/view/qt_line_measurer.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kolven::edrovin {

namespace {

// QTextLayout keeps positions in 26.6 fixed point; an unwrapped row gets this much room.
constexpr double kUnwrappedWidth = 16'000'000;

} // namespace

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
    m_tabStop = metrics.horizontalAdvance(QLatin1Char(' ')) * std::max(1, m_tabSize);
    clear();
}

void QtLineMeasurer::setTabSize(int tabSize)
{
    if (tabSize == m_tabSize)
        return;
    m_tabSize = tabSize;
    m_tabStop = QFontMetricsF(m_font).horizontalAdvance(QLatin1Char(' ')) * std::max(1, m_tabSize);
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
    if (formats)
        layout->setFormats(*formats);
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrap ? std::max(1.0, *wrap) : kUnwrappedWidth);
        line.setPosition(QPointF(0, row * m_lineHeight + m_baseline - line.ascent()));
    }
    layout->endLayout();
    return layout;
}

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

std::shared_ptr<const QTextLayout> QtLineMeasurer::layout(const QString& text, std::optional<double> wrap) const
{
    if (wrap == m_cacheWrap) {
        if (const auto it = m_current.constFind(text); it != m_current.constEnd())
            return *it;
        if (const auto it = m_old.constFind(text); it != m_old.constEnd()) {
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
        for (const auto* generation : {&m_current, &m_old}) {
            const auto it = generation->constFind(text);
            if (it != generation->constEnd() && (*it)->formats() == formats) {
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

double QtLineMeasurer::longestRow(const QTextLayout& layout)
{
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).horizontalAdvance());
    return widest;
}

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
    return std::clamp(static_cast<int>(std::floor(y / m_lineHeight)), 0, rows - 1);
}

double QtLineMeasurer::width(const QString& text, std::optional<double> wrapWidth) const
{
    const auto l = layout(text, wrapWidth);
    return wrapWidth ? longestRow(*l) : intrinsicWidth(*l);
}

double QtLineMeasurer::height(const QString& text, std::optional<double> wrapWidth) const
{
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
        const qsizetype a = std::max(start, ls);
        const qsizetype b = std::min(end, le);
        if (a >= b)
            continue;
        const double x1 = line.cursorToX(static_cast<int>(a));
        const double x2 = line.cursorToX(static_cast<int>(b));
        const double top = i * m_lineHeight;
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
    pos = std::clamp(pos, ls, le - 1);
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
    if (start >= end)
        return {};
    return boxesIn(*layout(text, wrapWidth), start, end);
}

qsizetype QtLineMeasurer::positionAt(const QString& text, double x, double y, std::optional<double> wrapWidth) const
{
    return positionIn(*layout(text, wrapWidth), x, y);
}

} // namespace kolven::edrovin
