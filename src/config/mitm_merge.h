#pragma once

#include "config/mitm_module.h"
#include "models/mitm.h"

#include <utility>
#include <vector>

namespace kolven::config {

// The settings' host names, then every module's inserted hosts, then every module's other hosts;
// the other lists and the routing rules joined module by module. Nothing is removed.
[[nodiscard]] std::pair<models::MitmRules, QStringList> mergeMitmContents(const QStringList& hostnames,
                                                                          const std::vector<MitmModuleContent>& contents);

} // namespace kolven::config
