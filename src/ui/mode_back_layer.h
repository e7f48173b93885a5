#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kolven::ui {

// While a page is in a mode (selecting, sorting), back leaves the mode before it leaves the page:
// layer is a back layer under owner while active and none otherwise. Back spends the layer and
// then calls leave, which ends the mode.
void syncModeBackLayer(QWidget* owner, QPointer<QWidget>& layer, bool active, std::function<void()> leave);

} // namespace kolven::ui
