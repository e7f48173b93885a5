// The editor's live issues of one custom profile: at once below the work limit, on a worker for
// the newest input above it, empty without data.
#include "providers/custom_issues_state.h"

#include "platform/reactive/provider_container.h"
#include "providers/value_notifier.h"
#include "util/rule_target.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;

namespace {

// Runs the event loop in slices of at most 5 ms, because a worker's answer is delivered through
// it. After five seconds it gives up silently, so callers must check the condition again.
void waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// groups groups of one member each ("DIRECT"), plus one rule whose target is missingTarget.
IssueInput profileOf(int groups, const QString& missingTarget)
{
    IssueInput in;
    // The built-in targets and the group names are all registered as valid, which leaves
    // missingTarget as the single unknown name.
    for (const QString& t : util::baseTargetNames())
        in.data.ruleTargets.insert(t);
    for (int i = 0; i < groups; ++i) {
        models::ProxyGroup g;
        g.id = i + 1;
        g.name = QStringLiteral("G%1").arg(i);
        g.proxies = QStringList{QStringLiteral("DIRECT")};
        in.data.proxyGroups.push_back(g);
        in.data.ruleTargets.insert(g.name);
    }
    models::Rule r;
    // Issues are keyed by rule id, so the tests look this rule up under 7.
    r.id = 7;
    r.ruleAction = models::RuleAction::DOMAIN;
    r.content = QStringLiteral("example.com");
    r.ruleTarget = missingTarget;
    in.rules = {r};
    return in;
}

class Target final : public ValueNotifier<int> { };
// Lets a test change the profile input step by step: the input provider watches this number.
const reactive::NotifierProvider<Target> targetProvider{"targetProvider"};

} // namespace

TEST(CustomProfileIssuesState, SmallProfilesAreCheckedAtOnceAndLargeOnesOnAWorker)
{
    // 999 groups of one member and one rule: 1999 units, at once; one group more, on a worker.
    for (int groups : {999, 1000}) {
        // Work is two units per group, itself and its member, plus one for the rule: 999 groups
        // give 1999 and 1000 give 2001, on either side of the limit.
        reactive::ProviderContainer root(
            {customProfileIssueInputProvider(5).overrideWithValue(profileOf(groups, QStringLiteral("Nowhere")))});
        // The subscription keeps the issues provider alive between reads, so a worker's answer has
        // somewhere to arrive.
        auto sub = root.listen(customProfileIssuesProvider(5), [](const models::CustomProfileIssues&) { });
        const auto& first = root.read(customProfileIssuesProvider(5));
        if (groups == 999) {
            // No events have been processed at this point, so the issue must come from the build
            // itself.
            ASSERT_EQ(first.rules.size(), 1u);
            EXPECT_TRUE(std::holds_alternative<models::MissingTargetIssue>(first.rules.at(7).front()));
            continue;
        }
        EXPECT_TRUE(first.rules.empty()) << "the first build shows nothing until the worker answers";
        waitUntil([&] { return !root.read(customProfileIssuesProvider(5)).rules.empty(); });
        EXPECT_EQ(root.read(customProfileIssuesProvider(5)).rules.count(7), 1u);
    }
}

TEST(CustomProfileIssuesState, WithoutDataThereAreNoIssues)
{
    reactive::ProviderContainer root({customProfileIssueInputProvider(5).overrideWithValue(std::nullopt)});
    EXPECT_EQ(root.read(customProfileIssuesProvider(5)), models::CustomProfileIssues{});
}

TEST(CustomProfileIssuesState, ALargeProfileChangedDuringItsCheckEndsWithTheNewestIssues)
{
    // Each new number gives a new input that names another missing target. With 1500 groups the
    // work is 3001 units, so each check goes to a worker.
    reactive::ProviderContainer root({customProfileIssueInputProvider(5).overrideWith([](reactive::Ref& ref) {
        const int n = ref.watch(targetProvider);
        return std::optional(profileOf(1500, QStringLiteral("Missing%1").arg(n)));
    })});
    auto sub = root.listen(customProfileIssuesProvider(5), [](const models::CustomProfileIssues&) { });
    // The three changes follow without an event loop run between them, so the first check's answer
    // can't have been taken in before the last change.
    for (int n = 1; n <= 3; ++n)
        root.read(targetProvider.notifier())->setValue(n);
    auto newest = [&] {
        const auto& rules = root.read(customProfileIssuesProvider(5)).rules;
        // The issue carries the target's name, so a late answer for Missing0, Missing1 or Missing2
        // would not satisfy this.
        return rules.count(7) && rules.at(7).front() == models::CustomIssue(models::MissingTargetIssue{QStringLiteral("Missing3")});
    };
    waitUntil(newest);
    EXPECT_TRUE(newest());
    // Once the newest result is shown, no further check may be outstanding.
    EXPECT_FALSE(root.read(customProfileIssuesProvider(5).notifier())->checking());
}
