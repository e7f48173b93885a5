#pragma once

#include "models/log_record.h"
#include "providers/runtime_state.h"

namespace kolven::providers {

class Logs final : public Ring<models::Log, 5000> { };

inline const reactive::NotifierProvider<Logs> logsProvider{"logsProvider", reactive::Lifetime::keepAlive};

} // namespace kolven::providers
