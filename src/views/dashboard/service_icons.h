#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace kolven::views::dashboard {

// Whether a service's mark is known by its icon name ("google", "openai", …).
[[nodiscard]] bool hasServiceIcon(const QString& iconName);
// Draws the mark into box in one ink; false when the name is unknown.
bool paintServiceIcon(QPainter& p, const QString& iconName, const QRectF& box, const QColor& ink);

} // namespace kolven::views::dashboard
