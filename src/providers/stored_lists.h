#pragma once

// The stored lists screens watch, reached through the state layer: the database's notifiers for
// profiles, their group counts and MITM modules, the added rules (and those a profile switches
// off), the scripts, and a custom profile's groups,
// rules, dialers and the custom proxies its editor shows.

#include "database/dialer_notifiers.h"
#include "database/group_notifiers.h"
#include "database/profile_notifiers.h"
#include "database/resource_notifiers.h"
#include "database/rule_notifiers.h"

namespace kolven::providers {

using database::customProxiesProvider;
using database::globalRulesProvider;
using database::mitmModulesProvider;
using database::profileGroupsCountProvider;
using database::profileRulesProvider;
using database::profilesProvider;
using database::proxyDialersProvider;
using database::proxyGroupsProvider;
using database::profileDisabledRuleIdsProvider;
using database::scriptsProvider;

} // namespace kolven::providers
