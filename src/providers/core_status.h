#pragma once

#include "platform/reactive/providers.h"
#include "providers/state_tags.h"

namespace kolven::providers {

// The connection to the core; seeded "connecting" at start, disconnected when built unseeded.
class CoreStatusNotifier final : public reactive::Notifier<CoreStatus> {
public:
    CoreStatus build(reactive::Ref&) override { return CoreStatus::disconnected; }
};

inline const reactive::NotifierProvider<CoreStatusNotifier> coreStatusProvider{"coreStatusProvider",
                                                                               reactive::Lifetime::keepAlive};

} // namespace kolven::providers
