/*
 * Animates bar items (buttons, titles, feet, held items) while card routes move over each other.
 * Each presence reads its route's bar record, turns it into a motion, and drives a presence value
 * from 0 to 1 by spring, jump or drag. While anything moves, a picture of the item is drawn in the
 * navigator's overlay and the live child is hidden; at rest the child comes back. After a frame,
 * an arriving item that stands in the same place as a leaving one takes over from it, and their
 * glyphs swap with a pulse. All live presences share one registry, which this pairing searches.
 */
#include "vantor_ui/controls/bar_item_presence.h"

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/glass/glass_blur.h"
#include "vantor_ui/glyphs/glyph_painter.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/runtime/spring.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vantor_ui {

namespace {

using std::chrono::milliseconds;

// The bounce lets the value run past 1 before it settles, so code that uses a presence as an
// opacity must clamp it.
const SpringDescription kPresenceItemSpring = SpringDescription::withDurationAndBounce(milliseconds(416), 0.25);
const SpringDescription kPresenceTitleSpring = SpringDescription::withDurationAndBounce(milliseconds(330), 0.0);

// A pulse spring released at rest at 0 towards 1; before its start it stands at 0.
double pulseSpringAt(const SpringDescription& spring, double seconds)
{
    if (seconds <= 0)
        return 0.0;
    return SpringSimulation(spring, 0.0, 1.0, 0.0).x(seconds);
}

} // namespace

// Scale factors of the pulse at progress t, where 1 stands for 0.9 seconds. Both axes grow with
// the first spring, then shrink back as the delayed springs catch up: at t = 0.1 (0.09 s) the
// later two are still 0 and the factors are equal. Once the springs settle, the differences vanish
// and both factors return to 1.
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
    // An absent item is drawn at 1.2 times its size and shrinks to 1 as it arrives; at presence
    // 0.5 the factor is 1.1.
    const double k = scales ? 1.2 - 0.2 * presence : 1.0;
    const PulseFactors f = pulseAt(pulse);
    const QPointF c(box.width() / 2.0, box.height() / 2.0);
    QTransform t;
    // Moving the centre to the origin and back keeps it fixed while the item scales.
    t.translate(c.x(), c.y());
    t.scale(f.horizontal * k, k * f.vertical);
    t.translate(-c.x(), -c.y());
    return t;
}

std::optional<BarItemPlacement> barItemPlacementOf(const QRectF& r, double laidOutWidth)
{
    const bool finite = std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
                        std::isfinite(r.bottom());
    // The negated comparisons also reject a laidOutWidth that is NaN, and the width check keeps
    // the division below from dividing by zero.
    if (!finite || !(r.left() < r.right()) || !(r.top() < r.bottom()) || !(laidOutWidth > 0))
        return std::nullopt;
    return BarItemPlacement{r, r.width() / laidOutWidth};
}

// Translates the route's record into what one kind of item does. Items pass the record on even
// when not covered, while the other kinds stay in the default motion until the record is lifted.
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
        // A held item that is being hidden has no spring of its own, so it follows the covering
        // page: at a covering progress of 0.3 it is still 0.7 present. A drag's own progress goes
        // first.
        if (!uncover && !record->shown)
            uncover = 1.0 - coveringProgress;
        return {true, false, record->shown, uncover};
    }
    }
    return {};
}

GlyphSwapLook glyphSwapLookAt(double t)
{
    // Opacity is clamped but scale is not, so a spring overshoot shows in the size: t = 1.1 gives
    // opacity 1 and scale 1.08.
    return {std::clamp(t, 0.0, 1.0), 0.8 * t + 0.2};
}

// ---------------------------------------------------------------------------------------------

namespace {

BarItemPresence* presenceAround(const QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* presence = qobject_cast<BarItemPresence*>(p))
            return presence;
    }
    return nullptr;
}

// Leaves the painter's transform changed, so callers save and restore it or use a throwaway
// painter. The mirroring comes after the move to the centre, which makes the glyph flip in place.
void paintBarGlyphAt(QPainter& p, QPointF centre, const BarGlyphShape& shape, double scale)
{
    p.translate(centre);
    if (shape.mirrored)
        p.scale(-1, 1);
    p.scale(scale, scale);
    p.translate(-shape.look.size / 2, -shape.look.size / 2);
    GlyphPainter(*shape.glyph, shape.look.fill, shape.look.color).paint(p, QSizeF(shape.look.size, shape.look.size));
}

// One glyph of a swap, blurred by 10 * (1 - v) in the ultra glass look while it is not whole.
void paintBarGlyph(QPainter& p, const QRectF& box, const BarGlyphShape& shape, const GlyphSwapLook& look,
                   std::optional<double> blurFor)
{
    if (!shape.glyph || look.opacity <= 0.0)
        return;
    // At 1 or above, or without a blur value, sigma is 0 and the glyph is painted directly with no
    // offscreen image.
    const double sigma = blurFor ? 10.0 * std::clamp(1.0 - *blurFor, 0.0, 1.0) : 0.0;
    p.save();
    p.setOpacity(p.opacity() * look.opacity);
    if (sigma <= 0.0) {
        paintBarGlyphAt(p, box.center(), shape, look.scale);
        p.restore();
        return;
    }
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Half the side of the offscreen square, with three sigmas of room so that the blur does not
    // end in a visible edge. A 24 unit glyph at sigma 5 and scale 0.6 gives 15 + 24 = 39.
    const double reach = 3.0 * sigma + shape.look.size * std::max(1.0, std::abs(look.scale));
    const QSize px(int(std::ceil(reach * 2 * dpr)), int(std::ceil(reach * 2 * dpr)));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the blur touches the image's pixels.
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        paintBarGlyphAt(ip, QPointF(reach, reach), shape, look.scale);
    }
    // The image is in device pixels, so sigma is scaled by the pixel ratio to look the same on
    // each screen.
    glassGaussianBlur(image, image.rect(), sigma * dpr);
    p.drawImage(QPointF(box.center().x() - reach, box.center().y() - reach), image);
    p.restore();
}

bool ultraGlassAt(QWidget* w)
{
    return LiquidGlassScope::of(w) && LiquidGlassScope::qualityOf(w) == LiquidGlassQuality::ultra;
}

} // namespace

BarItemGlyph::BarItemGlyph(GlyphIcon* child, QWidget* parent) : QWidget(parent), m_icon(child)
{
    setObjectName(QStringLiteral("BarItemGlyph"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_icon) {
        m_icon->setParent(this);
        setSizePolicy(m_icon->sizePolicy());
    }
}

BarGlyphShape BarItemGlyph::shape() const
{
    if (!m_icon)
        return {};
    return {&m_icon->glyph(), m_icon->look(), m_icon->glyph().mirror() && m_icon->layoutDirection() == Qt::RightToLeft};
}

// Finds the one outermost glyph under item. Glyphs nested inside another glyph are skipped, and
// two separate ones give null, since a swap would not know which to exchange.
BarItemGlyph* BarItemGlyph::soleIn(QWidget* item)
{
    if (!item)
        return nullptr;
    BarItemGlyph* found = nullptr;
    for (BarItemGlyph* g : item->findChildren<BarItemGlyph*>()) {
        bool nested = false;
        for (QWidget* p = g->parentWidget(); p && p != item && !nested; p = p->parentWidget())
            nested = qobject_cast<BarItemGlyph*>(p) != nullptr;
        if (nested)
            continue;
        if (found)
            return nullptr;
        found = g;
    }
    return found;
}

bool BarItemGlyph::drawsItself()
{
    // While swapping, or blurred while absent in the ultra glass look, the glyphs are drawn
    // here; the live icon comes back once whole.
    const BarItemPresence* presence = presenceAround(this);
    if (!presence || !m_icon)
        return false;
    return presence->m_swappedOut || (ultraGlassAt(this) && presence->m_presence.value() < 1.0);
}

// Keeps the live icon and the painted glyph from showing at once; call it whenever an input of
// drawsItself may have changed.
void BarItemGlyph::syncSwap()
{
    if (m_icon)
        m_icon->setVisible(!drawsItself());
    update();
}

void BarItemGlyph::paintEvent(QPaintEvent*)
{
    if (!drawsItself())
        return;
    const BarItemPresence* presence = presenceAround(this);
    vantor_ui::SmoothPainter p(this);
    const QRectF box = m_icon->geometry();
    const bool ultra = ultraGlassAt(this);
    if (!presence->m_swappedOut) {
        paintBarGlyph(p, box, shape(), {}, presence->m_presence.value());
        return;
    }
    const double v = presence->m_swap.value();
    // The old glyph runs backwards while the new one runs forwards: at v = 0.25 the old has
    // opacity 0.75 and scale 0.8, the new 0.25 and 0.4.
    const auto blur = [ultra](double t) { return ultra ? std::optional<double>(t) : std::nullopt; };
    paintBarGlyph(p, box, *presence->m_swappedOut, glyphSwapLookAt(1.0 - v), blur(1.0 - v));
    paintBarGlyph(p, box, shape(), glyphSwapLookAt(v), blur(v));
}

void BarItemGlyph::resizeEvent(QResizeEvent*)
{
    if (m_icon)
        m_icon->setGeometry(rect());
}

QSize BarItemGlyph::sizeHint() const
{
    return m_icon ? m_icon->sizeHint() : QSize();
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
        // When the resting place cannot be measured any more, for instance because the item has
        // left its route, the last known one is used.
        if (const std::optional<QRectF> r = m_item->restIn(parentWidget()))
            m_last = r;
        if (!m_last)
            return;
        // Follows a resized overlay, as no layout does it for this widget.
        setGeometry(parentWidget()->rect());
        QPainter p(this);
        m_item->paintItem(p, *m_last);
    }

private:
    QPointer<BarItemPresence> m_item;
    std::optional<QRectF> m_last;
};

BarItemPresence::BarItemPresence(PresenceKind kind, QWidget* child, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_child(child), m_presence(1.0), m_swap(1.0)
{
    setObjectName(QStringLiteral("BarItemPresence"));
    if (m_child) {
        m_child->setParent(this);
        setSizePolicy(m_child->sizePolicy());
        // Focus given to the wrapper goes to the child, which is the control the user works with.
        setFocusProxy(m_child);
    }
    m_presence.setOnUpdate([this] { motionTicked(); });
    // The update that reports the end of the spring also clears the old glyph.
    m_swap.setOnUpdate([this] {
        if (!m_swap.isAnimating() && m_swappedOut)
            endSwap();
        motionTicked();
    });
    live().push_back(this);
}

BarItemPresence::~BarItemPresence()
{
    // Leaves the registry first, so that pairing cannot reach a half-destroyed item. The copy is a
    // child of the overlay and would outlive this widget if it were not deleted here.
    auto& all = live();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    for (const auto& c : m_connections)
        disconnect(c);
    delete m_copy;
}

std::vector<BarItemPresence*>& BarItemPresence::live()
{
    static std::vector<BarItemPresence*> all;
    return all;
}

// Runs on each step of the presence, swap and pulse. The glyph is synchronised before updateLift,
// because that may grab the child as a picture and must capture the right glyph.
void BarItemPresence::motionTicked()
{
    const bool ultra = ultraGlassAt(this);
    if (m_swappedOut || ultra) {
        if (BarItemGlyph* g = BarItemGlyph::soleIn(m_child))
            g->syncSwap();
    }
    update();
    if (m_copy)
        m_copy->update();
    updateLift();
}

bool BarItemPresence::arriving() const
{
    // Pairing wants an item that has hardly begun to move; the limits of 0.1 here and 0.9 in
    // leaving keep one in mid-flight from being swapped abruptly.
    return m_kind == PresenceKind::item && m_target == 1.0 && m_presence.value() <= 0.1 && !m_swappedOut;
}

bool BarItemPresence::leaving() const
{
    return m_kind == PresenceKind::item && m_target == 0.0 && m_presence.value() >= 0.9;
}

// True when l is leaving another route of the same navigator and both opposite corners lie within
// half a unit of this item's, so a different size also rules out a match.
bool BarItemPresence::sharesSlotWith(const BarItemPresence& l) const
{
    if (!l.leaving() || !m_route || !l.m_route || m_route == l.m_route)
        return false;
    Navigator* nav = m_route->navigator();
    if (!nav || nav != l.m_route->navigator())
        return false;
    const std::optional<QRectF> a = restIn(nav->overlay());
    const std::optional<QRectF> b = l.restIn(nav->overlay());
    if (!a || !b)
        return false;
    const auto apart = [](QPointF p, QPointF q) { return std::hypot(p.x() - q.x(), p.y() - q.y()); };
    return apart(a->topLeft(), b->topLeft()) < 0.5 && apart(a->bottomRight(), b->bottomRight()) < 0.5;
}

void BarItemPresence::schedulePairing()
{
    static bool scheduled = false;
    if (scheduled)
        return;
    scheduled = true;
    // Waiting for the end of the frame lets both the arriving and the leaving item receive their
    // new targets first. The flag folds many requests into one pass and is cleared before pair, so
    // that a new request made during it is not lost.
    FrameClock::instance().addPostFrameCallback([] {
        scheduled = false;
        pair();
    });
}

void BarItemPresence::pair()
{
    // Copies: a take-over may rebuild pictures, never the live set, but stay safe anyway.
    std::vector<QPointer<BarItemPresence>> all;
    for (BarItemPresence* p : live())
        all.emplace_back(p);
    std::vector<QPointer<BarItemPresence>> arrivals;
    for (const auto& p : all) {
        if (p && p->arriving())
            arrivals.push_back(p);
    }
    for (const auto& a : arrivals) {
        if (!a)
            continue;
        for (const auto& l : all) {
            if (l && l != a && a->sharesSlotWith(*l)) {
                // A completed take-over sets the leaving item's presence to 0, so a later arrival
                // in this loop cannot claim it as well.
                a->takeOver(*l);
                break;
            }
        }
    }
}

// Makes this item appear at once in place of l and turns the change into a glyph swap. Without
// exactly one outermost glyph on each side nothing happens, and both items go on with their own
// springs. Equal glyphs need no swap, so the item just stands there at full presence.
void BarItemPresence::takeOver(BarItemPresence& l)
{
    BarItemGlyph* gA = BarItemGlyph::soleIn(m_child);
    BarItemGlyph* gL = BarItemGlyph::soleIn(l.m_child);
    if (!gA || !gL)
        return;
    // A swap already under way on the leaving item goes on from where it is.
    const double swapFrom = l.m_swap.isAnimating() ? 1.0 - l.m_swap.value() : 0.0;
    const double from = l.m_pulse.animating() ? l.m_pulse.value() : 0.0;
    const BarGlyphShape outgoing = gL->shape();
    l.endSwap();
    l.m_presence.jumpTo(0.0);
    l.updateLift();
    if (!(gA->shape() == outgoing)) {
        m_swap.jumpTo(swapFrom);
        m_swap.springTo(1.0, kPresenceItemSpring, 0.0);
        // The pulse continues from the leaving item's progress with the time that is left: from
        // 0.4 it runs 540 ms of the full 900.
        m_pulse.start([this] { motionTicked(); }, from, 1.0,
                      Duration(static_cast<std::int64_t>(std::lround(900'000.0 * (1.0 - from)))));
        // With motion off the swap has already ended.
        if (m_swap.isAnimating())
            m_swappedOut = outgoing;
        gA->syncSwap();
    }
    m_presence.jumpTo(1.0);
    updateLift();
}

void BarItemPresence::endSwap()
{
    const bool had = m_swappedOut.has_value();
    // Cleared before the jump below, so that an update raised by the jump does not enter endSwap
    // again through the swap's callback.
    m_swappedOut.reset();
    m_pulse.stop();
    if (m_swap.isAnimating() || m_swap.value() != 1.0)
        m_swap.jumpTo(1.0);
    if (had) {
        if (BarItemGlyph* g = BarItemGlyph::soleIn(m_child))
            g->syncSwap();
        updateLift();
    }
}

// Asks the nearest presence at or above context; a widget outside any presence counts as filled.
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
    // ParentChange reaches just the widget that was moved itself, so Show catches the case where
    // an ancestor was placed in a route.
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        attachRoute();
    return QWidget::event(e);
}

void BarItemPresence::attachRoute()
{
    // Safe to repeat: with the same route and a target already set it returns early and keeps the
    // connections.
    auto* route = qobject_cast<CardRoute*>(Route::of(this));
    if (route == m_route && m_target)
        return;
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    // Shown before its page stood in a route, the item took the look of no route; the first
    // route it finds decides where it starts (an arriving page's items start absent).
    if (route && !m_route)
        m_target.reset();
    m_route = route;
    if (m_route) {
        // A route just installed may not have read its animations yet.
        m_route->updateBarItems();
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
        // Places the item without animation. A shown item that is covered starts at 0, and
        // handleMotion below then springs it to 1, which is how it arrives.
        const BarItemMotion m = motion();
        m_target = m.shown && !m.covered ? 1.0 : 0.0;
        m_presence.jumpTo(*m_target);
    }
    handleMotion();
}

// Applies the route's current motion. During a drag the presence is set directly from the drag;
// otherwise it settles to shown or hidden when that target changes.
void BarItemPresence::handleMotion()
{
    const BarItemMotion m = motion();
    // The route's own drag progress counts, not the one the home dock derives from its cover.
    const bool dragged = m_route && m_route->barItems().tracking.has_value();
    const bool filled = !m.covered || m.shown || dragged;
    if (filled != m_filled) {
        m_filled = filled;
        emit filledChanged(filled);
    }
    if (m.uncover) {
        m_followsDrag = true;
        m_presence.jumpTo(*m.uncover);
    } else {
        const double x = m.shown ? 1.0 : 0.0;
        // After a drag the value may rest anywhere between 0 and 1, so it must settle even if the
        // target is the same as before.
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
    // A held item jumps, since its way out is already paced by the covering page.
    if (m_kind == PresenceKind::held) {
        m_presence.jumpTo(x);
        return;
    }
    if (!m_presence.isAnimating() && m_presence.value() == x)
        return;
    m_presence.springTo(x, m_kind == PresenceKind::item ? kPresenceItemSpring : kPresenceTitleSpring);
    schedulePairing();
}

void BarItemPresence::updateLift()
{
    // The item stays lifted until the route, the presence, the swap, the pulse and the drag have
    // all come to rest. If lift cannot find a resting place it changes nothing, and a later update
    // tries again.
    const BarItemMotion m = motion();
    const bool lifts = m.covered || m.moving || m_presence.isAnimating() || m_swap.isAnimating() ||
                       m_pulse.animating() || m_followsDrag;
    if (lifts == lifted()) {
        refreshPicture();
        return;
    }
    if (lifts)
        lift();
    else
        drop();
}

// The item's rectangle in overlay coordinates, or none if it is not inside its route's page or has
// no size yet. The overlay must be a direct child of the navigator, because its position is
// subtracted as a navigator coordinate.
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
    // Taken while the child is still visible; a child hidden earlier keeps the picture it already
    // has.
    if (m_child && m_child->isVisible())
        m_picture = m_child->grab();
    m_rest = rest;
    delete m_copy;
    m_copy = new LiftedBarItem(this, overlay);
    m_copy->show();
    m_copy->raise();
    // Hidden before the snapshot below is retaken, otherwise the item would show twice, in the
    // overlay and in the moving page.
    if (m_child)
        m_child->hide();
    update();
    // The page's moving picture must no longer hold the item.
    m_route->retakeSnapshot();
}

void BarItemPresence::drop()
{
    // The lift is undone before refreshPicture runs, as that shows the live child just when the
    // item is no longer lifted.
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
    const bool present = !lifted() && m_presence.value() == 1.0 && !m_presence.isAnimating() && !m_pulse.animating();
    if (present) {
        m_child->show();
        return;
    }
    // The first step away from rest freezes the child into a picture; later steps reuse it, except
    // where the glyph itself changes.
    if (m_child->isVisible()) {
        m_picture = m_child->grab();
        m_child->hide();
    } else if (m_swappedOut || (ultraGlassAt(this) && m_presence.isAnimating())) {
        // The glyph changes on every frame of a swap, and of a blurred fade.
        m_picture = m_child->grab();
    }
}

void BarItemPresence::paintItem(QPainter& p, const QRectF& box)
{
    // The spring may overshoot, so opacity is clamped, while the transform below takes the raw
    // value and lets the size bounce.
    const double opacity = std::clamp(m_presence.value(), 0.0, 1.0);
    const int alpha = static_cast<int>(std::lround(255.0 * opacity));
    if (alpha <= 0 || m_picture.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(alpha / 255.0);
    p.translate(box.topLeft());
    // Combined with the translation above, so the transform works in the box's own coordinates,
    // around its centre.
    p.setTransform(presenceTransform(box.size(), m_presence.value(), pulse(), m_kind == PresenceKind::item), true);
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
    // The child is sized even while hidden, so that grabbed pictures have the slot's size.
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
