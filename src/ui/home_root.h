#pragma once

#include "platform/reactive/provider_container.h"

#include <functional>

class QWidget;

namespace kolven::providers {
class GlobalState;
}

namespace kolven::ui {

// The kit's root around the home page, themed from the state's colour schemes and theme mode,
// and fed by the window's activation as the application's lifecycle. Given a parent, the root is
// placed in it before the home page is built, so the page sees the scopes above it (the view
// scope) from the start. UI thread only.
// A front, when given, stands in the home page's place and is handed the way to build the home
// page (its child-to-be): the panel's gate, which shows the home page once the user is signed in.
using HomeFront = std::function<QWidget*(std::function<QWidget*(QWidget* parent)> home, QWidget* context)>;
[[nodiscard]] QWidget* buildHomeRoot(reactive::ProviderContainer& container, QWidget* parent = nullptr,
                                     HomeFront front = {});

// Reports the application's activation (Qt's application state) to the kit's dispatcher once.
void followApplicationLifecycle();

// Keeps the state's measure the measurer of the kit's scope at or above context: now, on every
// new one the root element installs, and null again once that scope goes.
void followMeasure(providers::GlobalState& global, QWidget* context);

} // namespace kolven::ui
