#pragma once

#include <functional>

class QWidget;

namespace kolven::ui {

// A refresh that runs once in a microtask however often it is asked for before, and not at all
// once owner went: listeners call it, so no page reads a provider while that one publishes.
[[nodiscard]] std::function<void()> refreshSoon(QWidget* owner, std::function<void()> refresh);

} // namespace kolven::ui
