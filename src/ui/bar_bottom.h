#pragma once

#include <QLayout>
#include <QWidget>

#include <functional>

namespace kolven::ui {

// Where the bar of the page frame around context ends: the bar's own height and the system inset
// above it (the window buttons' strip), so more than Scaffold::kBarHeight in a desktop window;
// kBarHeight outside a frame. The reader listens for the bar moving.
[[nodiscard]] double barBottom(QWidget* context);

// Calls apply with barBottom(inside) now and again whenever the bar moves or inside comes to
// stand under another frame: a page whose first content starts below the floating bar pads its
// top with it.
void followBarBottom(QWidget* inside, std::function<void(int bottom)> apply);

// The usual form: layout's top margin is the bar's bottom plus gap.
void padBelowBar(QWidget* inside, QLayout* layout, int gap);

} // namespace kolven::ui
