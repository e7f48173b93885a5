#pragma once

// The stored lists screens watch, reached through the state layer: the database's notifiers for
// profiles, their group counts, MITM modules and the added rules.

#include "database/group_notifiers.h"
#include "database/profile_notifiers.h"
#include "database/resource_notifiers.h"
#include "database/rule_notifiers.h"

namespace kolven::providers {

using db::globalRulesProvider;
using db::mitmModulesProvider;
using db::profileGroupsCountProvider;
using db::profilesProvider;

} // namespace kolven::providers
