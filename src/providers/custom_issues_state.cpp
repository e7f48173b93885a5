/*
 * Gathers what the issue check of one custom profile reads and keeps the resulting issues as
 * notifier state. customProfileIssueInputOf joins rows, rules and overrides into one IssueInput;
 * build listens to that input and hands each new value to take. take either returns the issues at
 * once or starts m_check, whose result reaches the state later through setState. build has to
 * create m_check before it first calls take.
 */
#include "providers/custom_issues_state.h"

#include "database/group_notifiers.h"
#include "database/resource_notifiers.h"
#include "database/rule_notifiers.h"
#include "models/renaming.h"
#include "providers/custom_profile_data.h"
#include "providers/profile_state.h"

namespace kolven::providers {

std::optional<IssueInput> customProfileIssueInputOf(reactive::Ref& ref, qint64 profileId)
{
    auto data = ref.watch(customProfileDataProvider(profileId));
    const auto proxies = ref.watch(database::customProxiesProvider.select(
        [](const reactive::AsyncValue<std::vector<models::CustomProxy>>& v) {
            const auto* list = v.valueOrNull();
            return list ? *list : std::vector<models::CustomProxy>{};
        }));
    auto rules = ref.watch(database::profileRulesProvider(profileId).select(
        [](const reactive::AsyncValue<std::vector<models::Rule>>& v) {
            const auto* list = v.valueOrNull();
            return list ? *list : std::vector<models::Rule>{};
        }));
    const auto overrides = ref.watch(profileProvider(profileId).select([](const std::optional<models::Profile>& p) {
        return p ? p->overrides : models::ProfileOverrides{};
    }));
    if (!data)
        return std::nullopt;
    IssueInput in;
    const models::StringSet& named = data->namedProxies();
    for (const auto& p : proxies) {
        const QString name = p.name();
        // A proxy goes on to the dialer check only if it has a dialer and its name is in
        // namedProxies; one of the two is not enough.
        if (data->dialers.find(name) && named.contains(name))
            in.dialed.push_back(p);
    }
    // While custom DNS is off, its proxy names stay out of the input; NTP below works the same
    // way.
    if (overrides.customDnsEnabled())
        for (const QString& name : models::ProfileOverridesReferences::dnsProxies(overrides))
            in.dnsProxies << name;
    if (overrides.customNtpEnabled())
        in.ntpProxy = models::ProfileOverridesReferences::ntpProxy(overrides);
    in.rules = std::move(rules);
    // Moved out last, because the loop above still reads data->dialers and named.
    in.data = std::move(*data);
    return in;
}

models::CustomProfileIssues CustomProfileIssuesState::build(reactive::Ref& ref)
{
    m_check = std::make_shared<util::LatestCompute<IssueInput, models::CustomProfileIssues>>(
        [](IssueInput input) { return collectIssues(input); },
        [this](models::CustomProfileIssues out) {
            if (mounted())
                setState(std::move(out));
        });
    // The weak pointer keeps this callback from prolonging the life of the worker it cancels.
    ref.onDispose([check = std::weak_ptr(m_check)] {
        if (auto c = check.lock())
            c->cancel();
    });
    // Listened to rather than watched, so that this notifier and its worker outlive each change
    // and the last issues stay shown until the newer ones arrive.
    const auto input = customProfileIssueInputProvider(ref.argument<qint64>());
    ref.listen(input, [this](const std::optional<IssueInput>& next) {
        if (auto now = take(next))
            setState(std::move(*now));
    });
    // When the first check goes to the worker, the state starts as an empty set of issues.
    return take(ref.read(input)).value_or(models::CustomProfileIssues{});
}

std::optional<models::CustomProfileIssues> CustomProfileIssuesState::take(const std::optional<IssueInput>& input)
{
    if (!input) {
        m_check->cancel();
        return models::CustomProfileIssues{};
    }
    if (!issuesRunInBackground(*input)) {
        // An older background run must not finish later and overwrite this newer answer.
        m_check->cancel();
        return collectIssues(*input);
    }
    m_check->run(*input);
    return std::nullopt;
}

} // namespace kolven::providers
