#pragma once

#include "models/log_record.h"
#include "providers/runtime_state.h"

namespace kolven::providers {

class Logs final : public Ring<models::Log, 5000> { };

inline const reactive::NotifierProvider<Logs> logsProvider{"logsProvider", reactive::Lifetime::keepAlive};

} // namespace kolven::providers

namespace kolven::providers {

class GlobalState;

// The attach step: from now on every application log line also enters logsProvider of the
// global state's container (lines logged on workers are appended on the UI thread).
void attachApplicationLog(GlobalState& state);

} // namespace kolven::providers
