/*
 * Draws a small sketch of the application window with plain painter calls and wraps it in two
 * widgets. paintMiniScreen does the work: it fills the background, paints one page or two in
 * transition, then the navigation bar and its four dots on top. Every length is a multiple of u,
 * 1/48 of the box width, so one drawing serves all sizes. MiniScreen shows the whole sketch and
 * turns presses on the bar into destination indexes, while MiniScreenThumb shows just the bottom
 * strip, optionally cut between two specs.
 */
#include "views/settings/appearance_mini_screen.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kolven::views::settings {

namespace {

// The opacity multiplies the alpha the colour already has.
QColor q(const vantor_ui::Color& c, double opacity = 1.0)
{
    return c.withAlpha(c.a * opacity).toQColor();
}

// One page's sketch inside the area above the bar; u is the scale of one unit (1/48 of the width).
void paintPage(QPainter& p, const QRectF& area, double u, const vantor_ui::ColorScheme& s, int page)
{
    // No margin at the bottom: the content may run down to the end of the area, where the caller's
    // clip cuts it.
    const QRectF inner = area.adjusted(3 * u, 3 * u, -3 * u, 0);
    // The page title.
    p.setBrush(q(s.onSurface, 0.8));
    p.drawRoundedRect(QRectF(inner.left(), inner.top(), 16 * u, 3 * u), 1.5 * u, 1.5 * u);
    const double top = inner.top() + 6 * u;
    const double gap = 2 * u;
    // Adding 4 before the second modulo keeps a negative index in range: -1 gives 3, as 5 gives 1.
    switch (((page % 4) + 4) % 4) { // a destination index shows the page at index mod 4
    case 0: {
        // Dashboard: a wide card over a grid of small ones.
        const QRectF wide(inner.left(), top, inner.width(), 12 * u);
        p.setBrush(q(s.primaryContainer));
        p.drawRoundedRect(wide, 3 * u, 3 * u);
        p.setBrush(q(s.primary));
        p.drawRoundedRect(QRectF(wide.left() + 3 * u, wide.top() + 3 * u, 12 * u, 2.5 * u), u, u);
        // Two columns share the width left by one gap. The inner width is 42u, so a cell is 20u
        // wide; i % 2 picks its column and i / 2 its row.
        const double cw = (inner.width() - gap) / 2;
        for (int i = 0; i < 4; ++i) {
            const QRectF cell(inner.left() + (i % 2) * (cw + gap), wide.bottom() + gap + (i / 2) * (10 * u + gap), cw,
                              10 * u);
            p.setBrush(q(s.surfaceContainerHigh));
            p.drawRoundedRect(cell, 3 * u, 3 * u);
            p.setBrush(q(i == 0 ? s.tertiary : s.onSurfaceVariant, 0.7));
            p.drawRoundedRect(QRectF(cell.left() + 2 * u, cell.top() + 2 * u, cw * 0.45, 2 * u), u, u);
        }
        break;
    }
    case 1: {
        // Proxies: a group card with rows, one chosen.
        for (int i = 0; i < 5; ++i) {
            // Rows are 7u high and start every 9u, so the five take 43u below the title.
            const QRectF row(inner.left(), top + i * (7 * u + gap), inner.width(), 7 * u);
            p.setBrush(q(i == 1 ? s.secondaryContainer : s.surfaceContainerHigh));
            p.drawRoundedRect(row, 2.5 * u, 2.5 * u);
            p.setBrush(q(i == 1 ? s.primary : s.onSurfaceVariant, 0.7));
            p.drawEllipse(QPointF(row.left() + 3.5 * u, row.center().y()), 1.5 * u, 1.5 * u);
            p.drawRoundedRect(QRectF(row.left() + 7 * u, row.center().y() - u, inner.width() * 0.4, 2 * u), u, u);
        }
        break;
    }
    case 2: {
        // Profiles: two tall cards.
        for (int i = 0; i < 2; ++i) {
            const QRectF card(inner.left(), top + i * (16 * u + gap), inner.width(), 16 * u);
            p.setBrush(q(i == 0 ? s.primaryContainer : s.surfaceContainerHigh));
            p.drawRoundedRect(card, 3 * u, 3 * u);
            p.setBrush(q(i == 0 ? s.primary : s.onSurfaceVariant, 0.7));
            p.drawRoundedRect(QRectF(card.left() + 3 * u, card.top() + 3 * u, inner.width() * 0.5, 2.5 * u), u, u);
            p.drawRoundedRect(QRectF(card.left() + 3 * u, card.bottom() - 5 * u, inner.width() * 0.7, 2 * u), u, u);
        }
        break;
    }
    default: {
        // Tools: a settings list of rows in one group.
        const QRectF group(inner.left(), top, inner.width(), 36 * u);
        p.setBrush(q(s.surfaceContainerHigh));
        p.drawRoundedRect(group, 3 * u, 3 * u);
        for (int i = 0; i < 5; ++i) {
            const double y = group.top() + 3.5 * u + i * 7 * u;
            p.setBrush(q(s.tertiary, 0.8));
            p.drawRoundedRect(QRectF(group.left() + 2.5 * u, y, 3 * u, 3 * u), u, u);
            p.setBrush(q(s.onSurfaceVariant, 0.6));
            p.drawRoundedRect(QRectF(group.left() + 7.5 * u, y + 0.5 * u, inner.width() * 0.5, 2 * u), u, u);
        }
        break;
    }
    }
}

// Painting and hit testing both take the bar from here, so they agree. In a box 96 wide u is 2:
// the floating bar is 72 wide and 16 high, 8 above the bottom, and the docked one is 96 wide and
// 20 high.
QRectF barRect(const QRectF& box, bool floating)
{
    const double u = box.width() / 48.0;
    if (floating)
        return QRectF(box.left() + 6 * u, box.bottom() - 12 * u, box.width() - 12 * u, 8 * u);
    return QRectF(box.left(), box.bottom() - 10 * u, box.width(), 10 * u);
}

} // namespace

QRectF miniScreenDestination(const QRectF& box, bool floating, int index)
{
    // In a floating 96 x 128 box the bar starts at x 12, y 104, so index 1 covers x 30 to 48. The
    // index is not checked; callers pass 0 to 3.
    const QRectF bar = barRect(box, floating);
    const double w = bar.width() / 4.0;
    return QRectF(bar.left() + index * w, bar.top(), w, bar.height());
}

void paintMiniScreen(QPainter& p, const QRectF& box, const MiniScreenSpec& spec)
{
    const auto& s = spec.scheme;
    const double u = box.width() / 48.0;
    // The outer save gives the caller its pen, brush and hints back. The inner one below holds the
    // page clip and the fade opacity, which must end before the bar is painted.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.fillRect(box, q(s.surface));
    const QRectF bar = barRect(box, spec.floating);
    // Under a floating bar the page continues to the bottom of the box, so a glassy bar has
    // content showing through it; a docked bar takes its height off the page.
    const QRectF area(box.left(), box.top() + 2 * u, box.width(), (spec.floating ? box.bottom() : bar.top()) - box.top());
    p.save();
    p.setClipRect(area);
    const double t = std::clamp(spec.progress, 0.0, 1.0);
    // Without a previous page, or once progress reaches 1, just the current page is painted.
    if (spec.previousPage && t < 1.0) {
        if (spec.animation == models::TabAnimation::fade) {
            p.setOpacity(1.0 - t);
            paintPage(p, area, u, s, *spec.previousPage);
            p.setOpacity(t);
            paintPage(p, area, u, s, spec.page);
        } else {
            // Towards a higher page the old one leaves to the left.
            const double dir = spec.page > *spec.previousPage ? -1.0 : 1.0;
            // Both pages move together, one width apart. From page 0 to 2 at t = 0.25 the old page
            // is shifted by -0.25 widths and the new one stands at +0.75; towards a lower page the
            // signs turn round.
            paintPage(p, area.translated(dir * t * area.width(), 0), u, s, *spec.previousPage);
            paintPage(p, area.translated(-dir * (1.0 - t) * area.width(), 0), u, s, spec.page);
        }
    } else {
        paintPage(p, area, u, s, spec.page);
    }
    p.restore();
    // The bar: a pill above the content when floating (glassy when glass is on), else a docked strip.
    if (spec.floating) {
        if (spec.glass) {
            p.setBrush(q(s.surfaceContainerHighest, 0.55));
            // The lower bound keeps the outline from fading out in small boxes: at 72 wide u is
            // 1.5, and 0.35u would be just 0.525.
            p.setPen(QPen(q(s.onSurface, 0.18), std::max(0.6, 0.35 * u)));
        } else {
            p.setBrush(q(s.surfaceContainerHigh));
            p.setPen(QPen(q(s.outlineVariant), std::max(0.6, 0.25 * u)));
        }
        p.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        // The outline pen must not carry over to the dots.
        p.setPen(Qt::NoPen);
    } else {
        p.setBrush(q(s.surfaceContainer));
        p.drawRect(bar);
    }
    for (int i = 0; i < 4; ++i) {
        const QRectF d = miniScreenDestination(box, spec.floating, i);
        const bool on = i == spec.page;
        p.setBrush(q(on ? s.primary : s.onSurfaceVariant, on ? 1.0 : 0.55));
        p.drawEllipse(d.center(), 1.6 * u, 1.6 * u);
    }
    p.restore();
}

MiniScreen::MiniScreen(MiniScreenSpec spec, QSize size, double radius, QWidget* parent)
    : KitWidget(parent), m_spec(std::move(spec)), m_size(size), m_radius(radius)
{
    setFixedSize(size);
    // The corners outside the rounded clip stay unpainted, so whatever is behind the widget has to
    // show there.
    setAttribute(Qt::WA_TranslucentBackground);
}

void MiniScreen::setSpec(MiniScreenSpec spec)
{
    m_spec = std::move(spec);
    update();
}

void MiniScreen::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void MiniScreen::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    p.setOpacity(m_opacity);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);
    // A copy, because the scheme may be replaced for this paint. It is taken from the widget at
    // each paint, so the stored spec keeps its own.
    MiniScreenSpec spec = m_spec;
    if (spec.screenScheme)
        spec.scheme = scheme();
    paintMiniScreen(p, QRectF(rect()), spec);
}

void MiniScreen::mousePressEvent(QMouseEvent* e)
{
    if (!m_onDestination)
        return;
    for (int i = 0; i < 4; ++i) {
        // The destination's column down to the bottom edge, so a small bar is easy to hit.
        QRectF hit = miniScreenDestination(QRectF(rect()), m_spec.floating, i);
        // The column is raised by one bar height and taken down to the widget's edge. At 72 x 96
        // with a floating bar, y 78 to 90 becomes 66 to 96. Neighbouring columns share an edge,
        // and a press right on it goes to the lower index.
        hit.setTop(hit.top() - hit.height());
        hit.setBottom(height());
        if (hit.contains(e->position())) {
            m_onDestination(i);
            return;
        }
    }
}

MiniScreenThumb::MiniScreenThumb(MiniScreenSpec spec, std::optional<MiniScreenSpec> split, QWidget* parent)
    : KitWidget(parent), m_spec(std::move(spec)), m_split(std::move(split))
{
    // The painted width is 96 * 30 / 66, about 43.6, and the widget takes the next whole pixel,
    // 44.
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MiniScreenThumb::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    // Inset by half a pixel so the one-pixel outline falls on whole pixels.
    const QRectF box(0.5, 0.5, kPaintedWidth - 1.0, kHeight - 1.0);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    MiniScreenSpec spec = m_spec;
    if (spec.screenScheme)
        spec.scheme = scheme();
    // The whole screen laid out, only its bottom strip shown.
    const double k = kHeight / kStripHeight;
    p.save();
    // Shifted before scaling, so the offset is in widget pixels: (128 - 66) * 30 / 66 is about
    // 28.2. Row 62 of the screen lands at the top and row 128 at 30.
    p.translate(0, -(kScreenHeight - kStripHeight) * k);
    p.scale(k, k);
    const QRectF screen(0, 0, kScreenWidth, kScreenHeight);
    paintMiniScreen(p, screen, spec);
    if (m_split) {
        // The dark one over the light, cut along a slant from 0.7 of the top to 0.3 of the bottom.
        QPainterPath half;
        half.moveTo(0.7 * kScreenWidth, 0);
        half.lineTo(kScreenWidth, 0);
        half.lineTo(kScreenWidth, kScreenHeight);
        half.lineTo(0.3 * kScreenWidth, kScreenHeight);
        half.closeSubpath();
        // Intersecting keeps the rounded corners in force; replacing the clip would paint over
        // them. The split spec is drawn in the scheme it carries.
        p.setClipPath(half, Qt::IntersectClip);
        paintMiniScreen(p, screen, *m_split);
    }
    p.restore();
    // The outline is centred on the clip's edge, so with the clip on its outer half would be cut
    // away. The restore before it ends the scaling, which keeps the pen one pixel wide.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(q(scheme().outlineVariant), 1.0));
    p.drawRoundedRect(box, 8, 8);
}

} // namespace kolven::views::settings
