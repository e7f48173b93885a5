#include "vantor_ui/controls/bar_item_presence.h"

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/spring.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vantor_ui {

namespace {

using std::chrono::milliseconds;

const SpringDescription& presenceItemSpring()
{
    static const auto s = SpringDescription::withDurationAndBounce(milliseconds(416), 0.25);
    return s;
}

const SpringDescription& presenceTitleSpring()
{
    static const auto s = SpringDescription::withDurationAndBounce(milliseconds(330), 0.0);
    return s;
}

// A pulse spring released at rest at 0 towards 1; before its start it stands at 0.
double pulseSpringAt(const SpringDescription& spring, double seconds)
{
    if (seconds <= 0)
        return 0.0;
    return SpringSimulation(spring, 0.0, 1.0, 0.0).x(seconds);
}

} // namespace

PulseFactors pulseAt(double t)
{
    static const auto up = SpringDescription::withDurationAndBounce(milliseconds(292), 0.5);
    static const auto across = SpringDescription::withDurationAndBounce(milliseconds(416), 0.5);
    static const auto down = SpringDescription::withDurationAndBounce(milliseconds(416), 0.416);
    const double s = 0.9 * t;
    const double u = pulseSpringAt(up, s);
    const double a = pulseSpringAt(across, s - 0.142);
    const double d = pulseSpringAt(down, s - 0.113);
    return PulseFactors{1.0 + 0.2 * (u - a), 1.0 + 0.2 * (u - d)};
}

QTransform presenceTransform(QSizeF box, double presence, double pulse, bool scales)
{
    const double k = scales ? 1.2 - 0.2 * presence : 1.0;
    const PulseFactors f = pulseAt(pulse);
    const QPointF c(box.width() / 2.0, box.height() / 2.0);
    QTransform t;
    t.translate(c.x(), c.y());
    t.scale(f.horizontal * k, k * f.vertical);
    t.translate(-c.x(), -c.y());
    return t;
}

std::optional<BarItemPlacement> barItemPlacementOf(const QRectF& r, double laidOutWidth)
{
    const bool finite = std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
                        std::isfinite(r.bottom());
    if (!finite || !(r.left() < r.right()) || !(r.top() < r.bottom()) || !(laidOutWidth > 0))
        return std::nullopt;
    return BarItemPlacement{r, r.width() / laidOutWidth};
}

BarItemMotion barItemMotionOf(PresenceKind kind, const std::optional<BarItems>& record, double coveringProgress)
{
    if (!record)
        return {};
    const bool covered = record->lifted;
    switch (kind) {
    case PresenceKind::item:
        return {covered, record->moving, record->shown, record->tracking};
    case PresenceKind::title:
    case PresenceKind::foot:
        if (!covered)
            return {};
        return {true, false, record->shown, record->tracking};
    case PresenceKind::held: {
        if (!covered)
            return {};
        std::optional<double> uncover = record->tracking;
        if (!uncover && !record->shown)
            uncover = 1.0 - coveringProgress;
        return {true, false, record->shown, uncover};
    }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

// The item's picture in the navigator's overlay, at the item's resting place measured anew on
// every paint, so it stays put while its page moves under it.
class LiftedBarItem final : public QWidget {
public:
    LiftedBarItem(BarItemPresence* item, QWidget* overlay) : QWidget(overlay), m_item(item)
    {
        setObjectName(QStringLiteral("LiftedBarItem"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(overlay->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_item)
            return;
        if (const std::optional<QRectF> r = m_item->restIn(parentWidget()))
            m_last = r;
        if (!m_last)
            return;
        setGeometry(parentWidget()->rect());
        QPainter p(this);
        m_item->paintItem(p, *m_last);
    }

private:
    QPointer<BarItemPresence> m_item;
    std::optional<QRectF> m_last;
};

BarItemPresence::BarItemPresence(PresenceKind kind, QWidget* child, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_child(child), m_presence(1.0)
{
    setObjectName(QStringLiteral("BarItemPresence"));
    if (m_child) {
        m_child->setParent(this);
        setSizePolicy(m_child->sizePolicy());
        setFocusProxy(m_child);
    }
    m_presence.setOnUpdate([this] {
        update();
        if (m_copy)
            m_copy->update();
        updateLift();
    });
}

BarItemPresence::~BarItemPresence()
{
    for (const auto& c : m_connections)
        disconnect(c);
    delete m_copy;
}

bool BarItemPresence::filledOf(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* p = qobject_cast<const BarItemPresence*>(w))
            return p->filled();
    }
    return true;
}

BarItemMotion BarItemPresence::motion() const
{
    std::optional<BarItems> record;
    double cover = 0.0;
    if (m_route) {
        record = m_route->barItems();
        cover = m_route->secondaryAnimation()->value();
    }
    return barItemMotionOf(m_kind, record, cover);
}

bool BarItemPresence::event(QEvent* e)
{
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        attachRoute();
    return QWidget::event(e);
}

void BarItemPresence::attachRoute()
{
    auto* route = qobject_cast<CardRoute*>(Route::of(this));
    if (route == m_route && m_target)
        return;
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_route = route;
    if (m_route) {
        m_connections.push_back(connect(m_route, &CardRoute::barItemsChanged, this, &BarItemPresence::handleMotion));
        // The picture in the overlay is placed anew on every frame of the route's motion.
        auto replace = [this] {
            if (m_copy)
                m_copy->update();
        };
        m_connections.push_back(connect(m_route->animation(), &Animation::valueChanged, this, replace));
        m_connections.push_back(connect(m_route->secondaryAnimation(), &Animation::valueChanged, this, replace));
        if (m_kind == PresenceKind::held)
            m_connections.push_back(
                connect(m_route->secondaryAnimation(), &Animation::valueChanged, this, &BarItemPresence::handleMotion));
    }
    if (!m_target) {
        const BarItemMotion m = motion();
        m_target = m.shown && !m.covered ? 1.0 : 0.0;
        m_presence.jumpTo(*m_target);
    }
    handleMotion();
}

void BarItemPresence::handleMotion()
{
    const BarItemMotion m = motion();
    const bool filled = !m.covered || m.shown || m.uncover.has_value();
    if (filled != m_filled) {
        m_filled = filled;
        emit filledChanged(filled);
    }
    if (m.uncover) {
        m_followsDrag = true;
        m_presence.jumpTo(*m.uncover);
    } else {
        const double x = m.shown ? 1.0 : 0.0;
        if (m_followsDrag || m_target != x) {
            m_followsDrag = false;
            m_target = x;
            settle(x);
        }
    }
    updateLift();
}

void BarItemPresence::settle(double x)
{
    if (m_kind == PresenceKind::held) {
        m_presence.jumpTo(x);
        return;
    }
    if (!m_presence.isAnimating() && m_presence.value() == x)
        return;
    m_presence.springTo(x, m_kind == PresenceKind::item ? presenceItemSpring() : presenceTitleSpring());
}

void BarItemPresence::updateLift()
{
    const BarItemMotion m = motion();
    const bool lifts = m.covered || m.moving || m_presence.isAnimating() || m_followsDrag;
    if (lifts == lifted()) {
        refreshPicture();
        return;
    }
    if (lifts)
        lift();
    else
        drop();
}

std::optional<QRectF> BarItemPresence::restIn(QWidget* overlay) const
{
    if (!m_route || !overlay || !m_route->host())
        return std::nullopt;
    QWidget* page = m_route->page();
    Navigator* nav = m_route->navigator();
    if (!page || !nav || !page->isAncestorOf(this) || overlay->parentWidget() != nav)
        return std::nullopt;
    // Measured at rest: inside the page, then the page's host in the navigator, however the
    // page is drawn while it moves.
    const QPointF at = QPointF(mapTo(page, QPoint(0, 0))) + QPointF(m_route->host()->mapTo(nav, QPoint(0, 0))) -
                       QPointF(overlay->pos());
    const auto placement = barItemPlacementOf(QRectF(at, QSizeF(size())), width());
    if (!placement)
        return std::nullopt;
    return placement->rect;
}

void BarItemPresence::lift()
{
    if (!m_route || !m_route->navigator())
        return;
    QWidget* overlay = m_route->navigator()->overlay();
    const std::optional<QRectF> rest = restIn(overlay);
    if (!rest)
        return;
    if (m_child && m_child->isVisible())
        m_picture = m_child->grab();
    m_rest = rest;
    delete m_copy;
    m_copy = new LiftedBarItem(this, overlay);
    m_copy->show();
    m_copy->raise();
    if (m_child)
        m_child->hide();
    update();
    // The page's moving picture must no longer hold the item.
    m_route->retakeSnapshot();
}

void BarItemPresence::drop()
{
    m_rest.reset();
    delete m_copy;
    m_copy = nullptr;
    refreshPicture();
    update();
}

void BarItemPresence::refreshPicture()
{
    if (!m_child)
        return;
    // Live at rest and fully present; a picture (scaled, faded) otherwise.
    const bool live = !lifted() && m_presence.value() == 1.0 && !m_presence.isAnimating();
    if (live) {
        m_child->show();
        return;
    }
    if (m_child->isVisible()) {
        m_picture = m_child->grab();
        m_child->hide();
    }
}

void BarItemPresence::paintItem(QPainter& p, const QRectF& box)
{
    const double opacity = std::clamp(m_presence.value(), 0.0, 1.0);
    const int alpha = static_cast<int>(std::lround(255.0 * opacity));
    if (alpha <= 0 || m_picture.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(alpha / 255.0);
    p.translate(box.topLeft());
    p.setTransform(presenceTransform(box.size(), m_presence.value(), 0.0, m_kind == PresenceKind::item), true);
    p.drawPixmap(QRectF(QPointF(0, 0), box.size()), m_picture, QRectF(QPointF(0, 0), m_picture.deviceIndependentSize()));
}

void BarItemPresence::paintEvent(QPaintEvent*)
{
    if (lifted() || (m_child && m_child->isVisible()))
        return; // an empty slot, or the live child
    QPainter p(this);
    paintItem(p, QRectF(rect()));
}

void BarItemPresence::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

QSize BarItemPresence::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

QSize BarItemPresence::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

} // namespace vantor_ui
