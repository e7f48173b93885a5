#pragma once

#include <QPointF>

#include <optional>

class QEvent;

namespace vantor_ui {

// Where a pointer event that closes a popup which is not modal happened, in global coordinates:
// a press, a wheel step, a trackpad gesture or a touch (the last two at the cursor). None for
// any other event.
[[nodiscard]] std::optional<QPointF> closingPointOf(const QEvent* e);

} // namespace vantor_ui
