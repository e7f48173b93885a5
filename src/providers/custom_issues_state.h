#pragma once

// The issues of one custom profile kept current for its editor: small profiles are checked at
// once, large ones on a worker for the newest input only.

#include "platform/reactive/providers.h"
#include "providers/custom_issues.h"
#include "util/latest_compute.h"

#include <memory>
#include <optional>

namespace kolven::providers {

// What the whole-profile check reads, none until the profile's rows have loaded.
[[nodiscard]] std::optional<IssueInput> customProfileIssueInputOf(reactive::Ref& ref, qint64 profileId);
inline const reactive::ProviderFamily<std::optional<IssueInput>, qint64> customProfileIssueInputProvider{
    "customProfileIssueInputProvider", customProfileIssueInputOf};

class CustomProfileIssuesState final : public reactive::Notifier<models::CustomProfileIssues> {
public:
    models::CustomProfileIssues build(reactive::Ref& ref) override;
    // Whether a background check is under way.
    [[nodiscard]] bool checking() const { return m_check && m_check->isRunning(); }

private:
    // The state for input, or none when it is left to the worker.
    std::optional<models::CustomProfileIssues> take(const std::optional<IssueInput>& input);

    std::shared_ptr<util::LatestCompute<IssueInput, models::CustomProfileIssues>> m_check;
};

inline const reactive::NotifierFamily<CustomProfileIssuesState, qint64> customProfileIssuesProvider{
    "customProfileIssuesProvider"};

} // namespace kolven::providers
