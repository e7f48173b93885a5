#pragma once

#include "models/clash_config.h"
#include "util/plain.h"

#include <qcoro/qcorotask.h>

namespace kolven::config {

// ClashConfig::fromJson of a string-keyed map, on a background worker; the task fails with the
// reader's error.
[[nodiscard]] QCoro::Task<models::ClashConfig> clashConfigTask(models::Json map);
// The same for a loaded YAML document; its conversion to JSON runs on the worker too.
[[nodiscard]] QCoro::Task<models::ClashConfig> clashConfigTask(util::Plain map);

} // namespace kolven::config
