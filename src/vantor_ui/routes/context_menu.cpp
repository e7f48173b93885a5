/*
 * Leads pointer, touch and key input into openAt, which builds the entries, shows the popup and
 * remembers a route until the popup's future completes. That route is the gate: while it is set,
 * further requests do nothing, so a click that reaches both the event filter and contextMenuEvent
 * does not stack a second menu. One filter watches the region and its child, and size queries go
 * to the child, which fills the region.
 */
#include "vantor_ui/routes/context_menu.h"

#include "platform/runtime/scheduler.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vantor_ui {

ContextMenuRegion::ContextMenuRegion(EntriesBuilder entries, QWidget* child, QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries)), m_child(child)
{
    setObjectName(QStringLiteral("ContextMenuRegion"));
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
    }
    installEventFilter(this);
}

ContextMenuRegion::~ContextMenuRegion() = default;

QSize ContextMenuRegion::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize();
}

QSize ContextMenuRegion::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize();
}

bool ContextMenuRegion::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int ContextMenuRegion::heightForWidth(int width) const
{
    // Without a child, -1 is Qt's answer for a widget whose height does not depend on its width.
    return m_child ? m_child->heightForWidth(width) : -1;
}

void ContextMenuRegion::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
}

void ContextMenuRegion::openAt(QPointF local)
{
    if (m_route || !m_entries)
        return;
    std::vector<PopupMenuItemRef> entries = m_entries();
    if (entries.empty())
        return;
    // The menu keeps clear of the row it belongs to.
    RouteFuture f = showPopupMenuAt(this, local, std::move(entries), QRectF(rect()));
    Navigator* nav = Navigator::maybeOf(this);
    m_route = nav ? nav->currentRoute() : nullptr;
    QPointer<ContextMenuRegion> self(this);
    // The region may be destroyed while its menu is open, hence the guarded pointer. Clearing the
    // route lets the next openAt through.
    f.whenDone([self](const std::optional<std::any>&) {
        if (self)
            self->m_route = nullptr;
    });
}

void ContextMenuRegion::contextMenuEvent(QContextMenuEvent* e)
{
    // The context-menu key opens at the row's start; a secondary click at the pointer.
    const QPointF at = e->reason() == QContextMenuEvent::Keyboard ? QPointF(16, height() / 2.0) : QPointF(e->pos());
    openAt(at);
    e->accept();
}

bool ContextMenuRegion::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            auto* w = qobject_cast<QWidget*>(watched);
            const QPointF local = w ? QPointF(w->mapTo(this, me->position().toPoint())) : me->position();
            openAt(local);
            // Consumes the press, so the child never sees a secondary click as its own.
            return true;
        }
        // A long press (touch) opens after 500 ms unless the pointer moves away.
        if (me->button() == Qt::LeftButton && me->pointingDevice() &&
            me->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen) {
            auto* w = qobject_cast<QWidget*>(watched);
            m_pressAt = w ? QPointF(w->mapTo(this, me->position().toPoint())) : me->position();
            QPointer<ContextMenuRegion> self(this);
            // Falls through to normal handling afterwards, so the child still gets the touch press
            // and a short tap works as usual.
            m_longPress.start(kolven::runtime::Millis(500), [self] {
                if (self)
                    self->openAt(self->m_pressAt);
            });
        }
        break;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // A release cancels the wait, and so does a move more than 18 logical pixels from the
        // press: from (10, 10), a move to (20, 20) is about 14 away and keeps it, one to (22, 26)
        // is 20 away and ends it.
        if (event->type() == QEvent::MouseButtonRelease ||
            QLineF(m_pressAt, static_cast<QMouseEvent*>(event)->position()).length() > 18)
            m_longPress.cancel();
        break;
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Menu) {
            openAt(QPointF(16, height() / 2.0));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantor_ui
