#pragma once

#include "platform/reactive/providers.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace kolven::providers {

// What screens read from the running core, through the state layer's core handler.

// The text of a rule set file as the core reads it.
QCoro::Task<QString> dumpRuleSet(reactive::ProviderContainer& container, QString path);
// The core's connection list, undecoded; fails as the core call does.
QCoro::Task<nlohmann::ordered_json> readConnectionList(reactive::ProviderContainer& container);

} // namespace kolven::providers
