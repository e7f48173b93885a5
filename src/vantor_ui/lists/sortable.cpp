/*
 * Swaps a row's trailing content for a sort handle and lets the keyboard move the row.
 * SortableTrailing animates one progress value, 0 at rest and 1 while sorting; the pure functions
 * turn it into sizes, scale and shift, and place() applies them. SortHandle holds the grabbed
 * state and sends moves to the nearest enclosing VirtualList.
 */
#include "vantor_ui/lists/sortable.h"

#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace vantor_ui {

namespace SortableMotion {

namespace {

// Stretches the part of x from a to b over the whole curve: with 0.2 and 0.8, x = 0.5 enters it at
// 0.5, and x outside holds an end value. a and b must differ.
double sortableOver(const CurveRef& curve, double a, double b, double x)
{
    return curve->transform(std::clamp((x - a) / (b - a), 0.0, 1.0));
}

// The position of a spring of mass 1, stiffness 322.27 and damping 16.157 released at 0 towards
// 1 without velocity, at time s seconds.
double handleSpringPosition(double s)
{
    const double k = 322.27;
    const double c = 16.157;
    const double w0 = std::sqrt(k);
    // About 0.45 here. The formula holds only below 1, where the root in the next line is real and
    // above zero.
    const double zeta = c / (2 * w0);
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * w0 * s) * (std::cos(wd * s) + zeta * w0 / wd * std::sin(wd * s));
}
} // namespace

double handleSpringCurve(double x)
{
    if (x <= 0)
        return 0.0;
    if (x >= 1)
        return 1.0;
    // Plays the first 0.65 s of the spring and spreads what it still lacks evenly over x, so the
    // curve ends at exactly 1. In between it swings past 1.
    return handleSpringPosition(0.65 * x) + (1 - handleSpringPosition(0.65)) * x;
}

// Leaving runs t from 1 down to 0, so 1 - t is the part already elapsed: the width holds for the
// first fifth and is done at 0.8. Entering finishes it by half time.
double widthProgress(double t, bool sorting)
{
    return sorting ? sortableOver(Curves::easeOutCubic(), 0, 0.5, t)
                   : 1 - sortableOver(Curves::easeInOutCubic(), 0.2, 0.8, 1 - t);
}

// Entering, the content is gone after a fifth of the run; leaving, it returns from 0.4 on and
// briefly grows beyond full size.
double trailingScale(double t, bool sorting)
{
    return sorting ? 1 - sortableOver(Curves::easeIn(), 0, 0.2, t)
                   : sortableOver(Curves::easeOutBack(), 0.4, 1.0, 1 - t);
}

double handleProgress(double t, bool sorting)
{
    return sorting ? handleSpringCurve(t) : sortableOver(Curves::easeOut(), 0.55, 1.0, t);
}
} // namespace SortableMotion

SortableSlotLayout layoutSortableSlot(const QSizeF& trailing, std::optional<QSizeF> handle, double t, bool sorting,
                                      TextDirection direction)
{
    SortableSlotLayout out;
    const double wp = SortableMotion::widthProgress(t, sorting);
    // A 24 wide content and a 48 wide handle at half progress give 36. The height takes the larger
    // of the two at once.
    const double width = handle ? trailing.width() + (handle->width() - trailing.width()) * wp : trailing.width();
    const double height = handle ? std::max(trailing.height(), handle->height()) : trailing.height();
    out.size = QSizeF(width, height);
    const bool ltr = direction == TextDirection::ltr;
    auto place = [&](const QSizeF& s) {
        // Left to right, both boxes share the right edge, so a 48 handle in a 36 slot starts at
        // -12.
        return QRectF(QPointF(ltr ? width - s.width() : 0.0, (height - s.height()) / 2), s);
    };
    out.trailing = place(trailing);
    out.trailingScale = SortableMotion::trailingScale(t, sorting);
    if (handle) {
        out.handle = place(*handle);
        // The handle slides in from the outer side, a full width away at progress 0.
        out.handleShift = (1 - SortableMotion::handleProgress(t, sorting)) * handle->width() * (ltr ? 1 : -1);
    }
    return out;
}

// ---- handle ----

SortHandle::SortHandle(int index, QWidget* parent) : KitWidget(parent), m_index(index)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setFixedSize(48, 48);
    setAccessibleName(QStringLiteral("Sort"));
}

void SortHandle::setIndex(int index) { m_index = index; }

VirtualList* SortHandle::list() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* l = qobject_cast<VirtualList*>(w))
            return l;
    return nullptr;
}

void SortHandle::setGrabbed(bool grabbed)
{
    if (assignIfChanged(m_grabbed, grabbed))
        update();
}

void SortHandle::focusInEvent(QFocusEvent*)
{
    m_focused = true;
    update();
}

void SortHandle::focusOutEvent(QFocusEvent*)
{
    m_focused = false;
    // A grab doesn't outlast the focus, since the arrow keys that use it no longer arrive.
    setGrabbed(false);
    update();
}

void SortHandle::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    const bool select = k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select;
    if (select) {
        // Key repeat is swallowed without toggling, or holding the key would flip the grab back
        // and forth.
        if (!e->isAutoRepeat())
            setGrabbed(!m_grabbed);
        e->accept();
        return;
    }
    if (!m_grabbed) {
        e->ignore();
        return;
    }
    switch (k) {
    case Qt::Key_Escape:
        setGrabbed(false);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // m_index is not changed here: it must come back through setIndex once the row has moved,
        // or the next press starts from the old place.
        if (VirtualList* l = list())
            l->requestReorder(m_index, m_index + (k == Qt::Key_Up ? -1 : 1));
        break;
    // Swallowed while grabbed, so a sideways press doesn't reach the parents.
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default:
        e->ignore();
        return;
    }
    e->accept();
}

void SortHandle::keyReleaseEvent(QKeyEvent* e)
{
    const int k = e->key();
    if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select)
        e->accept();
    else
        e->ignore();
}

void SortHandle::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = scheme();
    vantor_ui::SmoothPainter p(this);
    const double alpha = m_grabbed ? 0.16 : m_focused ? 0.12 : 0.0;
    const QRectF box(4, 4, 40, 40);
    if (alpha > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.onSurface.withAlpha(alpha).toQColor());
        p.drawEllipse(box);
    }
    // Three lines from 4 to 20 at 7, 12 and 17 in a 24 box centred in the 48.
    QPen pen((m_grabbed ? s.primary : s.onSurfaceVariant).toQColor(), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QPointF o(12, 12);
    for (double y : {7.0, 12.0, 17.0})
        p.drawLine(o + QPointF(4, y), o + QPointF(20, y));
}

// ---- trailing slot ----

SortableTrailing::SortableTrailing(QWidget* trailing, int index, QWidget* parent)
    : KitWidget(parent), m_trailing(trailing), m_handle(new SortHandle(index, this))
{
    if (m_trailing)
        m_trailing->setParent(this);
    m_handle->hide();
}

void SortableTrailing::setIndex(int index) { m_handle->setIndex(index); }

void SortableTrailing::setSorting(bool sorting, bool animated)
{
    if (!assignIfChanged(m_sorting, sorting))
        return;
    const Duration d = animated ? (sorting ? SortableMotion::kEnter : SortableMotion::kLeave) : Duration::zero();
    // Read before start() takes over the value. Turned around at 0.3, the way back takes 0.3 of
    // the leave duration.
    const double from = m_value.value();
    const double to = sorting ? 1.0 : 0.0;
    // A run turned around covers the rest of the way at the same pace.
    const Duration run = Duration(static_cast<Duration::rep>(d.count() * std::abs(to - from)));
    m_value.start(
        [this] {
            updateGeometry();
            place();
        },
        from, to, run);
    if (m_trailing)
        m_trailing->setFocusPolicy(sorting ? Qt::NoFocus : Qt::StrongFocus);
    // The layout depends on m_sorting as well as on the value, so it is refreshed now, without
    // waiting for a tick.
    updateGeometry();
    place();
}

SortableSlotLayout SortableTrailing::currentLayout() const
{
    const QSizeF trailing = m_trailing ? QSizeF(m_trailing->sizeHint()) : QSizeF(0, 0);
    // The handle stays in the layout until the leave run ends, so the width can shrink gradually.
    const bool handleShown = m_sorting || m_value.animating();
    std::optional<QSizeF> handle;
    if (handleShown)
        handle = QSizeF(48, 48);
    const TextDirection dir = layoutDirection() == Qt::RightToLeft ? TextDirection::rtl : TextDirection::ltr;
    return layoutSortableSlot(trailing, handle, m_value.value(), m_sorting, dir);
}

QSize SortableTrailing::sizeHint() const { return currentLayout().size.toSize(); }

void SortableTrailing::resizeEvent(QResizeEvent*) { place(); }

bool SortableTrailing::event(QEvent* e)
{
    // The content's size hint changed (a row rebound with more to show): the row must ask again,
    // or the content stays squeezed into the size it had.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return KitWidget::event(e);
}

void SortableTrailing::place()
{
    const SortableSlotLayout l = currentLayout();
    // The widget's actual width can differ from the layout's, so both boxes move by the
    // difference.
    const double dx = width() - l.size.width();
    if (m_trailing) {
        const double s = std::max(0.0, l.trailingScale);
        const QRectF r = l.trailing.translated(dx, (height() - l.size.height()) / 2);
        const QSizeF scaled = r.size() * s;
        // Shrinks the geometry around its centre: 24 wide at scale 0.5 becomes 12, with 6 free on
        // each side.
        m_trailing->setGeometry(QRectF(r.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled).toAlignedRect());
        m_trailing->setVisible(s > 0.01);
        // Follows the target state, so content still shrinking away already lets presses through.
        m_trailing->setAttribute(Qt::WA_TransparentForMouseEvents, m_sorting);
    }
    if (l.handle) {
        m_handle->setGeometry(l.handle->translated(dx + l.handleShift, (height() - l.size.height()) / 2).toAlignedRect());
        m_handle->show();
    } else {
        m_handle->hide();
    }
}
} // namespace vantor_ui
