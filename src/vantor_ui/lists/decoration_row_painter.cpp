/*
 * Measures and paints a list row straight onto a QPainter, so a long list needs no widget per row.
 * Measuring and painting share geometryOf(), which passes text sizes to computeListRow() as
 * callbacks, so the height a list reserves agrees with what is drawn at the same width. Text
 * styles, colours and density come from the context widget through refresh(), which has to run
 * before the first row is measured and again when they change. Hover, press, drag lift and the
 * next row's highlight arrive with each paint call.
 */
#include "vantor_ui/lists/decoration_row_painter.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/lists/row_separator.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/elision.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantor_ui {

namespace {

// Line boxes of the kit's styles: the layout's own line height centred on the style's.
ListRowText painterTextOf(TextLayoutCache& cache, const QString& text, double width, double line)
{
    // With a style line of 20 and a two-line layout 36 high, natural is 18, the height becomes 40
    // and the baseline moves down by 1. The floor of one line keeps empty text from dividing by
    // zero and gives it a full line.
    const auto& e = cache.get(text, width);
    const int lines = std::max(1, e.lineCount());
    const double natural = e.size.height() / lines;
    ListRowText t;
    t.height = line * lines;
    t.baseline = (line - natural) / 2 + e.baseline;
    return t;
}

} // namespace

DecorationRowPainter::DecorationRowPainter(QWidget* context, ListRowMetrics metrics)
    : m_context(context), m_metrics(metrics), m_title({}, 2), m_subtitle({}, 2), m_trailing({}, 1)
{
    // Made before its context stands under the kit's measurer, it is refreshed by the context
    // once placed.
    if (MeasureScope::ScopeType::nearestOf(m_context))
        refresh();
}

void DecorationRowPainter::setTrailingStyle(std::optional<TextStyle> style)
{
    m_trailingStyle = std::move(style);
    // Without a measure scope the style is only stored, and the later refresh() applies it.
    if (MeasureScope::ScopeType::nearestOf(m_context))
        refresh();
}

void DecorationRowPainter::refresh()
{
    const double scale = MeasureScope::of(m_context, false)->textScale();
    const TextStyle title = BuildContextExtension::listTitleStyle(m_context);
    const TextStyle subtitle = BuildContextExtension::listSubtitleStyle(m_context);
    const TextStyle trailing = m_trailingStyle ? *m_trailingStyle
                                               : toTabular(textStyleOf(AppTextStyle::caption2, m_context, true));
    m_title.setStyle(title, scale);
    m_subtitle.setStyle(subtitle, scale);
    m_trailing.setStyle(trailing, scale);
    const ColorScheme& s = Theme::of(m_context, false)->colorScheme();
    // A colour set in the text style wins over the scheme's colour.
    m_titleColor = title.color.value_or(s.onSurface);
    m_subtitleColor = subtitle.color.value_or(s.onSurfaceVariant);
    m_trailingColor = trailing.color.value_or(s.onSurfaceVariant);
    // Overwrites the density of whatever metrics were passed in, so the theme decides it at each
    // refresh.
    m_metrics.density = Theme::of(m_context, false)->visualDensity();
}

ListRowChildren DecorationRowPainter::childrenOf(const PaintedRow& row)
{
    // The callbacks hold the row by reference, so the result must be used while the row is alive;
    // geometryOf() consumes it at once.
    ListRowChildren c;
    if (row.leading)
        c.leading = [size = row.leadingSize](const BoxConstraints&) { return size; };
    c.title = [this, &row](double w) { return painterTextOf(m_title, row.title, w, m_title.lineHeight()); };
    if (!row.subtitle.isEmpty())
        c.subtitle = [this, &row](double w) { return painterTextOf(m_subtitle, row.subtitle, w, m_subtitle.lineHeight()); };
    if (!row.trailing.isEmpty())
        c.trailing = [this, &row](const BoxConstraints& box) {
            // A value too long for the row leaves the title its own width and is cut at the end,
            // instead of running over the title.
            const double natural = std::ceil(m_trailing.get(row.trailing, 1e4).size.width());
            const double title = std::ceil(m_title.get(row.title, 1e4).size.width());
            const double gap = m_metrics.horizontalTitleGap + 2.0 * m_metrics.density.horizontal;
            // The trailing value may take half the width or whatever the title leaves, whichever
            // is more. With 300 available and a gap of 16, a title of 80 leaves 204, while a title
            // of 200 would leave 84 and the value may still take 150.
            const double room = std::max(box.maxWidth / 2, box.maxWidth - title - gap);
            return QSizeF(std::min(natural, std::max(0.0, room)), m_trailing.lineHeight());
        };
    return c;
}

ListRowGeometry DecorationRowPainter::geometryOf(const PaintedRow& row, double width)
{
    // The height is unbounded, so the content alone decides how tall the row is.
    return computeListRow(m_metrics, BoxConstraints{0, width, 0, std::numeric_limits<double>::infinity()},
                          childrenOf(row));
}

double DecorationRowPainter::measure(const PaintedRow& row, double width)
{
    return geometryOf(row, width).size.height();
}

void DecorationRowPainter::paint(QPainter& p, const QRectF& rect, const PaintedRow& row,
                                 std::optional<ItemPosition> position, const RowPaintContext& ctx)
{
    const ColorScheme& s = ctx.scheme ? *ctx.scheme : Theme::of(m_context, false)->colorScheme();
    const ListRowGeometry g = geometryOf(row, rect.width());
    const AppShape shape = ctx.lift ? AppShape::all(*ctx.lift * kListItemRadius) : AppShape::of(listItemRadiusOf(position));
    Color fill = row.hasError ? s.errorContainer : colorOf(SurfaceLevel::card, s);
    // The error fill takes precedence: a selected row in error gets no primary tint.
    if (row.selected && !row.hasError)
        fill = Color::lerp(fill, s.primary, 0.12);
    // Press is tested before hover because a pressed row is usually hovered too, and the two tints
    // must not add up.
    if (ctx.pressed)
        fill = Color::lerp(fill, s.onSurface, 0.1);
    else if (ctx.hovered)
        fill = Color::lerp(fill, s.onSurface, 0.04);
    // Without a card the tint is translucent over the page instead of mixed into a card colour.
    // Error and selected rows keep the opaque fill computed above.
    if (!row.card && !row.hasError && !row.selected) {
        // Only the tints, on the page itself.
        fill = ctx.pressed ? s.onSurface.withAlpha(0.1) : ctx.hovered ? s.onSurface.withAlpha(0.04) : Color{};
    }
    p.save();
    // Square rows (record feeds) skip the rounded path.
    if (!fill.isTransparent() && shape.radius.isZero()) {
        p.fillRect(rect, fill.toQColor());
    } else if (!fill.isTransparent()) {
        p.setRenderHint(QPainter::Antialiasing);
        shape.fill(p, rect, fill.toQColor());
    }
    // From here to restore() the painter works in row coordinates, as the geometry does.
    p.translate(rect.topLeft());
    if (row.leading && g.leading)
        row.leading(p, *g.leading);
    p.setPen((row.hasError ? s.onErrorContainer : m_titleColor).toQColor());
    {
        const auto& e = m_title.get(row.title, g.textWidth);
        // The same centring as in painterTextOf(), so the drawn baseline lands where the layout
        // assumed it.
        const double natural = e.size.height() / std::max(1, e.lineCount());
        e.draw(p, g.title.topLeft() + QPointF(0, (m_title.lineHeight() - natural) / 2));
    }
    if (g.subtitle) {
        p.setPen((row.hasError ? s.onErrorContainer : m_subtitleColor).toQColor());
        const auto& e = m_subtitle.get(row.subtitle, g.textWidth);
        const double natural = e.size.height() / std::max(1, e.lineCount());
        e.draw(p, g.subtitle->topLeft() + QPointF(0, (m_subtitle.lineHeight() - natural) / 2));
    }
    if (g.trailing) {
        p.setPen(row.trailingColor.value_or(row.hasError ? s.onErrorContainer : m_trailingColor).toQColor());
        // Uses the same unwrapped width as the measuring callback, so both read the same cached
        // layout.
        const auto& e = m_trailing.get(row.trailing, 1e4);
        const double natural = e.size.height();
        // Half a pixel of tolerance: a value 60.3 wide is drawn whole in a box of 60, while one 61
        // wide is elided.
        if (e.size.width() <= g.trailing->width() + 0.5) {
            e.draw(p, g.trailing->topLeft() + QPointF(0, (m_trailing.lineHeight() - natural) / 2));
        } else {
            const QFontMetricsF fm(m_trailing.font());
            p.setFont(m_trailing.font());
            p.drawText(*g.trailing, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       vantor_ui::elidedText(fm, row.trailing, g.trailing->width()));
        }
    }
    p.restore();
    const bool highlighted = RowSeparator::isHighlighted(row.hasError || row.selected, ctx.pressed, ctx.focused,
                                                         ctx.focusMovedByKey);
    // Drawn after restore(), so the row's offset has to be added to the line again. The next row's
    // highlight comes from the caller, since the painter knows one row at a time.
    if (RowSeparator::isDrawn(isSeparatedAt(position, ctx.lift.has_value()), highlighted, ctx.nextHighlighted)) {
        const QRectF line = RowSeparator::lineRect(rect.size(), g.title.left(), m_metrics.direction, ctx.globalBottom,
                                                   ctx.devicePixelRatio);
        RowSeparator::paint(p, line.translated(rect.topLeft()), RowSeparator::colorOf(s.onSurface));
    }
}

} // namespace vantor_ui
