#pragma once

#include "models/custom_issue.h"
#include "models/custom_profile_data.h"
#include "models/custom_proxy.h"
#include "models/rule.h"

#include <optional>
#include <vector>

namespace kolven::providers {

// Checks of this much work or more (groups plus members, plus rules) run on a background worker.
inline constexpr std::size_t kBackgroundIssueWork = 2000;

// The loop of groups from group back to itself through the profile's other groups, or none.
[[nodiscard]] std::optional<QStringList> proxyGroupLoop(const models::ProxyGroup& group,
                                                        const std::vector<models::ProxyGroup>& groups);
// The issues of one stored or edited group, in the order the editor shows them.
[[nodiscard]] models::IssueList proxyGroupIssues(const models::ProxyGroup& group, const models::CustomProfileData& data);
// At most one issue.
[[nodiscard]] models::IssueList customRuleIssues(const models::Rule& rule, const models::CustomProfileData& data);
// At most one issue for the dialer setting of a custom proxy.
[[nodiscard]] models::IssueList proxyDialerIssues(const models::CustomProxy& proxy, const std::optional<QString>& target,
                                                  const models::CustomProfileData& data);
// Groups plus their members.
[[nodiscard]] std::size_t groupWorkOf(const models::CustomProfileData& data);

struct IssueInput {
    models::CustomProfileData data;
    std::vector<models::CustomProxy> dialed;
    QStringList dnsProxies;
    std::optional<QString> ntpProxy;
    std::vector<models::Rule> rules;
    friend bool operator==(const IssueInput&, const IssueInput&) = default;
};
// Pure; runs on a worker for large profiles.
[[nodiscard]] models::CustomProfileIssues collectIssues(const IssueInput& input);
// Whether collectIssues of input belongs on a background worker.
[[nodiscard]] bool issuesRunInBackground(const IssueInput& input);

} // namespace kolven::providers
