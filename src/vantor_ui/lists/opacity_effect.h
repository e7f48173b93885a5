#pragma once

class QWidget;

namespace vantor_ui {

// Fades a widget (and its children) by an opacity effect while below 1; at 1 the effect is
// removed, so rows at rest paint without an offscreen pass.
void setOpacityEffect(QWidget* widget, double opacity);

} // namespace vantor_ui
