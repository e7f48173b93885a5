#pragma once

#include "models/custom_issue.h"
#include "models/proxy_group.h"

#include <map>
#include <memory>
#include <mutex>

namespace kolven::models {

// The names one custom profile declares, for the reference checks of its editor.
struct CustomProfileData {
    std::vector<ProxyGroup> proxyGroups;
    StringSet proxyProviders;
    StringSet ruleProviders;
    StringSet ruleTargets;
    StringSet proxies;
    StringMap dialers;

    // The custom proxies some group lists among its members, in first-listed order; computed
    // once per record instance.
    [[nodiscard]] const StringSet& namedProxies() const;
    [[nodiscard]] bool isRuleTarget(const QString& name) const;
    [[nodiscard]] QString toString() const;

    friend bool operator==(const CustomProfileData& a, const CustomProfileData& b)
    {
        return a.proxyGroups == b.proxyGroups && a.proxyProviders == b.proxyProviders && a.ruleProviders == b.ruleProviders
            && a.ruleTargets == b.ruleTargets && a.proxies == b.proxies && a.dialers == b.dialers;
    }

private:
    // Remembered with this instance only: a copy starts empty and computes its own.
    struct InstanceCache {
        InstanceCache() = default;
        InstanceCache(const InstanceCache&) { }
        InstanceCache& operator=(const InstanceCache&)
        {
            std::lock_guard lock(mutex);
            named.reset();
            return *this;
        }
        std::mutex mutex;
        std::unique_ptr<const StringSet> named;
    };
    mutable InstanceCache m_cache;
};

using IssueList = std::vector<CustomIssue>;

// The results of the custom-profile checks; maps hold only items with an issue.
struct CustomProfileIssues {
    std::map<qint64, IssueList> proxyGroups;
    std::map<qint64, IssueList> rules;
    std::map<qint64, IssueList> dialers;
    IssueList dns;
    IssueList ntp;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const CustomProfileIssues&, const CustomProfileIssues&) = default;
};

} // namespace kolven::models
