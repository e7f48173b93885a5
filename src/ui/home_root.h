#pragma once

#include "platform/reactive/provider_container.h"

class QWidget;

namespace kolven::ui {

// The kit's root around the home page, themed from the state's colour schemes and theme mode,
// and fed by the window's activation as the application's lifecycle. Given a parent, the root is
// placed in it before the home page is built, so the page sees the scopes above it (the view
// scope) from the start. UI thread only.
[[nodiscard]] QWidget* buildHomeRoot(reactive::ProviderContainer& container, QWidget* parent = nullptr);

// Reports the application's activation (Qt's application state) to the kit's dispatcher once.
void followApplicationLifecycle();

} // namespace kolven::ui
