/*
 * Shows one page per tab and keeps the page position and a tab controller in step, whichever of
 * them moves first. The pager turns drags, wheel input and page requests into one fractional
 * position, lays the pages out from it and reports movement and rest. The view on top translates
 * both ways: a controller change becomes a page slide, and a swipe becomes an index and an offset.
 * Two counters, m_warpUnderway and m_scrollUnderway, mark which side is driving, so that neither
 * answers its own echo.
 */
#include "vantor_ui/controls/tab_view.h"

#include "vantor_ui/controls/tab_controller.h"
#include "vantor_ui/routes/drag_back.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
// The settle after a release: the scroll spring of paged lists.
const SpringDescription& pagerSettleSpring()
{
    static const SpringDescription s = SpringDescription::withDampingRatio(0.5, 100.0, 1.1);
    return s;
}
// In pixels per second; a slower release settles on the nearest page.
constexpr double kPagerFlingVelocity = 50.0;
} // namespace

// ---------------------------------------------------------------------------------------------

TabPager::TabPager(QWidget* parent) : QWidget(parent), m_position(AnimationController::unbounded(0.0))
{
    setObjectName(QStringLiteral("TabPager"));
    // Page swipes are ours: a drag back of the route must not take them.
    setProperty("vantor.claimsHorizontalDrag", true);
    connect(m_position.get(), &Animation::valueChanged, this, [this] {
        place();
        emit scrollUpdated();
    });
    // Filtering at the application lets the pager see presses and moves before the controls on its
    // pages do, so it can take a drag over from them.
    qApp->installEventFilter(this);
}

TabPager::~TabPager()
{
    qApp->removeEventFilter(this);
}

void TabPager::setPages(std::vector<QWidget*> pages)
{
    // Pages left out are only hidden here; deleting them is up to the caller.
    for (QWidget* w : m_pages) {
        if (std::find(pages.begin(), pages.end(), w) == pages.end())
            w->hide();
    }
    m_pages = std::move(pages);
    for (QWidget* w : m_pages) {
        if (w->parentWidget() != this)
            w->setParent(this);
    }
    place();
}

double TabPager::clampPage(double p) const
{
    if (!std::isfinite(p))
        return 0.0;
    return std::clamp(p, 0.0, double(std::max(0, pageCount() - 1)));
}

void TabPager::place()
{
    const int w = width();
    const double at = page();
    for (int i = 0; i < pageCount(); ++i) {
        QWidget* p = m_pages[i];
        // At position 1.25 and width 400, page 1 sits at -100 and page 2 at 300, while page 0 at
        // -500 is hidden. Right-to-left layouts mirror the sign below.
        const double left = (i - at) * w;
        // Only pages that reach into the viewport are shown.
        const bool inView = w > 0 && left > -w && left < w;
        if (!inView) {
            if (!p->isHidden())
                p->hide();
            continue;
        }
        const int x = int(std::lround(direction() > 0 ? left : -left));
        p->setGeometry(x, 0, w, height());
        if (p->isHidden())
            p->show();
    }
}

void TabPager::resizeEvent(QResizeEvent*)
{
    place();
}

void TabPager::endWhenDone(TickerFuture run)
{
    // Each new movement raises m_generation, so a run that was interrupted finds a different
    // number when it completes and does not report an end while its successor is still moving.
    const unsigned generation = m_generation;
    QPointer<TabPager> self(this);
    run.whenDone(this, [self, generation](bool) {
        if (self && self->m_generation == generation && !self->m_dragging)
            emit self->scrollEnded();
    });
}

void TabPager::jumpToPage(int target)
{
    ++m_generation;
    const double to = clampPage(target);
    if (m_position->isRunning())
        m_position->stop();
    // An unchanged position gives no value change to trigger placement, so place() is called
    // directly.
    if (to != page())
        m_position->setValue(to);
    else
        place();
    emit scrollEnded();
}

TickerFuture TabPager::animateToPage(int target, Duration duration, CurveRef curve)
{
    ++m_generation;
    const double to = clampPage(target);
    if (to == page() && !m_position->isRunning()) {
        emit scrollEnded();
        return TickerFuture::completed();
    }
    TickerFuture run = m_position->animateTo(to, duration, std::move(curve));
    endWhenDone(run);
    return run;
}

void TabPager::beginDrag()
{
    ++m_generation;
    if (m_position->isRunning())
        m_position->stop();
    m_dragging = true;
}

void TabPager::dragBy(double dx)
{
    if (!m_dragging || width() <= 0)
        return;
    // Dragging content 100 pixels forward in a 400 pixel viewport lowers the position by 0.25. The
    // clamp stops it dead at the first and last page.
    const double to = clampPage(page() - dx / width());
    if (to != page())
        m_position->setValue(to);
}

void TabPager::endDrag(double velocity)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    settle(velocity);
}

void TabPager::settle(double velocityPixels)
{
    ++m_generation;
    const double w = std::max(1, width());
    // Moving pages forward means dragging content towards the start. Rest comes within half a
    // pixel.
    const double pageVelocity = std::isfinite(velocityPixels) ? -velocityPixels / w : 0.0;
    double target = page();
    // A fling shifts the position half a page before rounding. From 1.3, a forward fling gives 1.8
    // and lands on page 2, while a slow release rounds to page 1.
    if (pageVelocity * w < -kPagerFlingVelocity)
        target -= 0.5;
    else if (pageVelocity * w > kPagerFlingVelocity)
        target += 0.5;
    target = clampPage(std::round(target));
    if (target == page()) {
        emit scrollEnded();
        return;
    }
    auto sim = std::make_shared<SpringSimulation>(pagerSettleSpring(), page(), target, pageVelocity,
                                                  Tolerance{.distance = 0.5 / w, .velocity = 1.0 / w}, true);
    TickerFuture run = m_position->animateWith(std::move(sim));
    endWhenDone(run);
}

bool TabPager::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The release sent by handleMouse comes back through this filter, and m_cancelling lets it
    // through to its control.
    if (m_cancelling || !w || (w != this && !isAncestorOf(w)))
        return false;
    return handleMouse(w, event);
}

bool TabPager::handleMouse(QWidget* target, QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    const QPointF local = mapFromGlobal(me->globalPosition());
    const qint64 now = qint64(me->timestamp());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_down.reset();
        m_rejected = false;
        if (me->button() != Qt::LeftButton || pageCount() < 2 || width() <= 0)
            return false;
        m_down = local;
        m_last = local;
        m_lastTime = now;
        m_velocity = 0.0;
        m_pressTarget = target;
        if (m_position->isRunning()) {
            // Grabbing a moving pager holds it where it is.
            beginDrag();
            // Swallowing the press keeps a control on the moving page from being clicked by the
            // grab.
            return true;
        }
        return false;
    case QEvent::MouseMove: {
        if (!m_down || !(me->buttons() & Qt::LeftButton))
            return false;
        const double dx = (local.x() - m_last.x()) * direction();
        if (!m_dragging) {
            if (m_rejected)
                return false;
            const QPointF moved = local - *m_down;
            if (std::abs(moved.y()) > kDragSlop && std::abs(moved.y()) >= std::abs(moved.x())) {
                // The rejection holds until the next press, so a gesture that began as a vertical
                // scroll can't turn into a page swipe.
                m_rejected = true; // a vertical scroll of the page
                return false;
            }
            if (std::abs(moved.x()) <= kDragSlop)
                return false;
            // A control on the page (text, slider, a horizontal list) keeps its own drags.
            QWidget* page = m_pressTarget;
            // Climbs to the pager's direct child, the page that holds the pressed control. A press
            // on the pager itself runs to null, which the test below never uses.
            while (page && page->parentWidget() != this)
                page = page->parentWidget();
            if (m_pressTarget && m_pressTarget != this &&
                dragClaimAt(m_pressTarget, page, moved.x() * direction() > 0 ? 1.0 : -1.0) == DragClaim::control) {
                m_rejected = true;
                return false;
            }
            beginDrag();
            // Take the press from the control under the pointer: it sees a release far away.
            if (m_pressTarget && m_pressTarget != this) {
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6), Qt::LeftButton,
                                   Qt::NoButton, Qt::NoModifier);
                // Without this flag the release would reach handleMouse again, clear m_down and
                // end the drag just begun, and the dragBy below still reads m_down.
                m_cancelling = true;
                QCoreApplication::sendEvent(m_pressTarget, &cancel);
                m_cancelling = false;
            }
            // The first step covers the whole distance since the press, so the page catches up
            // with the pointer instead of lagging by the slop.
            dragBy((local.x() - m_down->x()) * direction());
        } else {
            dragBy(dx);
        }
        const double dt = double(now - m_lastTime) / 1000.0;
        // Smoothed speed in pixels per second. Two steps of 10 pixels in 10 ms each give 600, then
        // 840. Events with equal timestamps keep the old value, which avoids dividing by zero.
        if (dt > 0)
            m_velocity = 0.6 * (dx / dt) + 0.4 * m_velocity;
        m_last = local;
        m_lastTime = now;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_down || me->button() != Qt::LeftButton)
            return false;
        m_down.reset();
        if (!m_dragging)
            return false;
        // A pause before the release leaves no fling.
        const double sinceLast = double(now - m_lastTime) / 1000.0;
        endDrag(sinceLast > 0.1 ? 0.0 : m_velocity);
        return true;
    }
    default:
        return false;
    }
}

void TabPager::wheelEvent(QWheelEvent* e)
{
    const QPoint pixels = e->pixelDelta();
    const QPoint angle = e->angleDelta();
    const bool horizontal = pixels.isNull() ? std::abs(angle.x()) > std::abs(angle.y())
                                            : std::abs(pixels.x()) > std::abs(pixels.y());
    // Once a horizontal gesture is running, its later events are taken even when they lean
    // vertical or carry no delta, as the closing one may. Anything else is ignored so that a
    // parent can scroll.
    if ((!horizontal && !m_wheeling) || pageCount() < 2 || width() <= 0) {
        e->ignore();
        return;
    }
    e->accept();
    if (e->phase() == Qt::NoScrollPhase) {
        // A tilting wheel steps one page per notch.
        const int step = angle.x() * direction() > 0 ? -1 : 1;
        const int from = int(std::lround(page()));
        const int to = int(clampPage(from + step));
        if (to == from)
            return;
        const TickerFuture run = animateToPage(to, TabController::kAnimationDuration, Curves::ease());
        Q_UNUSED(run);
        return;
    }
    // A gesture whose begin event did not arrive here starts with its first horizontal event.
    if (e->phase() == Qt::ScrollBegin || !m_wheeling) {
        m_wheeling = true;
        beginDrag();
    }
    if (e->phase() == Qt::ScrollUpdate)
        dragBy(pixels.x() * direction());
    if (e->phase() == Qt::ScrollEnd || e->phase() == Qt::ScrollMomentum) {
        m_wheeling = false;
        endDrag(0.0);
    }
}

// ---------------------------------------------------------------------------------------------

TabBarView::TabBarView(TabController* controller, std::vector<QWidget*> children, QWidget* parent)
    : KitWidget(parent), m_pager(new TabPager(this)), m_children(std::move(children))
{
    connect(m_pager, &TabPager::scrollUpdated, this, [this] { handleScroll(false); });
    connect(m_pager, &TabPager::scrollEnded, this, [this] { handleScroll(true); });
    // The pages must be in place before bind() jumps to the controller's index, because the pager
    // clamps to its page count and an empty one would land on page 0.
    updateChildren();
    bind(controller);
}

TabBarView::~TabBarView()
{
    // The pager is a child widget, so the base destructor deletes it after this class's members
    // are gone. Cutting both connections first keeps a late signal from running handlers on
    // destroyed members.
    disconnect(m_tick);
    m_pager->disconnect(this);
}

void TabBarView::resizeEvent(QResizeEvent*)
{
    m_pager->setGeometry(rect());
}

void TabBarView::bind(TabController* controller)
{
    disconnect(m_tick);
    m_controller = controller;
    // With no controller, or a disposed one, the pager stays on its current page.
    if (!controller || !controller->animation())
        return;
    m_tick = connect(controller->animation(), &Animation::valueChanged, this, [this] { handleAnimationTick(); });
    m_currentIndex = controller->index();
    jumpToPage(controller->index());
}

void TabBarView::setController(TabController* controller)
{
    if (controller == m_controller)
        return;
    bind(controller);
}

void TabBarView::setChildren(std::vector<QWidget*> children)
{
    for (QWidget* old : m_children) {
        // Dropped widgets wait in m_dropped because a running slide may still show them;
        // updateChildren() deletes them once the pager has let go.
        if (std::find(children.begin(), children.end(), old) == children.end())
            m_dropped.push_back(old);
    }
    m_children = std::move(children);
    if (m_warpUnderway == 0)
        updateChildren();
}

void TabBarView::updateChildren()
{
    m_pager->setPages(m_children);
    for (const QPointer<QWidget>& w : m_dropped) {
        if (w)
            w->deleteLater();
    }
    m_dropped.clear();
}

void TabBarView::handleAnimationTick()
{
    // Value changes caused by a swipe are skipped here, as the pager is already where they point.
    // Of a tap's many ticks, only the first finds a new index and starts the slide.
    if (m_scrollUnderway > 0 || !m_controller || !m_controller->indexIsChanging())
        return;
    if (m_controller->index() != m_currentIndex) {
        m_currentIndex = m_controller->index();
        warpToCurrentIndex();
    }
}

TickerFuture TabBarView::animateToPage(int page)
{
    // While the count is above zero, handleScroll ignores the pager, so the slide doesn't write
    // intermediate pages back to the controller.
    ++m_warpUnderway;
    TickerFuture run = m_pager->animateToPage(page, TabController::kAnimationDuration, Curves::ease());
    QPointer<TabBarView> self(this);
    run.whenDone(this, [self](bool) {
        if (self)
            --self->m_warpUnderway;
    });
    return run;
}

void TabBarView::jumpToPage(int page)
{
    ++m_warpUnderway;
    m_pager->jumpToPage(page);
    --m_warpUnderway;
}

void TabBarView::warpToCurrentIndex()
{
    if (!m_controller || !m_currentIndex || m_pager->page() == double(*m_currentIndex))
        return;
    const int current = *m_currentIndex;
    const int previous = m_controller->previousIndex();
    QPointer<TabBarView> self(this);
    // Restores the real page order, and applies children set during the slide, once no other slide
    // is open; an overlapping one leaves this to the last to finish.
    const auto inOrder = [self](bool) {
        if (self && self->m_warpUnderway == 0)
            self->updateChildren();
    };
    if (std::abs(current - previous) == 1) {
        animateToPage(current).whenDone(this, inOrder);
        return;
    }
    // Going from tab 0 to tab 3, this is 2. Pages 0 and 2 trade places, the pager jumps to
    // position 2, where page 0 now shows, and slides on to 3. An index outside the children falls
    // back to a plain slide.
    const int initialPage = previous < current ? current - 1 : current + 1;
    const int n = int(m_children.size());
    if (initialPage < 0 || initialPage >= n || previous < 0 || previous >= n) {
        animateToPage(current).whenDone(this, inOrder);
        return;
    }
    // The page next to the target shows the page being left, so the slide is one page long.
    std::vector<QWidget*> swapped = m_children;
    std::swap(swapped[initialPage], swapped[previous]);
    m_pager->setPages(std::move(swapped));
    jumpToPage(initialPage);
    animateToPage(current).whenDone(this, inOrder);
}

void TabBarView::handleScroll(bool end)
{
    if (m_warpUnderway > 0 || m_scrollUnderway > 0 || !m_controller || !m_controller->animation())
        return;
    ++m_scrollUnderway;
    const double page = m_pager->page();
    if (!end) {
        if (!m_controller->indexIsChanging()) {
            // The controller's offset reaches only one tab either way, so the index has to follow
            // a longer swipe. From index 0, page 0.8 is offset 0.8; page 1.2 moves the index to 1
            // with offset 0.2.
            if (std::abs(page - m_controller->index()) > 1.0) {
                m_controller->setIndexImmediately(int(std::lround(page)));
                m_currentIndex = m_controller->index();
            }
            syncControllerOffset();
        }
    } else {
        m_controller->setIndexImmediately(int(std::lround(page)));
        // Read back rather than assumed, since the controller ignores an index outside its length.
        m_currentIndex = m_controller->index();
        if (!m_controller->indexIsChanging())
            syncControllerOffset();
    }
    --m_scrollUnderway;
}

void TabBarView::syncControllerOffset()
{
    if (m_controller)
        m_controller->setOffset(std::clamp(m_pager->page() - m_controller->index(), -1.0, 1.0));
}

} // namespace vantor_ui
