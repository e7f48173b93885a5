/*
 * Keeps at most one opacity effect on a widget, reused while it is faded.
 */
#include "vantor_ui/lists/opacity_effect.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>

namespace vantor_ui {

void setOpacityEffect(QWidget* widget, double opacity)
{
    // Another kind of effect casts to null: opacity 1 leaves it alone, a lower one replaces it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (opacity >= 1.0) {
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, opacity));
}

} // namespace vantor_ui
