#pragma once

#include "models/window_props.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kolven::prefs {
class PreferenceStore;
} // namespace kolven::prefs

namespace kolven::manager {

// The window the start-up screen may open in before the start sequence has read the settings:
// the stored window geometry, or none when the settings ask for a silent launch or are not
// in the form the start reads as they stand (another data version, the old layout, a damaged
// document), where the window waits for the start sequence as before. An empty store is a
// first start.
[[nodiscard]] std::optional<models::WindowProps> startupWindowProps(const prefs::PreferenceStore& stored);

// Sets the window up for the start-up screen, unless another copy owns the data directory or
// startupWindowProps gives none. Takes the data directory's lock for this process (the start
// sequence finds it held); logs its failures and never throws. Nothing here measures text, so
// it need not wait for the fonts.
QCoro::Task<void> setUpStartupWindow();

// Shows the window setUpStartupWindow set up, with the screen now in it; without that set-up the
// window stays hidden until the start sequence shows it. Logs its failures and never throws.
QCoro::Task<void> showStartupWindow();

// True when setUpStartupWindow set the window up with this version and geometry, so the start
// sequence's own set-up would only do it again: a second centring after the desktop has framed
// the window moves it.
[[nodiscard]] bool startupWindowSetUpWith(int osVersion, const models::WindowProps& props);

} // namespace kolven::manager
