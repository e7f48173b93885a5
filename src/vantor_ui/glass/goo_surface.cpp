/*
 * Gathers the visible panes below a surface, joins their rects into one outline and paints it
 * behind them as glass or flat colour. Panes register with the nearest surface above and report
 * lift changes themselves; an event filter on each brings in moves, resizes, showing, hiding and
 * the pointer. These changes lead to sync(), which orders the records, rebuilds the path only when
 * it must and configures the glass. Painting and capturing run sync() as well, so m_ordered,
 * m_outline and m_bounds are current whichever comes first.
 */
#include "vantor_ui/glass/goo_surface.h"

#include "vantor_ui/glass/goo_outline.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantor_ui {

namespace {

// Same row means the centres lie less than half the shorter height apart: heights 40 and 20 allow
// a gap below 10.
bool gooSameRow(const QRectF& a, const QRectF& b)
{
    return std::abs(a.center().y() - b.center().y()) < std::min(a.height(), b.height()) / 2.0;
}

} // namespace

std::vector<GooRecord> gooRows(std::vector<GooRecord> records)
{
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const GooRecord& r) {
                                     // Written as negated less-than, so a rect with a NaN edge is
                                     // dropped along with those of zero or negative size.
                                     return !(r.rect.left() < r.rect.right()) || !(r.rect.top() < r.rect.bottom());
                                 }),
                  records.end());
    std::stable_sort(records.begin(), records.end(),
                     [](const GooRecord& a, const GooRecord& b) { return a.rect.center().y() < b.rect.center().y(); });
    std::vector<std::vector<GooRecord>> rows;
    for (const GooRecord& r : records) {
        // Compares with the row's first record, not its last, so a slow drift cannot chain into
        // one long row: at height 40, centres 0, 15 and 30 give the rows {0, 15} and {30}, since
        // 30 is not within 20 of 0.
        if (!rows.empty() && gooSameRow(rows.back().front().rect, r.rect))
            rows.back().push_back(r);
        else
            rows.push_back({r});
    }
    std::vector<GooRecord> out;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const GooRecord& a, const GooRecord& b) { return a.rect.center().x() < b.rect.center().x(); });
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<double> gooBlends(const std::vector<GooRecord>& ordered)
{
    std::vector<double> out;
    for (std::size_t j = 1; j < ordered.size(); ++j) {
        const GooRecord& a = ordered[j - 1];
        const GooRecord& b = ordered[j];
        // Lifts 0 and 0.5 in one row give 0.5 * 8 + 8 = 12. The 0 entry is still pushed, because
        // entry j - 1 must stay matched to the pair j - 1 and j.
        out.push_back(gooSameRow(a.rect, b.rect) ? std::max(a.lift, b.lift) * 8.0 + 8.0 : 0.0);
    }
    return out;
}

GooSurface::GooSurface(std::optional<LiquidGlassStyle> glass, Color color, QWidget* parent)
    : KitWidget(parent), m_glass(std::move(glass)), m_color(color), m_pane(this)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The callback may keep a bare this: m_pane is a member and goes with the surface.
    m_pane.setBeforeCapture([this] { sync(); });
}

GooSurface::~GooSurface()
{
    // The panes are usually children, deleted after this destructor has run.
    for (const auto& pane : m_panes)
        if (pane) {
            pane->removeEventFilter(this);
            // With m_surface cleared, the pane's later detach() skips removePane().
            pane->m_surface = nullptr;
        }
}

GooSurface* GooSurface::nearest(const QWidget* context)
{
    // Starts at the parent, so a context that is itself a surface finds the next one above it.
    for (const QWidget* w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* s = qobject_cast<GooSurface*>(const_cast<QWidget*>(w)))
            return s;
    return nullptr;
}

bool GooSurface::of(const QWidget* context)
{
    return nearest(context) != nullptr;
}

void GooSurface::setGlass(std::optional<LiquidGlassStyle> glass)
{
    if (!assignIfChanged(m_glass, std::move(glass)))
        return;
    // Gives up the layer and the host registration at once; the sync() below then stops before
    // configuring any glass.
    if (!m_glass)
        m_pane.clear();
    sync();
    update();
}

void GooSurface::setColor(const Color& color)
{
    if (assignIfChanged(m_color, color))
        update();
}

void GooSurface::setShadows(std::vector<BoxShadow> shadows)
{
    if (assignIfChanged(m_shadows, std::move(shadows)))
        update();
}

void GooSurface::addPane(GooPane* pane)
{
    // A second registration is ignored, so a pane gives one record.
    for (const auto& p : m_panes)
        if (p == pane)
            return;
    m_panes.push_back(pane);
    pane->installEventFilter(this);
    paneChanged();
}

void GooSurface::removePane(GooPane* pane)
{
    // Also sweeps out entries whose pane is already gone.
    m_panes.erase(std::remove_if(m_panes.begin(), m_panes.end(), [&](const auto& p) { return !p || p == pane; }),
                  m_panes.end());
    pane->removeEventFilter(this);
    paneChanged();
}

void GooSurface::paneChanged()
{
    sync();
    update();
}

std::vector<GooRecord> GooSurface::records() const
{
    std::vector<GooRecord> out;
    for (const auto& pane : m_panes) {
        // Visibility is asked relative to the surface, so panes still count while the surface
        // itself is hidden.
        if (!pane || !pane->isVisibleTo(const_cast<GooSurface*>(this)) || pane->width() <= 0 || pane->height() <= 0)
            continue;
        // Mapped to surface coordinates, so panes may sit at any depth below it.
        out.push_back({pane->lift(), QRectF(pane->mapTo(this, QPointF(0, 0)), QSizeF(pane->size()))});
    }
    return gooRows(std::move(out));
}

void GooSurface::sync()
{
    m_ordered = records();
    if (m_ordered.empty()) {
        m_pane.clear();
        m_outline = QPainterPath();
        return;
    }
    const std::vector<double> blends = gooBlends(m_ordered);
    std::vector<QRectF> rects;
    QRectF bounds;
    for (const GooRecord& r : m_ordered) {
        rects.push_back(r.rect);
        bounds = bounds.isNull() ? r.rect : bounds.united(r.rect);
    }
    m_bounds = bounds;
    // The cached rects stay when all panes vanish, so the same panes coming back would match them;
    // the empty outline then forces the rebuild.
    if (rects != m_cacheRects || blends != m_cacheBlends || m_outline.isEmpty()) {
        m_outline = gooOutline(rects, blends);
        m_cacheRects = rects;
        m_cacheBlends = blends;
        ++m_outlineBuilds;
    }
    if (!m_glass)
        return;
    const GooRecord* top = &m_ordered.front();
    // Strictly greater, so on equal lifts the first pane in outline order wins.
    for (const GooRecord& r : m_ordered)
        if (r.lift > top->lift)
            top = &r;
    // The last pointer position is kept after the press ends, so it counts only while it lies in
    // the most lifted pane; otherwise the glow sits at that pane's centre.
    const QPointF centre = m_pointer && top->rect.contains(*m_pointer) ? *m_pointer : top->rect.center();
    const QPointF origin = bounds.topLeft();
    LiquidGlassGoo goo;
    // Path and rects are given relative to the bounds' corner, because configure() moves the path
    // back by rect.topLeft().
    goo.path = m_outline.translated(-origin);
    for (const QRectF& r : rects)
        goo.rects.push_back(r.translated(-origin));
    goo.bridges = blends;
    LiquidGlassPane::Options o;
    // A pane 40 high with lift 0.5 gives 40 / 1.414, about 28.3, and 0.16 * 0.5 = 0.08; with no
    // lift the latter is 0.
    o.glow = LiquidGlassGlow{centre - origin, top->rect.height() / std::numbers::sqrt2, 0.16 * top->lift, 0.0};
    m_pane.configure(bounds, goo, *m_glass, o);
}

void GooSurface::paintEvent(QPaintEvent*)
{
    sync();
    if (m_ordered.empty())
        return;
    vantor_ui::SmoothPainter p(this);
    // Painted here and first, since a goo shape leaves m_paintsShadows off in the glass pane.
    paintGlassOutlineShadows(p, m_outline, m_bounds, m_shadows);
    if (!m_glass) {
        m_pane.clear();
        p.fillPath(m_outline, m_color.toQColor());
        return;
    }
    m_pane.paint(p);
}

bool GooSurface::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (w) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
            // The glow moves there with the next repaint, which the press itself causes.
            m_pointer = w->mapTo(this, static_cast<QMouseEvent*>(event)->position());
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            paneChanged();
            break;
        default:
            break;
        }
    }
    return KitWidget::eventFilter(watched, event);
}

GooPane::GooPane(QWidget* child, QWidget* parent) : LayerWidget(parent, "GooPane")
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (child)
        setChild(child);
    // Needed besides event(): a ParentChange sent while the base class is being constructed cannot
    // reach this class's override.
    attach();
}

GooPane::~GooPane()
{
    // Done while the GooPane part still exists, as removePane() takes the pane out and then
    // rebuilds the outline without it.
    detach();
}

void GooPane::setLift(double lift)
{
    if (!assignIfChanged(m_lift, lift))
        return;
    if (m_surface)
        m_surface->paneChanged();
}

void GooPane::attach()
{
    GooSurface* s = GooSurface::nearest(this);
    if (s == m_surface)
        return;
    // Leaves the old surface before joining the new one, so the pane is never listed in two.
    detach();
    m_surface = s;
    if (s)
        s->addPane(this);
}

void GooPane::detach()
{
    if (m_surface)
        m_surface->removePane(this);
    m_surface = nullptr;
}

bool GooPane::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        attach();
    return LayerWidget::event(event);
}

} // namespace vantor_ui
