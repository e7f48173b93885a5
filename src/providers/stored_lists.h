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

using db::customProxiesProvider;
using db::globalRulesProvider;
using db::mitmModulesProvider;
using db::profileGroupsCountProvider;
using db::profileRulesProvider;
using db::profilesProvider;
using db::proxyDialersProvider;
using db::proxyGroupsProvider;
using db::profileDisabledRuleIdsProvider;
using db::scriptsProvider;

} // namespace kolven::providers
