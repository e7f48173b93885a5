#pragma once

// Finding and renaming the names that the parts of a profile use to refer to each other. A rename
// is a map from old to new name; names are compared exactly; every renamer returns a new record.

#include "models/profile.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/rule.h"

#include <map>

namespace kolven::models {

using Renames = StringMap;

struct RuleReferences {
    [[nodiscard]] static QStringList ruleSets(const Rule& rule);
    [[nodiscard]] static Rule renamedRuleSets(const Rule& rule, const Renames& renames);
};

struct ProxyGroupReferences {
    [[nodiscard]] static ProxyGroup renamedProxies(const ProxyGroup& group, const Renames& renames);
};

struct ProfileReferences {
    // membersBefore: each group's member names before the rename, keyed by the old group name.
    [[nodiscard]] static Profile renamedPicks(const Profile& profile, const Renames& renames, bool renamingGroups,
        const std::map<QString, QStringList>& membersBefore);
};

struct ProfileOverridesReferences {
    [[nodiscard]] static StringSet ruleSets(const ProfileOverrides& overrides);
    [[nodiscard]] static StringSet dnsProxies(const ProfileOverrides& overrides);
    [[nodiscard]] static std::optional<QString> ntpProxy(const ProfileOverrides& overrides);
    [[nodiscard]] static ProfileOverrides renamedRuleSets(const ProfileOverrides& overrides, const Renames& renames);
    [[nodiscard]] static ProfileOverrides renamedProxies(const ProfileOverrides& overrides, const Renames& renames);
    [[nodiscard]] static ProfileOverrides renamedProxyProviders(const ProfileOverrides& overrides, const Renames& renames);
};

// The proxy names one DNS server text is reached through.
[[nodiscard]] QStringList dnsServerProxies(const QString& server);
[[nodiscard]] QString renamedDnsServer(const QString& server, const Renames& renames);

// The candidates still referenced by groups, rules, dialers or the overrides, in candidate order.
[[nodiscard]] QStringList proxyNamesInUse(const QStringList& candidates, const QStringList& dialerTargets,
    const std::vector<ProxyGroup>& groups, const ProfileOverrides& overrides, const QStringList& ruleTargets);

// The rule-set names a "rule-set:" text names; a policy pattern without a later "," runs to the end.
[[nodiscard]] QStringList ruleSetsIn(const QString& text, bool policyPattern);
[[nodiscard]] QString renamedRuleSetsIn(const QString& text, const Renames& renames, bool policyPattern);
// The percent-decoded text, or the text itself when it is not valid percent-encoding.
[[nodiscard]] QString decodedOrSelf(const QString& text);

} // namespace kolven::models
