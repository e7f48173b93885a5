/*
 * Draws a label's text as one line or wrapped lines and tells layouts how much room it needs.
 * Setters store their value and ask for a repaint, plus a new layout pass where the size can
 * change. Style, role and colour are resolved by effectiveStyle at each measurement and paint, so
 * no resolved style is stored. heightForWidth counts the lines that linesAt returns and the
 * ordinary paint path draws those same lines, which keeps the reserved height and the drawing in
 * step. Text with an emphasised part goes through layOutEmphasised instead, for counting and
 * painting alike.
 */
#include "vantor_ui/surfaces/text_label.h"

#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/text_block.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/runtime/assign.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <cmath>

namespace vantor_ui {

namespace {
// The smallest share a fitted line shrinks to before it is cut instead.
constexpr double kMinFitScale = 0.75;

// A text layout runs a line feed on as an ordinary character; the line separator breaks the line
// and keeps every position, so lines still index the label's own text.
QString withLineBreaks(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}
} // namespace

TextLabel::TextLabel(QString text, TextStyle style, QWidget* parent)
    : KitWidget(parent), m_text(std::move(text)), m_style(std::move(style))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // What it shows, for readers of the window (assistive tools, the journey tests).
    setProperty("text", m_text);
}

// The text property is written again on each change because readers of the window look at the
// property, not the member.
void TextLabel::setText(const QString& text)
{
    if (!assignIfChanged(m_text, text))
        return;
    setProperty("text", m_text);
    updateGeometry();
    update();
}

void TextLabel::setStyle(const TextStyle& style)
{
    m_style = style;
    updateGeometry();
    update();
}

void TextLabel::setMaxLines(int lines)
{
    // linesAt stops when it holds m_maxLines - 1 lines. A limit of 0 would make that -1, which is
    // never reached, so 0 or a negative number becomes 1.
    m_maxLines = std::max(1, lines);
    updateGeometry();
    update();
}

void TextLabel::setAlignment(Qt::Alignment a)
{
    // Alignment only moves the lines inside the box and no size hint reads it, so a repaint is
    // enough.
    m_alignment = a;
    update();
}

void TextLabel::setFit(bool fit)
{
    if (assignIfChanged(m_fit, fit))
        update();
}

void TextLabel::setEmphasis(std::optional<Emphasis> emphasis)
{
    // A stored emphasis therefore has a start of 0 or more and a length of at least 1. A start of
    // 3 with length 0 is dropped and the label takes the plain path.
    if (emphasis && (emphasis->length <= 0 || emphasis->start < 0))
        emphasis.reset();
    m_emphasis = std::move(emphasis);
    updateGeometry();
    update();
}

// Requires m_emphasis to be set, as it is read here unchecked. linesAt and paintEvent both call
// this, so the lines counted are the lines drawn.
void TextLabel::layOutEmphasised(QTextLayout& layout, double width, double lineHeight)
{
    QTextOption opt;
    opt.setWrapMode(m_maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
    layout.setTextOption(opt);
    QTextCharFormat format;
    format.setFontWeight(m_emphasis->weight);
    // Without a colour function the part keeps the painter's pen, and only its weight differs.
    if (m_emphasis->color)
        format.setForeground(m_emphasis->color(scheme()).toQColor());
    layout.setFormats({QTextLayout::FormatRange{m_emphasis->start, m_emphasis->length, format}});
    layout.beginLayout();
    double y = 0;
    for (int n = 0; n < m_maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(0.0, width));
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
}

void TextLabel::setRole(AppTextStyle role, bool emphasized)
{
    m_role = std::make_pair(role, emphasized);
    updateGeometry();
    update();
}

void TextLabel::setColorRole(std::function<Color(const ColorScheme&)> role)
{
    // A colour cannot change the size, so unlike setRole this asks for no new layout.
    m_colorRole = std::move(role);
    update();
}

void TextLabel::scopeChanged(const QByteArray& key)
{
    // A theme or text scale read through a role changes the label's size as well.
    if (m_role)
        updateGeometry();
    KitWidget::scopeChanged(key);
}

// For the colour, the label's own style comes first, then the colour role, then the text role,
// then the default style above. The other fields follow the same order without the colour role.
TextStyle TextLabel::effectiveStyle()
{
    if (!m_role && !m_colorRole)
        return DefaultTextStyle::merged(this, m_style);
    TextStyle own = m_role ? mergeTextStyle(textStyleOf(m_role->first, this, m_role->second), m_style) : m_style;
    // This overwrites the colour that came with the text role, but not one set in the label's own
    // style.
    if (m_colorRole && !m_style.color)
        own.color = m_colorRole(scheme());
    return DefaultTextStyle::merged(this, own);
}

// Hides QWidget::font: text is measured with the resolved kit style at the current text scale, not
// with the widget's own font.
QFont TextLabel::font() const
{
    auto* self = const_cast<TextLabel*>(this);
    return self->effectiveStyle().toFont(textScaleOf(self));
}

// Returns at least one entry, empty for an empty text, so a label without text still takes the
// height of one line.
QStringList TextLabel::linesAt(double width)
{
    const QFont f = font();
    const QFontMetricsF fm(f);
    QStringList out;
    if (m_emphasis) {
        QTextLayout layout(withLineBreaks(m_text), f);
        layOutEmphasised(layout, width, effectiveStyle().lineHeight(textScaleOf(this)));
        // The layout's positions are valid in m_text because withLineBreaks swaps one character
        // for one.
        for (int i = 0; i < layout.lineCount(); ++i)
            out << m_text.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength()).trimmed();
        if (out.isEmpty())
            out << QString();
        return out;
    }
    // Without any width, wrapping would break after nearly every character and ask for a huge
    // height, so the text counts as one line.
    if (m_maxLines == 1 || width <= 0) {
        out << vantor_ui::elidedText(fm, m_text, std::max(0.0, width));
        return out;
    }
    QTextLayout layout(withLineBreaks(m_text), f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what wrapped into it, so
        // that elidedText can see there is more and cut it. With three lines allowed this happens
        // once out holds two. simplified turns line feeds in the rest into spaces, as it is drawn
        // on a single line.
        if (out.size() == m_maxLines - 1) {
            out << vantor_ui::elidedText(fm, m_text.mid(line.textStart()).simplified(), width);
            break;
        }
        // A wrapped line's range includes the space or line feed that ended it, which would push
        // centred or right-aligned text off its place.
        out << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (out.isEmpty())
        out << QString();
    return out;
}

// Asks for the whole text on one line: an advance of 83.2 gives 84, plus one spare pixel, so 85.
// The height for wrapped text comes from heightForWidth.
QSize TextLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    auto* self = const_cast<TextLabel*>(this);
    const double lh = self->effectiveStyle().lineHeight(textScaleOf(self));
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(lh)));
}

// A zero minimum width lets a layout squeeze the label below its text, which is then wrapped or
// cut.
QSize TextLabel::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

int TextLabel::heightForWidth(int width) const
{
    auto* self = const_cast<TextLabel*>(this);
    const TextStyle style = self->effectiveStyle();
    const double scale = textScaleOf(self);
    const double lh = style.lineHeight(scale);
    // An emphasised part changes the lines by its weight: laid out each time.
    if (m_emphasis)
        return int(std::ceil(lh * self->linesAt(width).size()));
    const QFont f = style.toFont(scale);
    // The font is part of the key, so a theme or text scale that changes it causes a recount with
    // no explicit reset. The line height stays outside the cache and is applied fresh below: three
    // lines of 19.5 give 58.5, rounded up to 59.
    if (!m_lineCount || m_lineCount->width != width || m_lineCount->maxLines != m_maxLines ||
        m_lineCount->text != m_text || m_lineCount->font != f)
        m_lineCount = LineCount {width, f, m_text, m_maxLines, int(self->linesAt(width).size())};
    return int(std::ceil(lh * m_lineCount->lines));
}

void TextLabel::paintEvent(QPaintEvent*)
{
    const TextStyle style = effectiveStyle();
    const double scale = textScaleOf(this);
    const double lh = style.lineHeight(scale);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(style.toFont(scale));
    p.setPen((style.color ? *style.color : scheme().onSurface).toQColor());
    if (m_emphasis) {
        QTextLayout layout(withLineBreaks(m_text), style.toFont(scale));
        layOutEmphasised(layout, width(), lh);
        const double total = lh * layout.lineCount();
        double y = textBlockTop(m_alignment, height(), total);
        layout.draw(&p, QPointF(0, y));
        return;
    }
    if (m_fit && m_maxLines == 1) {
        const double natural = QFontMetricsF(style.toFont(scale)).horizontalAdvance(m_text);
        const double k = natural > width() ? width() / natural : 1.0;
        // Text 120 wide in a label of 100 gives k = 0.83 and is shrunk. In a label of 80, k = 0.67
        // is under the limit, so it falls through to the elided line.
        if (k < 1.0 && k >= kMinFitScale) {
            double y = textBlockTop(m_alignment, height(), lh);
            // The origin moves to the middle of the line before scaling, so the smaller text stays
            // vertically centred. Horizontal alignment plays no part, as the scaled text fills the
            // full width.
            p.translate(0, y + lh / 2);
            p.scale(k, k);
            p.drawText(QRectF(0, -lh / 2, natural + 1, lh), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
            return;
        }
    }
    const QStringList lines = linesAt(width());
    const double total = lh * lines.size();
    // Two lines of 20 in a height of 60 start at 10 when centred and are drawn at 10 and 30.
    double y = textBlockTop(m_alignment, height(), total);
    const Qt::Alignment h = m_alignment & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        p.drawText(QRectF(0, y, width(), lh), int(h | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += lh;
    }
}

} // namespace vantor_ui
