#pragma once

#include "providers/value_notifier.h"

namespace kolven::providers {

// A section of the settings document. It stores what it is given, without validation; the
// start sequence seeds it from the stored document, and unseeded it holds the section's default.
template<typename T>
using SettingsSection = ValueNotifier<T>;

} // namespace kolven::providers
