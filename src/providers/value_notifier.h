#pragma once

#include "platform/reactive/providers.h"

namespace kolven::providers {

// A notifier that holds what it is given, without validation, starting from T's default.
template<typename T>
class ValueNotifier : public reactive::Notifier<T> {
public:
    T build(reactive::Ref&) override { return T{}; }
};

} // namespace kolven::providers
