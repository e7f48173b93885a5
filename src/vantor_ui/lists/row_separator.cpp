/*
 * Works out when a row's separator shows and where it lies, snapping in device pixels and
 * returning logical ones.
 */
#include "vantor_ui/lists/row_separator.h"

#include <QPainter>

#include <cmath>

namespace vantor_ui::RowSeparator {

Color colorOf(const Color& onSurface) { return onSurface.withAlpha(0.14); }

double thicknessFor(double dpr)
{
    // Written as a negation so that NaN falls back to 1 as well.
    if (!(dpr > 0))
        dpr = 1.0;
    // At dpr 1.5 this is floor(1.625) = 1 device pixel, 0.67 logical; at dpr 2 it is 2 device
    // pixels, 1.0 logical.
    return std::max(1.0, std::floor(0.75 * dpr + 0.5)) / dpr;
}

double overhangOf(double globalBottom, double dpr)
{
    const double v = globalBottom * dpr;
    if (!std::isfinite(v))
        return 0.0;
    // The 0.001 lets an edge at 99.9995 count as 100 rather than as almost a whole pixel past 99.
    return v - std::floor(0.001 + v);
}

QRectF lineRect(const QSizeF& row, std::optional<double> textStart, TextDirection direction, double globalBottom,
                double dpr)
{
    if (!(dpr > 0))
        dpr = 1.0;
    double left = 0.0;
    double right = row.width();
    if (direction == TextDirection::ltr) {
        left = textStart.value_or(0.0);
        right = row.width() - kEndIndent;
    } else {
        left = kEndIndent;
        right = textStart.value_or(row.width());
    }
    const double v = overhangOf(globalBottom, dpr);
    const double t = thicknessFor(dpr);
    const double bottom = row.height() - v / dpr;
    return QRectF(QPointF(left, bottom - t), QPointF(right, bottom));
}

bool isDrawn(bool separated, bool highlighted, bool nextHighlighted)
{
    return separated && !highlighted && !nextHighlighted;
}

bool isHighlighted(bool emphasized, bool pressed, bool focused, bool focusMovedByKey)
{
    return emphasized || pressed || (focused && focusMovedByKey);
}

void paint(QPainter& p, const QRectF& line, const Color& color)
{
    // A title that starts beyond the end indent gives a negative width, so nothing is painted.
    if (line.width() <= 0 || line.height() <= 0)
        return;
    p.fillRect(line, color.toQColor());
}

} // namespace vantor_ui::RowSeparator
