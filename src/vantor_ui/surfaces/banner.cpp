/*
 * Shows short messages as banners that drop in at the top of a host widget, can be dragged or
 * tapped, and animate away. The host's sync() turns queue changes into views and relayout() places
 * them; a view only animates its drop, drag and fade values, and its motion signal makes the host
 * place it again. User actions go the other way: the view calls its reports, these change the
 * queue, and sync() brings the outcome back through update(). A leaving view is kept until its
 * exit reports the removal.
 */
#include "vantor_ui/surfaces/banner.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

using namespace std::chrono_literals;

namespace {
constexpr double kElevation = 3.0;
constexpr double kStackGap = 8.0;
constexpr double kDragSlop = 2.0;
const SpringDescription kSettle{1.0, 256.0, 27.2};
const char* const kHostProperty = "vantor_ui.bannerHost";

double nowSeconds()
{
    return kolven::runtime::Scheduler::instance().now().count() / 1000.0;
}
} // namespace

double BannerView::margin()
{
    return ShadowCache::marginFor(kElevation);
}

// Resistance to a downward pull: it starts at 0.55 of the offset and levels off towards 40. An
// offset of 40 gives 40 * (1 - 1 / 1.55), about 14.2.
double BannerView::rubberBand(double offset)
{
    return 40.0 * (1.0 - 1.0 / (1.0 + 0.55 * offset / 40.0));
}

BannerView::BannerView(const BannerMessage& message, bool visible, bool stacked, Reports reports, QWidget* parent)
    : KitWidget(parent), m_message(message), m_visible(visible), m_stacked(stacked), m_reports(std::move(reports))
{
    m_drop = AnimationController::unbounded(0.0);
    m_drag = AnimationController::unbounded(0.0);
    m_fade = std::make_unique<AnimationController>(Duration(170ms), nullptr, 0.0, 1.0, 1.0);
    for (AnimationController* c : {m_drop.get(), m_drag.get(), m_fade.get()})
        connect(c, &Animation::valueChanged, this, &BannerView::motion);
    connect(m_fade.get(), &Animation::valueChanged, this, [this] {
        if (m_opacity)
            m_opacity->setOpacity(std::clamp(m_fade->value(), 0.0, 1.0));
    });

    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 12, 18, 12);
    m_text = new TextLabel(message.text);
    m_text->setMaxLines(3);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(m_text);
    content->setMinimumHeight(int(kMinHeight));
    m_surface = new Surface({}, content, this);
    applyLevel();
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_visible);

    if (m_visible) {
        settle(*m_drop, 0.0, 1.0);
    } else {
        // Created already leaving: gone after the first frame, without animating.
        FrameClock::instance().addPostFrameCallback(m_scope.bind([this] {
            if (!m_visible && !m_removed) {
                // Shared with exit(), so the removal is reported once, whichever path gets there
                // first.
                m_removed = true;
                if (auto removed = m_reports.onRemoved)
                    removed();
            }
        }));
    }
}

// Colours are resolved here from the current theme, so this has to run again when the level or the
// scope changes. A level without a fill of its own takes the surface colour, block on dark and
// card on light.
void BannerView::applyLevel()
{
    const ColorScheme s = Theme::of(this)->colorScheme();
    const SurfaceLevel level = s.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
    Surface::Args a;
    a.color = bannerFillOf(m_message.level, s).value_or(colorOf(level, s));
    a.shape = ShapeBorder{AppShape::all(24), BorderSide::none()};
    a.clipBehavior = ClipBehavior::none;
    a.elevation = kElevation;
    a.shadowColor = s.shadow.withAlpha(0.6);
    a.absorbsHits = true;
    m_surface->setArgs(a);
    SurfaceScope::install(m_surface, level);
    m_text->setStyle(textStyleOf(AppTextStyle::subheadline, this, true).withColor(bannerContentOf(m_message.level, s)));
}

// The host calls this for a view that already exists. Going from visible to not visible starts the
// exit once; there is no way back, as a later visible value of true is ignored.
void BannerView::update(const BannerMessage& message, bool visible, bool stacked, double top, Reports reports)
{
    m_reports = std::move(reports);
    m_stacked = stacked;
    m_top = top;
    if (message.text != m_message.text || message.level != m_message.level) {
        m_message = message;
        m_text->setText(message.text);
        applyLevel();
    } else {
        m_message = message;
    }
    if (m_visible && !visible) {
        m_visible = false;
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        exit();
    }
}

// The 36 and 24 are the content layout's margins: at width 360 the text wraps at 324, and a text
// 40 high gives 64 unless kMinHeight is larger. The stored height later sets the dismissal
// distance in dragEnd().
double BannerView::heightFor(double width)
{
    const double inner = std::max(0.0, width - 36.0);
    const double text = m_text->heightForWidth(int(inner));
    m_height = std::max(kMinHeight, text + 24.0);
    return m_height;
}

void BannerView::scopeChanged(const QByteArray& key)
{
    applyLevel();
    KitWidget::scopeChanged(key);
}

void BannerView::resizeEvent(QResizeEvent*)
{
    m_surface->setGeometry(rect());
}

void BannerView::settle(AnimationController& c, double from, double to, double velocity)
{
    c.setValue(from);
    auto run = c.animateWith(std::make_shared<SpringSimulation>(kSettle, from, to, velocity));
    AnimationController* controller = &c;
    // The target is written only after a completed run, so the rest position is exact, while a run
    // cut short by a drag or an exit does not make the banner jump.
    run.whenDone(this, m_scope.bind([controller, to](bool completed) {
        if (completed)
            controller->setValue(to);
    }));
}

void BannerView::exit()
{
    m_drag->stop();
    if (m_stacked) {
        if (!m_opacity) {
            m_opacity = new QGraphicsOpacityEffect(this);
            m_opacity->setOpacity(m_fade->value());
            setGraphicsEffect(m_opacity);
        }
        m_fade->animateTo(0.0, 170ms, Curves::easeIn());
    }
    auto run = m_drop->animateTo(0.0, 170ms, Curves::easeIn());
    // The completion flag is ignored on purpose: even a run that is cut short must report the
    // removal, or the entry would stay in the queue.
    run.whenDone(this, m_scope.bind([this](bool) {
        if (!m_removed) {
            m_removed = true;
            if (auto removed = m_reports.onRemoved)
                removed();
        }
    }));
}

void BannerView::dragStart()
{
    if (!m_visible)
        return;
    m_dragging = true;
    // Taken from the current value, so catching a banner that is still settling does not make it
    // jump back to 0.
    m_dragOffset = m_drag->value();
    m_drag->stop();
    if (auto dragging = m_reports.onDragging)
        dragging(true);
}

void BannerView::dragUpdate(double delta)
{
    if (!m_dragging)
        return;
    // The raw travel is summed and the rubber band applied to the sum, so the resistance follows
    // the whole pull. A delta that is not finite counts as 0.
    m_dragOffset += std::isfinite(delta) ? delta : 0.0;
    m_drag->setValue(m_dragOffset <= 0 ? m_dragOffset : rubberBand(m_dragOffset));
}

void BannerView::dragEnd(double velocity)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    if (!std::isfinite(velocity))
        velocity = 0;
    // Upwards is negative. The banner springs back unless it is flung up at 700 a second or
    // faster, or has been dragged up by at least half of top plus height: 40 with top 16 and
    // height 64.
    if (velocity > -700 && m_drag->value() > -(m_top + m_height) / 2) {
        if (auto dragging = m_reports.onDragging)
            dragging(false);
        settle(*m_drag, m_drag->value(), 0.0, velocity);
    } else if (auto dismiss = m_reports.onDismiss) {
        dismiss();
    }
}

void BannerView::mousePressEvent(QMouseEvent* e)
{
    if (!m_visible || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_pressAt = e->globalPosition();
    m_lastY = e->globalPosition().y();
    m_moved = false;
    m_samples = {{nowSeconds(), m_lastY}};
}

void BannerView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressAt)
        return;
    const double y = e->globalPosition().y();
    if (!m_moved && std::abs(y - m_pressAt->y()) > kDragSlop) {
        m_moved = true;
        dragStart();
    }
    if (m_moved) {
        dragUpdate(y - m_lastY);
        m_samples.emplace_back(nowSeconds(), y);
        if (m_samples.size() > 20)
            m_samples.erase(m_samples.begin());
    }
    m_lastY = y;
}

void BannerView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressAt)
        return;
    m_pressAt.reset();
    if (m_moved) {
        // Velocity over the last 100 ms of movement.
        double v = 0;
        const auto& last = m_samples.back();
        // Samples run from oldest to newest, so the first match spans the longest stretch within
        // the limit. With (0.00, 100), (0.05, 90) and (0.12, 60) the first is too old and the
        // second gives -30 / 0.07, about -429. Without a match v stays 0.
        for (const auto& s : m_samples) {
            if (last.first - s.first <= 0.1 && last.first > s.first) {
                v = (last.second - s.second) / (last.first - s.first);
                break;
            }
        }
        dragEnd(v);
        return;
    }
    // A copy: the host hands new reports to the banner while this one runs.
    if (auto tap = m_reports.onTap; tap && rect().contains(e->position().toPoint()))
        tap();
}

// Host

BannerHost::BannerHost(QWidget* host, bool stacked, double topOffset)
    : QObject(host), m_host(host), m_queue(stacked), m_topOffset(topOffset)
{
    host->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    host->installEventFilter(this);
    connect(&m_queue, &BannerQueue::entriesChanged, this, &BannerHost::sync);
}

// One host per widget, found again through the dynamic property: a second call only changes the
// settings. The widget owns the host as its QObject parent.
BannerHost* BannerHost::install(QWidget* host, bool stacked, double topOffset)
{
    if (!host)
        return nullptr;
    if (auto* existing = qobject_cast<BannerHost*>(host->property(kHostProperty).value<QObject*>())) {
        existing->setSettings(stacked, topOffset);
        return existing;
    }
    return new BannerHost(host, stacked, topOffset);
}

BannerHost* BannerHost::maybeOf(const QWidget* context)
{
    // The nearest host wins, starting at the context itself. A layer that only carries the
    // settings gets its host on the first lookup, and later lookups find it through the property.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* h = qobject_cast<BannerHost*>(w->property(kHostProperty).value<QObject*>()))
            return h;
        // The root element's banner layer carries its settings as properties.
        if (w->objectName() == QLatin1String("BannerHost") && w->property("stacked").isValid())
            return install(const_cast<QWidget*>(w), w->property("stacked").toBool(),
                           w->property("topOffset").toDouble());
    }
    return nullptr;
}

void BannerHost::setSettings(bool stacked, double topOffset)
{
    m_queue.setStacked(stacked);
    m_topOffset = topOffset;
    relayout();
}

void BannerHost::show(const QString& text, BannerLevel level, std::function<void()> onTap)
{
    m_queue.show(text, level, std::move(onTap));
}

BannerView* BannerHost::viewOf(int id) const
{
    auto it = m_views.find(id);
    return it == m_views.end() ? nullptr : it->second.data();
}

BannerView::Reports BannerHost::reportsFor(const BannerMessage& m)
{
    const int id = m.id;
    BannerView::Reports r;
    r.onRemoved = [this, id] { m_queue.remove(id); };
    r.onDismiss = [this, id] { m_queue.dismiss(id); };
    if (m.onTap) {
        auto action = m.onTap;
        r.onTap = [this, id, action] {
            // Dismissing can lead sync() to replace the reports, so the action is copied to the
            // stack first and no capture is read after dismiss().
            const auto run = action;
            m_queue.dismiss(id);
            run();
        };
    }
    r.onDragging = [this, id](bool dragging) { m_queue.setDragging(id, dragging); };
    return r;
}

void BannerHost::sync()
{
    if (!m_host)
        return;
    const auto entries = m_queue.entries();
    const double top = bannerPlacement(m_host->width(), MediaQuery::of(m_host, false).padding.top(), m_topOffset).top;
    std::set<int> live;
    for (const BannerEntry& e : *entries) {
        const int id = e.message.id;
        live.insert(id);
        auto it = m_views.find(id);
        if (it == m_views.end() || !it->second) {
            auto* view = new BannerView(e.message, e.visible, m_queue.stacked(), reportsFor(e.message), m_host);
            connect(view, &BannerView::motion, this, &BannerHost::relayout);
            m_views[id] = view;
            view->show();
            view->raise();
        } else {
            it->second->update(e.message, e.visible, m_queue.stacked(), top, reportsFor(e.message));
        }
    }
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (!live.count(it->first)) {
            if (it->second) {
                // Hidden at once but deleted later, because the removal can come from a callback
                // of the very view that is being dropped.
                it->second->hide();
                it->second->deleteLater();
            }
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    relayout();
}

void BannerHost::relayout()
{
    if (!m_host)
        return;
    const BannerPlacement p =
        bannerPlacement(m_host->width(), MediaQuery::of(m_host, false).padding.top(), m_topOffset);
    const double m = BannerView::margin();
    double cursor = p.top;
    for (const BannerEntry& e : *m_queue.entries()) {
        BannerView* v = viewOf(e.message.id);
        if (!v)
            continue;
        const double h = v->heightFor(p.width);
        double y;
        if (m_queue.stacked()) {
            // A banner takes up its height plus the gap, scaled by drop. With h 44 and drop 0.5
            // the slot is 26: an entering banner stands 26 above the cursor, while a leaving one
            // stays at the cursor and those after it close up.
            const double slot = (h + kStackGap) * std::max(v->drop(), 0.0);
            y = (e.visible ? cursor + slot - (h + kStackGap) : cursor) + v->drag();
            cursor += slot;
        } else {
            // At drop 0 the banner sits just above the host's top edge, at drop 1 it stands at
            // p.top. Halfway, with top 16 and h 44, y is 8 - 22 = -14.
            y = p.top * v->drop() + v->drag() + (v->drop() - 1.0) * h;
        }
        v->setGeometry(QRectF(p.left - m, y - m, p.width + 2 * m, h + 2 * m).toRect());
    }
}

bool BannerHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Resize:
            relayout();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // Banners stay above whatever the host shows.
            for (auto& [id, v] : m_views)
                if (v)
                    v->raise();
            break;
        case QEvent::DynamicPropertyChange: {
            const auto* pe = static_cast<QDynamicPropertyChangeEvent*>(event);
            // A change of either property reads both again, as setSettings() takes them together
            // and lays the banners out anew.
            if (pe->propertyName() == "stacked" || pe->propertyName() == "topOffset")
                setSettings(m_host->property("stacked").toBool(), m_host->property("topOffset").toDouble());
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vantor_ui
