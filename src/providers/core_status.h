#pragma once

#include "core/core_status.h"
#include "platform/reactive/providers.h"

namespace kolven::providers {

// The connection to the core; seeded "connecting" at start, disconnected when built unseeded.
class CoreStatusNotifier final : public reactive::Notifier<core::CoreStatus> {
public:
    core::CoreStatus build(reactive::Ref&) override { return core::CoreStatus::disconnected; }
};

inline const reactive::NotifierProvider<CoreStatusNotifier> coreStatusProvider{"coreStatusProvider",
                                                                               reactive::Lifetime::keepAlive};

} // namespace kolven::providers
