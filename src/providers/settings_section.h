#pragma once

#include "platform/reactive/providers.h"

namespace kolven::providers {

// A section of the settings document. It stores what it is given, without validation; the
// start sequence seeds it from the stored document, and unseeded it holds the section's default.
template<typename T>
class SettingsSection : public reactive::Notifier<T> {
public:
    T build(reactive::Ref&) override { return T{}; }
};

} // namespace kolven::providers
