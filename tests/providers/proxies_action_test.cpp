// Proxy selection and delay tests on the fake clock, against a core answered by hand.
#include "action_test_support.h"

#include "config/proxy_groups.h"
#include "database/profile_notifiers.h"
#include "providers/busy_state.h"
#include "providers/core_status.h"
#include "providers/delay_state.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using core::CoreMethod;
using runtime::Millis;

namespace {

models::Proxy proxyNamed(const QString& name)
{
    return models::Proxy{name, QStringLiteral("Shadowsocks"), std::nullopt, std::nullopt};
}

// now is the member the group has selected, and target resolution follows it from group to group.
// A missing testUrl means that the group sets none of its own.
models::Group groupOf(const QString& name, std::vector<models::Proxy> members, std::optional<QString> testUrl = std::nullopt,
                    std::optional<QString> now = std::nullopt)
{
    models::Group g;
    g.name = name;
    g.all = std::move(members);
    g.testUrl = std::move(testUrl);
    g.now = std::move(now);
    return g;
}

// Each test starts with one current profile, id 1, whose stored selection for group "G" is "A".
// The rollback tests depend on that value: "A" is what a failed switch has to bring back.
struct ProxiesActionTest : ::testing::Test {
    std::unique_ptr<ActionHarness> h;
    std::shared_ptr<ProxiesAction> action;

    void SetUp() override
    {
        models::Profile p = fileProfile(1, QStringLiteral("Sub"));
        p.selectedMap.insert(QStringLiteral("G"), QStringLiteral("A"));
        h = std::make_unique<ActionHarness>(std::vector<models::Profile>{p}, 1);
        action = h->c->read(proxiesActionProvider.notifier());
    }
    void TearDown() override
    {
        // The action came out of the harness's container, so this reference is dropped before the
        // harness goes.
        action.reset();
        h.reset();
    }
    QString selection(const QString& g)
    {
        const auto p = h->c->read(currentProfileProvider);
        const QString* v = p ? p->selectedMap.find(g) : nullptr;
        return v ? *v : QStringLiteral("<none>");
    }
    void publish(std::vector<models::Group> groups)
    {
        // The provider holds a shared pointer to a constant list, so a change means publishing a
        // whole new list.
        h->c->read(groupsProvider.notifier())->setState(std::make_shared<const std::vector<models::Group>>(std::move(groups)));
    }
    // Holds only tests that are queued or running; an empty map means that nothing is left under
    // test.
    std::map<QString, DelayTestPhase> phases() { return h->c->read(pendingDelayTestsProvider); }
    int count(DelayTestPhase phase)
    {
        int n = 0;
        for (const auto& [key, p] : phases())
            n += p == phase;
        return n;
    }
};

} // namespace

// The choices fall at 0, 400 and 800 ms and each one restarts the wait. At 1200 ms nothing has
// been sent; by 1450 ms, which is 650 ms after "D", exactly one request has gone out.
TEST_F(ProxiesActionTest, ABurstOfChoicesSendsOnlyTheLastAndAFailureRestoresTheSelectionBeforeTheBurst)
{
    for (const char* choice : {"B", "C", "D"}) {
        action->changeProxyDebounce(QStringLiteral("G"), QString::fromLatin1(choice));
        h->pump();
        EXPECT_EQ(selection(QStringLiteral("G")), QString::fromLatin1(choice)) << "every choice shows at once";
        h->advance(Millis(400));
    }
    EXPECT_EQ(h->core->count(CoreMethod::proxySelect), 0);
    h->advance(Millis(250));
    ASSERT_EQ(h->core->count(CoreMethod::proxySelect), 1);
    EXPECT_EQ(h->core->of(CoreMethod::proxySelect).front()->arguments, (Json{{"group-name", "G"}, {"proxy-name", "D"}}));
    // The selection must go back to "A", the value before the first choice, and not to "C", the
    // one just before the failed choice. "B" and "C" were never sent, so the core has not
    // confirmed either.
    h->core->fail(CoreMethod::proxySelect, QStringLiteral("no_response"));
    ASSERT_TRUE(h->pumpUntil([&] { return selection(QStringLiteral("G")) == QStringLiteral("A"); }));
    ASSERT_EQ(h->services->banners.size(), 1u);
    EXPECT_EQ(h->services->banners.front(), QStringLiteral("Failed to switch proxy; the previous selection has been restored"));
}

// One answer of the core to a selection of "B" in the given group, with the stored selection and
// the number of close-all requests it must lead to.
struct CoreAnswer {
    const char* name;
    Json answer;
    const char* group;
    QString selectionAfter;
    int resets;
};

struct ProxiesActionAnswer : ProxiesActionTest, ::testing::WithParamInterface<CoreAnswer> { };

TEST_P(ProxiesActionAnswer, DecidesRollbackAndConnectionHandling)
{
    const CoreAnswer& c = GetParam();
    int resets = 0;
    // A standing handler answers without the test's help, so the close-all request completes and
    // is counted.
    h->core->standing[CoreMethod::connectionCloseAll] = [&resets](const Json&) {
        ++resets;
        return Json();
    };
    // Calls the undebounced form, so the request goes out without moving the clock.
    auto done = spawnVoid(action->changeProxy(QString::fromLatin1(c.group), QStringLiteral("B")));
    ASSERT_TRUE(h->pumpUntil([&] { return !h->core->waiting(CoreMethod::proxySelect).empty(); }));
    h->core->answer(CoreMethod::proxySelect, c.answer);
    ASSERT_TRUE(h->pumpUntil([&] { return done->done; }));
    // One more turn gives a close-all request that the selection did not wait for the chance to
    // show up; the rows expecting 0 would otherwise be checked too early.
    h->pump();
    EXPECT_FALSE(done->error) << "a selection never fails its caller";
    EXPECT_EQ(selection(QString::fromLatin1(c.group)), c.selectionAfter);
    EXPECT_EQ(resets, c.resets);
}

// A message that is not empty means failure whatever changed says: "G" goes from "A" to "B" and
// back, with no reset. "H" had no entry, so its rollback stores an empty selection. With an empty
// message "B" stays, and changed alone decides whether connections are closed.
INSTANTIATE_TEST_SUITE_P(ProxiesActionTest, ProxiesActionAnswer, ::testing::ValuesIn(std::vector<CoreAnswer>{
    {"message counts as failure even when changed", Json{{"message", "nope"}, {"changed", true}}, "G", "A", 0},
    {"no stored selection rolls back to empty", Json{{"message", "nope"}, {"changed", false}}, "H", "", 0},
    {"unchanged leaves connections alone", Json{{"message", ""}, {"changed", false}}, "G", "B", 0},
    {"changed closes the connections", Json{{"message", ""}, {"changed", true}}, "G", "B", 1},
}), kolven::case_tables::CaseName());

// Requests go out at 0, 200 and 400 ms. After the third there is no further wait, and the empty
// list is accepted as the answer.
TEST_F(ProxiesActionTest, AnEmptyGroupListIsAskedForThreeTimesTwoHundredMillisecondsApart)
{
    int asked = 0;
    h->core->standing[CoreMethod::proxyList] = [&asked](const Json&) {
        ++asked;
        return Json{{"proxies", Json::object()}, {"all", Json::array()}};
    };
    // Starts from a list with content, so that the empty list at the end proves a replacement and
    // not just an untouched start value.
    publish({groupOf(QStringLiteral("old"), {proxyNamed(QStringLiteral("x"))})});
    auto done = spawnVoid(action->updateGroups());
    // The same 200 is expected in both rounds, so nextDue gives the time left and not a clock
    // reading. Stopping at 199 ms shows that the retry does not come early, and the last
    // millisecond sets it off.
    for (int attempt = 1; attempt < 3; ++attempt) {
        // The retry waits on the clock once the attempt's list was built.
        ASSERT_TRUE(h->pumpUntil([&] { return h->clock.nextDue() == Millis(200); }));
        EXPECT_EQ(asked, attempt);
        h->clock.advance(Millis(199));
        h->pump();
        EXPECT_EQ(asked, attempt);
        h->clock.advance(Millis(1));
        h->pump();
    }
    ASSERT_TRUE(h->pumpUntil([&] { return done->done; }));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(h->c->read(groupsProvider)->empty()) << "the third empty list is published";
}

// With 32 slots, 40 tests give 32 running and 8 queued; the single test of the second job makes 9
// queued. Five answers free five slots, which are refilled at once and leave 4 queued. Results and
// phases reach their providers in batches, not one by one.
TEST_F(ProxiesActionTest, FortyTestsRunThirtyTwoAtOnceAndPublishInBatches)
{
    std::vector<models::Proxy> members;
    for (int i = 0; i < 40; ++i)
        members.push_back(proxyNamed(QStringLiteral("p%1").arg(i)));
    auto done = spawnVoid(action->delayTest(members, QStringLiteral("http://t")));
    h->pump();
    EXPECT_EQ(count(DelayTestPhase::running), 32);
    EXPECT_EQ(count(DelayTestPhase::queued), 8);
    EXPECT_EQ(int(h->core->waiting(CoreMethod::proxyTestDelay).size()), 32);
    EXPECT_EQ(h->core->of(CoreMethod::proxyTestDelay).front()->arguments,
              (Json{{"proxy-name", "p0"}, {"test-url", "http://t"}, {"timeout", 8000}}));

    // A second job behind the full pool announces everything as queued.
    auto second = spawnVoid(action->proxyDelayTest(proxyNamed(QStringLiteral("q")), QStringLiteral("http://t")));
    h->pump();
    EXPECT_EQ(count(DelayTestPhase::queued), 9);

    const int sortBefore = h->c->read(sortNumProvider);
    // The five answers carry different names, so the batch must show five entries under the one
    // test URL.
    for (int i = 0; i < 5; ++i)
        h->core->answer(CoreMethod::proxyTestDelay, Json{{"name", QStringLiteral("p%1").arg(i).toStdString()}, {"url", "http://t"}, {"value", 100 + i}});
    h->pump();
    // Finished results are held back until the batch timer fires. The 300 ms advance below brings
    // all five out together.
    EXPECT_TRUE(h->c->read(delayDataSourceProvider).empty()) << "nothing is published from inside a test";
    EXPECT_EQ(int(h->core->waiting(CoreMethod::proxyTestDelay).size()), 32) << "finished slots go to the waiting tests";
    h->advance(Millis(300));
    EXPECT_EQ(h->c->read(delayDataSourceProvider).at(QStringLiteral("http://t")).size(), 5u);
    EXPECT_EQ(count(DelayTestPhase::running), 32);
    EXPECT_EQ(count(DelayTestPhase::queued), 4);

    h->core->answerAll(CoreMethod::proxyTestDelay, Json{{"name", "p"}, {"url", "http://t"}, {"value", 1}});
    ASSERT_TRUE(h->pumpUntil([&] { return h->core->waiting(CoreMethod::proxyTestDelay).empty(); }));
    h->core->answerAll(CoreMethod::proxyTestDelay, Json{{"name", "p"}, {"url", "http://t"}, {"value", 1}});
    // The condition itself answers requests, because each round of answers frees slots and starts
    // tests that were not waiting before. A single answerAll could miss those and leave the jobs
    // open.
    ASSERT_TRUE(h->pumpUntil([&] {
        h->core->answerAll(CoreMethod::proxyTestDelay, Json{{"name", "p"}, {"url", "http://t"}, {"value", 1}});
        return done->done && second->done;
    }));
    EXPECT_TRUE(phases().empty());
    // The counter moves once for the whole list, not once for each batch, and the single-proxy job
    // leaves it alone.
    EXPECT_EQ(h->c->read(sortNumProvider), sortBefore + 1) << "only the whole-list test re-sorts";
}

// Of 34 tests, 32 start and 2 wait. Once a test fails with transport_disconnected, freed slots
// must not start the last two, so the request count stays at 32 although the other open requests
// are answered normally.
TEST_F(ProxiesActionTest, ALostTransportEndsTheJobsRemainingTestsWithoutRequests)
{
    std::vector<models::Proxy> members;
    for (int i = 0; i < 34; ++i)
        members.push_back(proxyNamed(QStringLiteral("p%1").arg(i)));
    auto done = spawnVoid(action->delayTest(members, QStringLiteral("http://t")));
    h->pump();
    h->core->fail(CoreMethod::proxyTestDelay, QStringLiteral("transport_disconnected"));
    h->pump();
    h->core->answerAll(CoreMethod::proxyTestDelay, Json{{"name", "p"}, {"url", "http://t"}, {"value", 1}});
    ASSERT_TRUE(h->pumpUntil([&] { return done->done; }));
    EXPECT_EQ(h->core->count(CoreMethod::proxyTestDelay), 32) << "the two queued tests sent nothing";
    EXPECT_TRUE(phases().empty()) << "started keys finished, never-started ones released";
}

// The phases are checked right after the status change, with no pump between, so clearing them
// must happen within the change. The answer with value 5 arrives afterwards, for a test that no
// longer counts.
TEST_F(ProxiesActionTest, TheCoreGoingAwayClearsEveryPhaseAndDropsLateResults)
{
    auto done = spawnVoid(action->proxyDelayTest(proxyNamed(QStringLiteral("a")), QStringLiteral("http://t")));
    h->pump();
    EXPECT_EQ(phases().size(), 1u);
    h->c->read(coreStatusProvider.notifier())->setState(core::CoreStatus::disconnected);
    EXPECT_TRUE(phases().empty());
    h->core->answer(CoreMethod::proxyTestDelay, Json{{"name", "a"}, {"url", "http://t"}, {"value", 5}});
    ASSERT_TRUE(h->pumpUntil([&] { return done->done; }));
    // Longer than the 300 ms batch time, so an empty map means that the result was dropped and is
    // not merely still waiting to be published.
    h->advance(Millis(400));
    EXPECT_TRUE(h->c->read(delayDataSourceProvider).empty());

    // A delay the core reports by itself is published within 300 ms.
    action->setDelay(models::Delay{QStringLiteral("a"), QStringLiteral("http://t"), 7});
    // The status is still disconnected here, so a delay handed to setDelay directly is published
    // regardless of it.
    h->advance(Millis(300));
    EXPECT_EQ(h->c->read(delayDataSourceProvider).at(QStringLiteral("http://t")).at(QStringLiteral("a")), 7);
}

TEST_F(ProxiesActionTest, TargetsFollowGroupSelectionsWithTheTestUrlOfTheLastGroupFollowed)
{
    publish({groupOf(QStringLiteral("Outer"), {proxyNamed(QStringLiteral("Inner"))}, QStringLiteral("http://outer"),
                   QStringLiteral("Inner")),
             groupOf(QStringLiteral("Inner"), {proxyNamed(QStringLiteral("x"))}, std::nullopt, QStringLiteral("x")),
             groupOf(QStringLiteral("Set"), {proxyNamed(QStringLiteral("y"))}, QStringLiteral(" http://set "),
                   QStringLiteral("y"))});
    const auto targets = action->resolveTargets({
        DelayRequest{{proxyNamed(QStringLiteral("Outer")), proxyNamed(QStringLiteral("Set")), proxyNamed(QStringLiteral("z")),
                      proxyNamed(QStringLiteral("z"))},
                     QStringLiteral("http://pair")},
    });
    ASSERT_EQ(targets.size(), 3u) << "a duplicate key is tested once";
    EXPECT_EQ(targets[0], (DelayTestTarget{QStringLiteral("x"), QStringLiteral("http://pair"),
                                           config::delayTestKey(QStringLiteral("http://pair"), QStringLiteral("x"))}))
        << "the last group followed sets no URL, so the pair's counts even though the outer group sets one";
    EXPECT_EQ(targets[1].testUrl, QStringLiteral("http://set"));
    EXPECT_EQ(targets[2].proxyName, QStringLiteral("z"));
}

// The search "hk" leaves only "hk-1" of the two members, so one request is right. The second call
// finds the group marked as under test and finishes at once, without a request; the mark goes when
// the first call ends.
TEST_F(ProxiesActionTest, APageTestRunsOncePerGroupOnTheMembersMatchingTheSearch)
{
    publish({groupOf(QStringLiteral("G"), {proxyNamed(QStringLiteral("hk-1")), proxyNamed(QStringLiteral("us-1"))})});
    h->c->read(queryProvider(QueryTag::proxies).notifier())->setState(QStringLiteral("hk"));
    auto first = spawnVoid(action->delayTestPageGroup(QStringLiteral("G")));
    auto again = spawnVoid(action->delayTestPageGroup(QStringLiteral("G")));
    h->pump();
    EXPECT_TRUE(again->done) << "a page test of a group already under test does nothing";
    ASSERT_EQ(h->core->count(CoreMethod::proxyTestDelay), 1);
    EXPECT_EQ(h->core->of(CoreMethod::proxyTestDelay).front()->arguments.value("proxy-name", ""), "hk-1");
    EXPECT_TRUE(h->c->read(delayTestingGroupsProvider).contains(QStringLiteral("G")));
    h->core->answer(CoreMethod::proxyTestDelay, Json{{"name", "hk-1"}, {"url", ""}, {"value", 3}});
    ASSERT_TRUE(h->pumpUntil([&] { return first->done; }));
    EXPECT_FALSE(h->c->read(delayTestingGroupsProvider).contains(QStringLiteral("G")));
}

// The busy key is "provider_" followed by the provider's name. Unlike a failed selection, a failed
// refresh is passed on to the caller, so clearing the mark has to happen on the error path too.
TEST_F(ProxiesActionTest, AProviderRefreshEndsItsBusyMarkAlsoOnFailure)
{
    h->c->read(providersProvider.notifier())->setState({models::ExternalProvider{QStringLiteral("sub"), QStringLiteral("Proxy")}});
    auto refresh = spawnVoid(action->updateProvider(models::ExternalProvider{QStringLiteral("sub"), QStringLiteral("Proxy")}));
    h->pump();
    EXPECT_TRUE(h->c->read(updatingKeysProvider).contains(QStringLiteral("provider_sub")));
    h->core->fail(CoreMethod::providerUpdate, QStringLiteral("provider_not_found"));
    ASSERT_TRUE(h->pumpUntil([&] { return refresh->done; }));
    EXPECT_TRUE(refresh->error);
    EXPECT_FALSE(h->c->read(updatingKeysProvider).contains(QStringLiteral("provider_sub")));
}
