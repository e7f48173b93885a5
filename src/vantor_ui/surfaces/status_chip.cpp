/*
 * Measures and paints a rounded label chip with an optional leading dot. widthOf() and paint() are
 * static and take their font and text scale from a context widget, so another widget can draw
 * chips inside its own area; the StatusChip widget passes itself to both. Both must lay out
 * padding, dot and label alike, or the label no longer fits the measured width.
 */
#include "vantor_ui/surfaces/status_chip.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

// Measuring and painting both take their style from here, which keeps the measured width true to
// the drawn text.
TextStyle statusLabelStyle(QWidget* context)
{
    return toTabular(textStyleOf(AppTextStyle::caption1, context, true));
}

} // namespace

StatusChip::StatusChip(QString label, ChipTone tone, bool dot, StatusChipStyle style, QWidget* parent)
    : KitWidget(parent), m_label(std::move(label)), m_tone(tone), m_dot(dot), m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Painted, so its words reach a screen reader through the name.
    setAccessibleName(m_label);
}

void StatusChip::set(const QString& label, ChipTone tone)
{
    // Unchanged values return early, so frequent updates cost no layout or repaint. Otherwise the
    // accessible name has to follow the label, since the text exists only as paint.
    if (label == m_label && tone == m_tone)
        return;
    m_label = label;
    m_tone = tone;
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

void StatusChip::setDot(bool dot)
{
    if (!assignIfChanged(m_dot, dot))
        return;
    updateGeometry();
    update();
}

StatusChip::Colors StatusChip::colorsOf(ChipTone tone, const ColorScheme& scheme)
{
    namespace CSX = ColorSchemeExtension;
    switch (tone) {
    case ChipTone::success:
        return {CSX::successContainer(scheme), CSX::onSuccessContainer(scheme)};
    case ChipTone::warning:
        return {CSX::warningContainer(scheme), CSX::onWarningContainer(scheme)};
    // Neutral leaves the switch for the final return, which also covers a value outside the listed
    // tones.
    case ChipTone::neutral:
        break;
    }
    return {colorOf(SurfaceLevel::block, scheme), scheme.onSurfaceVariant};
}

double StatusChip::widthOf(QWidget* context, const QString& label, bool dot, const StatusChipStyle& style)
{
    const QFontMetricsF fm(statusLabelStyle(context).toFont(textScaleOf(context)));
    // dotAdvance is the whole step from the dot's left edge to the label, so it has to include the
    // gap. A label 40 wide with padding 8 and an advance of 10 gives 40 + 16 + 10 = 66.
    return fm.horizontalAdvance(label) + 2 * style.padding + (dot ? style.dotAdvance : 0);
}

QSize StatusChip::sizeHint() const
{
    auto* self = const_cast<StatusChip*>(this);
    return {int(std::ceil(widthOf(self, m_label, m_dot, m_style))), int(std::ceil(m_style.height))};
}

void StatusChip::paint(QPainter& p, QWidget* context, const QRectF& area, const QString& label, ChipTone tone,
                       bool dot, const StatusChipStyle& style)
{
    const Colors colors = colorsOf(tone, BuildContextExtension::colorScheme(context));
    const double h = style.height;
    // The chip takes the area's full width but its height from the style, centred: a height of 20
    // in an area 30 high starts 5 below the top.
    const QRectF box(area.left(), area.top() + (area.height() - h) / 2.0, area.width(), h);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colors.fill.toQColor());
    p.drawRoundedRect(box, h / 2, h / 2);
    double x = box.left() + style.padding;
    if (dot) {
        p.setBrush(colors.foreground.toQColor());
        p.drawEllipse(QRectF(x, box.center().y() - style.dotSize / 2, style.dotSize, style.dotSize));
        x += style.dotAdvance;
    }
    const QFont font = statusLabelStyle(context).toFont(textScaleOf(context));
    // The extra pixel gives the label some slack, so rounding does not elide text that just fits.
    // In a box 66 wide with padding 8 and a dot advance of 10, x is 18 and the text gets 66 - 18 -
    // 8 + 1 = 41 for a label of 40. A box too narrow for its padding yields 0 rather than a
    // negative width.
    const QRectF text(x, box.top(), std::max(0.0, box.right() - x - style.padding + 1), box.height());
    p.setFont(font);
    p.setPen(colors.foreground.toQColor());
    // The label is shortened to the room left after the dot and padding, so a chip painted into a
    // narrow area keeps its text inside the fill.
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               elidedText(QFontMetricsF(font), label, text.width()));
    p.restore();
}

void StatusChip::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    paint(p, this, QRectF(rect()), m_label, m_tone, m_dot, m_style);
}

} // namespace vantor_ui
