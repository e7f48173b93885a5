/*
 * Picks the cast from the event's type tag, so a press or wheel type must belong to a real
 * QMouseEvent or QWheelEvent; gestures and touches read the cursor instead.
 */
#include "vantor_ui/routes/closing_point.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

namespace vantor_ui {

std::optional<QPointF> closingPointOf(const QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        return static_cast<const QMouseEvent*>(e)->globalPosition();
    case QEvent::Wheel:
        return static_cast<const QWheelEvent*>(e)->globalPosition();
    case QEvent::NativeGesture:
    case QEvent::TouchBegin:
        return QPointF(QCursor::pos());
    default:
        return std::nullopt;
    }
}

} // namespace vantor_ui
