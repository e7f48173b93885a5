/*
 * Supplies glass panes with a blurred picture of what lies beneath them, taken just before the
 * host widget paints. A capture gathers the registered panes in paint order, places their samples,
 * sorts them into depth levels, then replays the widgets below each pane into one atlas per level
 * and hands image and sampling block to the pane's layer. Levels run from the bottom up, because a
 * higher pane's replay paints the lower panes with the glass they have just received. A
 * process-wide counter keeps the replay's own paint events from starting another capture. Hashes
 * of the unblurred pixels let unchanged bands or whole levels skip the blur.
 */
#include "vantor_ui/glass/glass_host.h"

#include "vantor_ui/glass/glass_blur.h"
#include "vantor_ui/glass/glass_veil.h"
#include "vantor_ui/glass/liquid_glass_pane.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/runtime/assign.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace vantor_ui {

namespace {

// Shared by all hosts, since a replay may paint widgets that carry hosts of their own.
int g_capturing = 0;
constexpr const char* kHostProperty = "glassEnabled";

// The widget's place in paint order below the host: its sibling index at every level.
std::vector<int> glassPaintPath(const QWidget* host, const QWidget* w)
{
    // Comparing these paths lexicographically gives paint order: a parent's path is a prefix of
    // its child's and sorts first. An empty result means w is the host itself or not below it.
    std::vector<int> path;
    while (w && w != host) {
        const QWidget* parent = w->parentWidget();
        if (!parent)
            return {};
        path.push_back(static_cast<int>(parent->children().indexOf(const_cast<QWidget*>(w))));
        w = parent;
    }
    if (w != host)
        return {};
    std::reverse(path.begin(), path.end());
    return path;
}

GlassHost* glassHostAttachedTo(const QWidget* w)
{
    // Direct children only, or a host belonging to a nested widget would be taken for this one's.
    return w->findChild<GlassHost*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// Working state of one sample during a single capture. The slot and veil are filled in by
// snapshot(), so they mean nothing before it has run for the sample's level.
struct GlassHost::Request {
    LiquidGlassPane* pane = nullptr;
    LiquidGlassPaneLayer* layer = nullptr;
    LiquidGlassStyle style;
    QTransform transform;
    bool isHaze = false;
    QRectF device;
    QRectF footprint;
    GlassPlacement placement;
    QRect slot;
    int depth = 0;
    // Index of the haze sample in the same vector, or -1. An index survives the vector's growth,
    // where a pointer would not.
    int hazeIndex = -1;
    Color veil; // left over by the replay when nothing was drawn after a covering veil
};

GlassHost::GlassHost(QWidget* widget, bool enabled, bool followsProperty)
    : QObject(widget), m_widget(widget), m_enabled(enabled), m_followsProperty(followsProperty)
{
    // The host is a child of the widget and dies with it. The filter sees a paint event before the
    // widget does, which is what allows capturing ahead of painting.
    widget->installEventFilter(this);
}

GlassHost* GlassHost::install(QWidget* widget, bool enabled)
{
    // A host that of() created earlier keeps following the property, so enabling it here has no
    // effect while the property is false.
    if (GlassHost* existing = glassHostAttachedTo(widget)) {
        existing->setEnabled(enabled);
        return existing;
    }
    return new GlassHost(widget, enabled, false);
}

// Walks all the way to the root and lets each enabled host replace the previous one, so nested
// hosts leave the work to the outermost. A widget that merely has the property gets its host
// created here, on first lookup.
GlassHost* GlassHost::of(const QWidget* context)
{
    GlassHost* outermost = nullptr;
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        GlassHost* host = glassHostAttachedTo(w);
        if (!host && w->property(kHostProperty).isValid())
            host = new GlassHost(const_cast<QWidget*>(w), true, true);
        if (host && host->isEnabled())
            outermost = host;
    }
    return outermost;
}

bool GlassHost::capturing()
{
    return g_capturing > 0;
}

bool GlassHost::isEnabled() const
{
    // Read afresh on each call, so a property change needs no notification; the next paint event
    // acts on it.
    if (m_followsProperty && !m_widget->property(kHostProperty).toBool())
        return false;
    return m_enabled;
}

void GlassHost::setEnabled(bool enabled)
{
    if (!assignIfChanged(m_enabled, enabled))
        return;
    // Asks isEnabled() rather than the argument, because the property can still hold the host
    // disabled.
    if (!isEnabled())
        release();
    m_widget->update();
}

void GlassHost::setDevicePixelRatio(std::optional<double> ratio)
{
    m_ratio = ratio;
    m_widget->update();
}

// An explicit override wins, then the surrounding media data, then the widget's own ratio.
double GlassHost::devicePixelRatio() const
{
    if (m_ratio)
        return *m_ratio;
    if (const auto media = MediaQuery::maybeOf(m_widget, false))
        return media->devicePixelRatio;
    return m_widget->devicePixelRatioF();
}

LiquidGlassQuality GlassHost::quality() const
{
    return LiquidGlassScope::qualityOf(m_widget);
}

void GlassHost::addPane(LiquidGlassPane* pane)
{
    if (std::find(m_panes.begin(), m_panes.end(), pane) == m_panes.end()) {
        m_panes.push_back(pane);
        m_widget->update();
    }
}

void GlassHost::removePane(LiquidGlassPane* pane)
{
    m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), pane), m_panes.end());
    // m_served holds raw pointers that release() and capture() dereference, so a pane must leave
    // both lists before it is destroyed.
    m_served.erase(std::remove(m_served.begin(), m_served.end(), pane), m_served.end());
}

void GlassHost::release()
{
    // Makes repeated calls cheap: the event filter calls this on every paint while the host is
    // disabled.
    if (!m_hadCapture)
        return;
    m_hadCapture = false;
    advanceCaptureGeneration();
    for (LiquidGlassPane* pane : m_served) {
        if (pane->layer())
            pane->layer()->dropCaptured();
        pane->owner()->update();
    }
    m_served.clear();
    m_levels.clear();
    m_atlasImages.clear();
}

bool GlassHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Paint) {
        if (!isEnabled()) {
            release();
        } else if (!capturing()) {
            bool hostAbove = false;
            // An enabled host further up captures for this subtree too, matching the choice made
            // by of().
            for (QWidget* w = m_widget->parentWidget(); w && !hostAbove; w = w->parentWidget())
                if (GlassHost* h = glassHostAttachedTo(w))
                    hostAbove = h->isEnabled();
            if (!hostAbove) {
                m_paintRegion = static_cast<QPaintEvent*>(event)->region();
                capture();
            }
        }
    } else if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        // A repaint of the window is starting, so the samples may be stale. The flag lets
        // ensureCaptured() capture if something needs glass before the host's own paint event has
        // done so.
        m_pending = true;
    }
    return QObject::eventFilter(watched, event);
}

void GlassHost::ensureCaptured()
{
    if (!m_pending || capturing() || !isEnabled())
        return;
    // An empty region contains no pane, so each pane that records new glass in this pass also gets
    // an update().
    m_paintRegion = QRegion();
    capture();
}

void GlassHost::gather(std::vector<Request>& out)
{
    struct Found {
        std::vector<int> path;
        LiquidGlassPane* pane;
    };
    std::vector<Found> found;
    // Iterates over a copy, so that a pane added or removed during prepareForCapture() cannot
    // invalidate the loop. The next loop reads the list as it stands afterwards.
    const std::vector<LiquidGlassPane*> panes = m_panes;
    for (LiquidGlassPane* pane : panes)
        pane->prepareForCapture();
    for (LiquidGlassPane* pane : m_panes) {
        QWidget* owner = pane->owner();
        if (!pane->layer() || !owner || owner->isWindow() || !owner->isVisibleTo(m_widget))
            continue;
        auto path = glassPaintPath(m_widget, owner);
        if (path.empty())
            continue;
        found.push_back({std::move(path), pane});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    const LiquidGlassQuality q = quality();
    for (const Found& f : found) {
        Request r;
        r.pane = f.pane;
        r.layer = f.pane->layer();
        r.transform = QTransform::fromTranslate(f.pane->owner()->mapTo(m_widget, QPointF(0, 0)).x(),
                                                f.pane->owner()->mapTo(m_widget, QPointF(0, 0)).y());
        // The style is adjusted per pane on a copy; the layer's own style stays as set.
        r.style = adjustGlassStyle(r.layer->style, q, r.layer->steadyFrost, glassScaleOf(r.transform));
        out.push_back(std::move(r));
    }
}

void GlassHost::capture()
{
    // Decrements on any way out, including an exception; a counter left raised would block
    // captures in all hosts.
    struct CapturingGuard {
        CapturingGuard() { ++g_capturing; }
        ~CapturingGuard() { --g_capturing; }
    } guard;
    if (!m_window) {
        m_window = m_widget->window();
        // When the host is the window itself, the filter from the constructor already sees its
        // update requests.
        if (m_window != m_widget)
            m_window->installEventFilter(this);
    }
    m_pending = false;
    m_hadCapture = true;
    ++m_stats.captures;
    advanceCaptureGeneration();
    const int generation = captureGeneration();

    std::vector<Request> gathered;
    gather(gathered);
    std::vector<LiquidGlassPane*> served;
    for (const Request& r : gathered)
        served.push_back(r.pane);
    // Panes served last time but not gathered now, for instance hidden ones, must not keep an
    // outdated picture.
    for (LiquidGlassPane* pane : m_served)
        if (std::find(served.begin(), served.end(), pane) == served.end() && pane->layer())
            pane->layer()->dropCaptured();
    m_served = served;

    const QRectF bounds = QRectF(m_widget->rect());
    const double ratio = devicePixelRatio();
    std::vector<Request> requests; // primaries, each haze sample after its primary
    std::vector<int> primaries;
    for (Request& r : gathered) {
        LiquidGlassPaneLayer& l = *r.layer;
        GlassPlaceInput in{l.rect, r.transform, r.style, false, l.hold, l.holdFrost, GlassProgram::supported(),
                           bounds, ratio, l.placement};
        const GlassPlaceResult placed = placeGlassSample(in);
        if (!placed.placed) {
            // An unplaced pane is still stamped with this generation, and its cached placements
            // are cleared so that the next attempt starts fresh.
            l.stamp = generation;
            l.dropCaptured();
            l.placement.reset();
            l.hazePlacement.reset();
            continue;
        }
        // The stored placement comes back as in.cached on the next capture.
        l.placement = placed.keepRecord ? std::optional(placed.placement) : std::nullopt;
        r.device = placed.device;
        r.footprint = placed.footprint;
        r.placement = placed.placement;
        primaries.push_back(static_cast<int>(requests.size()));
        requests.push_back(r);
        if (r.style.haze > 0.0) {
            in.isHaze = true;
            in.cached = l.hazePlacement;
            const GlassPlaceResult haze = placeGlassSample(in);
            if (haze.placed) {
                l.hazePlacement = haze.keepRecord ? std::optional(haze.placement) : std::nullopt;
                Request h = r;
                h.isHaze = true;
                h.placement = haze.placement;
                // Must precede the push: the current size is the index the haze sample is about to
                // take.
                requests[primaries.back()].hazeIndex = static_cast<int>(requests.size());
                requests.push_back(h);
            }
        }
    }

    std::vector<GlassDepthInput> depthIn;
    // Only primaries take part in the depth calculation. A haze sample is reached through its
    // primary and lands in the same level's atlas.
    for (int i : primaries)
        depthIn.push_back({requests[i].device, requests[i].footprint, requests[i].layer->group});
    const std::vector<int> depths = glassDepthLevels(depthIn);
    int levels = 0;
    for (std::size_t j = 0; j < primaries.size(); ++j) {
        requests[primaries[j]].depth = depths[j];
        // With two overlapping panes of different groups the depths are 0 and 1, giving two
        // levels; with no panes it stays 0 and the caches are emptied below.
        levels = std::max(levels, depths[j] + 1);
    }
    m_stats.levels = levels;

    m_atlasImages.resize(levels);
    for (int level = 0; level < levels; ++level) {
        std::vector<Request*> members;
        for (int i : primaries) {
            if (requests[i].depth != level)
                continue;
            members.push_back(&requests[i]);
            if (requests[i].hazeIndex >= 0)
                members.push_back(&requests[requests[i].hazeIndex]);
        }
        // Has to run before the sampling blocks are built, since it assigns each request's slot
        // and veil.
        const QImage image = snapshot(level, members);
        m_atlasImages[level] = image;
        for (int i : primaries) {
            const Request& r = requests[i];
            if (r.depth != level)
                continue;
            const Request* haze = r.hazeIndex >= 0 ? &requests[r.hazeIndex] : nullptr;
            const auto primary = glassSampling(r.transform, r.layer->rect, r.placement.capture, r.placement.scale, r.slot);
            std::optional<std::array<double, 8>> hazeBlock;
            if (haze)
                hazeBlock = glassSampling(haze->transform, haze->layer->rect, haze->placement.capture,
                                          haze->placement.scale, haze->slot);
            const double k = glassScaleOf(r.transform);
            // The second argument is the size of one device pixel in pane units: 0.5 at ratio 2
            // and k = 1.
            const GlassHostBlock block = GlassHostBlock::make(primary, 1.0 / (ratio * k), r.placement.sigma, hazeBlock,
                                                              r.style.haze, r.veil);
            const bool recorded =
                r.layer->captureFrom(generation, image, block, QPainter::CompositionMode_SourceOver, r.style);
            // A pane outside what this pass repaints still has to show its new glass.
            if (recorded && !m_paintRegion.contains(r.device.toAlignedRect()))
                r.pane->owner()->update();
        }
    }
    if (static_cast<int>(m_levels.size()) > levels)
        m_levels.resize(levels);
}

// Replays, in paint order, what lies below the pane inside its capture area. The chain leads from
// the host's child down to the pane's owner; at each step the earlier siblings are drawn with
// their children, then the next ancestor's own painting. The host's own painting and the owner are
// not drawn. A veil covering the whole capture is held back as a colour, and returned if nothing
// is drawn over it.
Color GlassHost::renderBeneath(QPainter& p, const Request& r)
{
    std::vector<QWidget*> chain;
    for (QWidget* w = r.pane->owner(); w && w != m_widget; w = w->parentWidget())
        chain.push_back(w);
    std::reverse(chain.begin(), chain.end());
    const QRectF capture = r.placement.capture;
    const double s = r.placement.scale;
    std::optional<Color> pendingVeil;
    auto draw = [&](QWidget* w, QWidget::RenderFlags flags) {
        const QPointF offset = w->mapTo(m_widget, QPointF(0, 0));
        const QRect source = capture.translated(-offset).toAlignedRect().intersected(w->rect());
        if (source.isEmpty())
            return;
        // Something is about to land on top of the held veil, so it has to be painted first to
        // keep the order.
        if (pendingVeil) {
            p.fillRect(capture, pendingVeil->toQColor());
            pendingVeil.reset();
        }
        const QPointF shift = glassWholeTexelShift(QTransform::fromTranslate(offset.x(), offset.y()), s);
        p.save();
        p.translate(offset + shift);
        // The region's top left lands on the target offset, so it is placed where it lies.
        w->render(&p, source.topLeft(), QRegion(source), flags);
        p.restore();
    };
    auto covers = [&](const QWidget* w) {
        const QRectF g(w->mapTo(m_widget, QPointF(0, 0)), QSizeF(w->size()));
        return g.left() <= capture.left() && g.top() <= capture.top() && g.right() >= capture.right() &&
               g.bottom() >= capture.bottom();
    };
    QWidget* parent = m_widget;
    bool unclipped = true; // every widget entered so far covers the capture
    for (QWidget* next : chain) {
        if (parent != m_widget) {
            // Stays false once an ancestor fails to cover the capture: a veil inside it would be
            // clipped and could not stand for a uniform colour.
            unclipped = unclipped && covers(parent);
            draw(parent, {}); // its own painting, as on screen
        }
        for (QObject* o : parent->children()) {
            // Siblings from here on are painted above the pane's branch.
            if (o == next)
                break;
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c->isWindow() || c->isHidden())
                continue;
            const QRectF g(c->mapTo(m_widget, QPointF(0, 0)), QSizeF(c->size()));
            if (!glassOverlaps(g, capture))
                continue;
            auto* veil = qobject_cast<GlassVeil*>(c);
            if (veil && unclipped && covers(veil)) {
                // Stacked veils merge into one colour, the newer over the older; a fully
                // transparent one leaves no trace.
                if (veil->color().a > 0.0)
                    pendingVeil = pendingVeil ? Color::over(veil->color(), *pendingVeil) : veil->color();
                continue;
            }
            draw(c, QWidget::DrawChildren);
        }
        parent = next;
    }
    return pendingVeil.value_or(Color{});
}

// Draws one level's samples into a fresh atlas, fingerprints each band before blurring, then
// reuses the whole previous level, copies single blurred bands, or blurs anew.
QImage GlassHost::snapshot(int level, std::vector<Request*>& requests)
{
    std::vector<GlassAtlasRequest> in;
    for (const Request* r : requests)
        in.push_back({r->placement.texels, r->placement.bandSigma});
    const GlassAtlasLayout layout = layoutGlassAtlas(in);
    for (std::size_t i = 0; i < requests.size(); ++i)
        requests[i]->slot = layout.slotRects[i];
    if (layout.size.isEmpty())
        return {};
    QImage atlas(layout.size, QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::transparent);
    {
        // The painter's scope ends before the raw scan lines are read and written below.
        QPainter p(&atlas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (Request* r : requests) {
            p.save();
            // Set before the transforms, so it is in atlas texels, and keeps a replay from
            // spilling into a neighbouring slot.
            p.setClipRect(r->slot);
            p.translate(r->slot.topLeft());
            p.scale(r->placement.scale, r->placement.scale);
            // Together these map the capture's corner to the slot's corner. With a slot at x = 32,
            // scale 0.5 and a capture starting at 40, host x = 60 lands on (60 - 40) * 0.5 + 32 =
            // 42.
            p.translate(-r->placement.capture.topLeft());
            r->veil = renderBeneath(p, *r);
            p.restore();
        }
    }
    // The fingerprint of a band: its raw pixels and where they came from.
    std::vector<BandCache> bands;
    for (const GlassBand& b : layout.bands) {
        std::size_t h = qHash(b.sigma);
        // Rows are hashed from column 0 at 4 bytes per texel, which relies on bands starting at
        // the atlas's left edge; the copy below relies on it too.
        for (int y = b.rect.top(); y <= b.rect.bottom() && y < atlas.height(); ++y)
            h = qHashBits(atlas.constScanLine(y), static_cast<std::size_t>(b.rect.width()) * 4, h);
        for (int i : b.members) {
            const QRectF c = requests[i]->placement.capture;
            const Color& v = requests[i]->veil;
            // The veil colour is hashed separately because a veil held back by the replay is
            // absent from the pixels.
            h = qHashMulti(h, c.left(), c.top(), c.width(), c.height(), requests[i]->slot.top(), v.a, v.r, v.g, v.b);
        }
        bands.push_back({b.rect, b.sigma, h});
    }
    if (level < static_cast<int>(m_levels.size())) {
        const LevelCache& old = m_levels[level];
        bool same = old.image.size() == atlas.size() && old.bands.size() == bands.size();
        // Matching hashes alone are not enough: a band that moved needs a new atlas.
        for (std::size_t i = 0; same && i < bands.size(); ++i)
            same = old.bands[i].rect == bands[i].rect && old.bands[i].hash == bands[i].hash;
        if (same) {
            ++m_stats.levelsReused;
            return old.image;
        }
    }
    for (const BandCache& b : bands) {
        const BandCache* reuse = nullptr;
        if (level < static_cast<int>(m_levels.size()))
            for (const BandCache& o : m_levels[level].bands)
                if (o.hash == b.hash && o.rect.size() == b.rect.size() && o.sigma == b.sigma) {
                    reuse = &o;
                    break;
                }
        if (reuse) {
            const QImage& from = m_levels[level].image;
            // Copies the finished blur row by row over the raw pixels, since the band may sit at
            // another height in the old atlas.
            for (int y = 0; y < b.rect.height(); ++y)
                std::memcpy(atlas.scanLine(b.rect.top() + y), from.constScanLine(reuse->rect.top() + y),
                            static_cast<std::size_t>(b.rect.width()) * 4);
            ++m_stats.bandsReused;
        } else {
            glassGaussianBlur(atlas, b.rect, b.sigma);
            ++m_stats.bandsBlurred;
        }
    }
    // Replaced only after the loop, because the reuse lookups read the old bands and image.
    if (level < static_cast<int>(m_levels.size()))
        m_levels[level] = {std::move(bands), atlas};
    else
        m_levels.push_back({std::move(bands), atlas});
    return atlas;
}

} // namespace vantor_ui
