/*
 * Splits a text into plain and emoji runs with the emoji font's pattern, lays it out in lines and
 * paints those lines with the emoji font on the emoji runs. emojiRunsOf makes the runs, layoutAt
 * wraps and cuts the text and gives each line its own share of them, and paintEvent lays each
 * finished line out again to draw it. heightForWidth and linesAt go through the same layoutAt, so
 * measuring and painting break lines alike. Nothing is cached: each call reads the style, the text
 * scale and the emoji font afresh. Starts and lengths count UTF-16 units, as QString and
 * QTextLayout do.
 */
#include "vantor_ui/controls/emoji_text.h"

#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/text_block.h"
#include "vantor_ui/theme/font_fallback.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vantor_ui {

namespace {
// Must stay one UTF-16 unit long: layoutAt gives it a run of length 1.
const QString kEmojiEllipsis = QStringLiteral("…");

// Turns the emoji runs into format ranges for QTextLayout. Only the family is replaced, so size,
// weight and slant stay those of base. Plain runs need no range, and without an emoji font the
// list is empty, which leaves the whole text in base.
QList<QTextLayout::FormatRange> emojiFormatsOf(const std::vector<EmojiRun>& runs, const QFont& base,
                                               const std::optional<EmojiFontData>& font)
{
    QList<QTextLayout::FormatRange> out;
    if (!font)
        return out;
    for (const EmojiRun& r : runs) {
        if (!r.emoji)
            continue;
        QTextLayout::FormatRange f;
        f.start = r.start;
        f.length = r.length;
        QFont emoji = base;
        emoji.setFamilies({font->family});
        f.format.setFont(emoji);
        out.push_back(f);
    }
    return out;
}

// The runs of a piece of the text, shifted to start at 0.
std::vector<EmojiRun> emojiRunsWithin(const std::vector<EmojiRun>& runs, int start, int length)
{
    std::vector<EmojiRun> out;
    const int end = start + length;
    for (const EmojiRun& r : runs) {
        // The overlap of two half-open ranges. A run at 3 of length 4 against a piece at 5 of
        // length 6 gives a = 5 and b = 7, stored as start 0, length 2; a run that only touches the
        // piece gives b == a and is dropped.
        const int a = std::max(start, r.start);
        const int b = std::min(end, r.start + r.length);
        if (b > a)
            out.push_back({a - start, b - a, r.emoji});
    }
    return out;
}

// Measures with the same formats that painting uses, since emoji in another family have other
// advances than in base.
double emojiLineWidth(const QString& text, const std::vector<EmojiRun>& runs, const QFont& base,
                      const std::optional<EmojiFontData>& font)
{
    QTextLayout layout(text, base);
    layout.setFormats(emojiFormatsOf(runs, base, font));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double w = 0.0;
    if (line.isValid()) {
        // One column more than the text has, so the line takes all of it and no width limit breaks
        // it.
        line.setNumColumns(int(text.size()) + 1);
        w = line.naturalTextWidth();
    }
    layout.endLayout();
    return w;
}
} // namespace

std::vector<EmojiRun> emojiRunsOf(const QString& text, const QRegularExpression* pattern)
{
    std::vector<EmojiRun> out;
    if (text.isEmpty())
        return out;
    if (!pattern || !pattern->isValid()) {
        out.push_back({0, int(text.size()), false});
        return out;
    }
    // at is the end of what is already covered. For "ab", an emoji of two units and "c" the runs
    // are {0, 2, plain}, {2, 2, emoji} and {4, 1, plain}: each match first closes the plain gap
    // before it, and the tail follows after the loop.
    int at = 0;
    auto it = pattern->globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A pattern may match nothing at a position; taking such a match would add an empty run.
        if (m.capturedLength() == 0)
            continue;
        if (m.capturedStart() > at)
            out.push_back({at, int(m.capturedStart() - at), false});
        out.push_back({int(m.capturedStart()), int(m.capturedLength()), true});
        at = int(m.capturedEnd());
    }
    if (at < text.size())
        out.push_back({at, int(text.size() - at), false});
    return out;
}

// The accessible name holds the full text, also while the painted one is cut.
EmojiText::EmojiText(QString text, std::optional<TextStyle> style, std::optional<int> maxLines, bool ellipsis,
                     QWidget* parent)
    : KitWidget(parent), m_text(std::move(text)), m_style(std::move(style)), m_maxLines(maxLines), m_ellipsis(ellipsis)
{
    setAccessibleName(m_text);
}

double EmojiText::widthOf(QWidget* context, const QString& text, const TextStyle& style)
{
    const QFont base = style.toFont(textScaleOf(context));
    const std::optional<EmojiFontData> font = EmojiFont::of(context);
    const std::vector<EmojiRun> runs = emojiRunsOf(text, font ? font->pattern.get() : nullptr);
    return emojiLineWidth(text, runs, base, font);
}

void EmojiText::setText(const QString& text)
{
    if (!assignIfChanged(m_text, text))
        return;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void EmojiText::setStyle(std::optional<TextStyle> style)
{
    m_style = std::move(style);
    updateGeometry();
    update();
}

// Alignment moves the lines inside the box but changes no size, so a repaint is enough.
void EmojiText::setAlignment(Qt::Alignment a)
{
    m_alignment = a;
    update();
}

// An absent style is merged as an empty one, which leaves the values to the default style.
TextStyle EmojiText::effectiveStyle()
{
    return DefaultTextStyle::merged(this, m_style.value_or(TextStyle{}));
}

QFont EmojiText::baseFont()
{
    return effectiveStyle().toFont(textScaleOf(this));
}

// Wraps the text at a width and cuts it at m_maxLines. Each call sets m_exceeded anew, including
// calls that only measure. Without m_maxLines no line counts as the last and the loop runs until
// the text is used up.
std::vector<EmojiText::Line> EmojiText::layoutAt(double width)
{
    const QFont base = baseFont();
    const std::optional<EmojiFontData> font = EmojiFont::of(this);
    const std::vector<EmojiRun> runs = emojiRunsOf(m_text, font ? font->pattern.get() : nullptr);
    std::vector<Line> lines;
    m_exceeded = false;
    QTextLayout layout(m_text, base);
    layout.setFormats(emojiFormatsOf(runs, base, font));
    QTextOption opt;
    opt.setWrapMode(m_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(0.0, width));
        const bool last = m_maxLines && int(lines.size()) == *m_maxLines - 1;
        const int start = line.textStart();
        int length = line.textLength();
        // The last allowed line takes all the remaining text rather than the part that wrapped
        // into it, so the ellipsis can cut inside a word and fill the line. The half pixel of
        // tolerance keeps rounding in the measured width from counting as overflow.
        if (last) {
            length = int(m_text.size()) - start;
            m_exceeded = line.naturalTextWidth() > width + 0.5 || start + line.textLength() < m_text.size();
        }
        QString text = m_text.mid(start, length);
        std::vector<EmojiRun> lineRuns = emojiRunsWithin(runs, start, length);
        if (last && m_exceeded && m_ellipsis) {
            // Shorten by whole characters until the piece and the ellipsis fit.
            int keep = int(text.size());
            while (keep > 0) {
                QString candidate = text.left(keep);
                // left() counts UTF-16 units and may cut a surrogate pair in two. With keep = 5
                // and a high half at the end the candidate shrinks to 4 units, and the next try
                // starts from 3.
                if (candidate.size() > 0 && candidate.back().isHighSurrogate())
                    candidate.chop(1);
                auto candidateRuns = emojiRunsWithin(lineRuns, 0, int(candidate.size()));
                candidateRuns.push_back({int(candidate.size()), 1, false});
                if (emojiLineWidth(candidate + kEmojiEllipsis, candidateRuns, base, font) <= width) {
                    // Spaces at the cut are trimmed so that the ellipsis follows the last visible
                    // character; the runs are then limited to the shorter text.
                    text = candidate.trimmed() + kEmojiEllipsis;
                    lineRuns = emojiRunsWithin(candidateRuns, 0, int(text.size()));
                    break;
                }
                keep = int(candidate.size()) - 1;
            }
            // Not even one character fits beside the ellipsis, so it stands alone, even if it is
            // wider than the line.
            if (keep <= 0) {
                text = kEmojiEllipsis;
                lineRuns = {{0, 1, false}};
            }
        }
        lines.push_back({text, std::move(lineRuns)});
        if (last)
            break;
    }
    layout.endLayout();
    return lines;
}

QStringList EmojiText::linesAt(double width)
{
    QStringList out;
    for (const Line& l : layoutAt(width))
        out << l.text;
    return out;
}

// The size of the text on a single line. The width is rounded up with a pixel to spare, so a box
// of this size does not trigger the cut; wrapped text gets its height from heightForWidth.
QSize EmojiText::sizeHint() const
{
    auto* self = const_cast<EmojiText*>(this);
    const double w = widthOf(self, m_text, self->effectiveStyle());
    const double lh = self->effectiveStyle().lineHeight(textScaleOf(self));
    return QSize(int(std::ceil(w)) + 1, int(std::ceil(lh)));
}

// A minimum width of 0 lets a layout squeeze the text, which is then cut.
QSize EmojiText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

int EmojiText::heightForWidth(int width) const
{
    auto* self = const_cast<EmojiText*>(this);
    const double lh = self->effectiveStyle().lineHeight(textScaleOf(self));
    // The total is rounded up, not each line: three lines of 20.4 give 61.2 and so 62. An empty
    // result still counts as one line.
    return int(std::ceil(lh * std::max<std::size_t>(1, self->layoutAt(width).size())));
}

void EmojiText::paintEvent(QPaintEvent*)
{
    const TextStyle style = effectiveStyle();
    const double scale = textScaleOf(this);
    const double lh = style.lineHeight(scale);
    const QFont base = style.toFont(scale);
    const std::optional<EmojiFontData> font = EmojiFont::of(this);
    const std::vector<Line> lines = layoutAt(width());
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen((style.color ? *style.color : scheme().onSurface).toQColor());
    // Without an ellipsis the last line keeps all the remaining text and can be wider than the
    // box.
    if (!m_ellipsis)
        p.setClipRect(rect());
    const double total = lh * double(lines.size());
    double y = textBlockTop(m_alignment, height(), total);
    for (const Line& l : lines) {
        QTextLayout layout(l.text, base);
        layout.setFormats(emojiFormatsOf(l.runs, base, font));
        QTextOption opt;
        opt.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(opt);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setNumColumns(int(l.text.size()) + 1);
        layout.endLayout();
        if (line.isValid()) {
            const double w = line.naturalTextWidth();
            double x = 0;
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            if (m_alignment & Qt::AlignHCenter)
                x = (width() - w) / 2;
            else if ((m_alignment & Qt::AlignRight) || ((m_alignment & Qt::AlignLeading) == 0 && rtl &&
                                                        !(m_alignment & Qt::AlignLeft)))
                x = width() - w;
            const double top = y + (lh - line.height()) / 2;
            layout.draw(&p, QPointF(x, top));
        }
        y += lh;
    }
}

} // namespace vantor_ui
