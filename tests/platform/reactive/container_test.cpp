/*
 * Builds small graphs of providers in a ProviderContainer and checks which builds run, what
 * listeners hear and when state is dropped. A typical test listens to a derived provider, changes
 * a source through its notifier and compares build counters and recorded values. Disposal and
 * delayed builds wait for the fake clock, so a test must drain microtasks or advance time before
 * it checks them. Whatever the build functions capture is declared before the container and so
 * outlives it. The last test exercises the shared item list on its own.
 */
#include "platform/reactive/providers.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace kolven::reactive;
using kolven::runtime::FakeScheduler;
using kolven::runtime::Millis;

namespace {

// Starts at 0, so after increments alone the value is their number, which the expected figures
// below rely on.
struct Counter : Notifier<int> {
    int build(Ref&) override { return 0; }
    void increment() { setState(state() + 1); }
};

// The equality decides whether a published point counts as a change, so two points with the same
// coordinates are the same value to listeners.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct PointNotifier : Notifier<Point> {
    Point build(Ref&) override { return {}; }
};

enum class Tag { profiles, proxies };
// This text becomes the argument part of a family member's name, as in "flags(Tag.profiles)".
QString toString(Tag t)
{
    return t == Tag::profiles ? QStringLiteral("Tag.profiles") : QStringLiteral("Tag.proxies");
}

// The clock is a member, so it outlives the containers, which are locals of the test body. The
// aliases of this type below only give each group of tests its own suite name.
struct Fixture : ::testing::Test {
    FakeScheduler clock;
};

} // namespace

// ---- dependency tracking ---------------------------------------------------------------

using DependencyTracking = Fixture;

TEST_F(DependencyTracking, RecollectsDependenciesOnEveryBuild)
{
    NotifierProvider<Counter> useA("useA", Lifetime::keepAlive);
    NotifierProvider<Counter> a("a", Lifetime::keepAlive);
    NotifierProvider<Counter> b("b", Lifetime::keepAlive);
    int builds = 0;
    Provider<int> picked("picked", [&](Ref& ref) {
        ++builds;
        // An even useA picks a and an odd one picks b. The branch not taken is not watched in that
        // build, so its changes must not cause another.
        return ref.watch(useA) % 2 == 0 ? ref.watch(a) : ref.watch(b);
    });
    ProviderContainer c;
    std::vector<int> seen;
    auto sub = c.listen(picked, [&](const int& v) { seen.push_back(v); });
    EXPECT_EQ(builds, 1);

    c.read(b.notifier())->increment(); // not watched yet
    EXPECT_EQ(builds, 1);
    c.read(a.notifier())->increment();
    EXPECT_EQ(builds, 2);
    c.read(useA.notifier())->increment(); // now b, not a
    c.read(a.notifier())->increment();
    EXPECT_EQ(builds, 3);
    c.read(b.notifier())->increment();
    EXPECT_EQ(builds, 4);
    // Three rebuilds give only two calls. a going to 1 announces 1; the switch to b also yields 1,
    // because b was raised earlier, so nothing is announced; b going to 2 announces 2.
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(DependencyTracking, DiamondRebuildsOnceWithConsistentValues)
{
    NotifierProvider<Counter> src("src", Lifetime::keepAlive);
    Provider<int> left("left", [&](Ref& ref) { return ref.watch(src) + 1; });
    Provider<int> right("right", [&](Ref& ref) { return ref.watch(src) * 10; });
    std::vector<std::pair<int, int>> builds;
    Provider<int> join("join", [&](Ref& ref) {
        const int l = ref.watch(left);
        const int r = ref.watch(right);
        // Records the pair each build saw. With src at 2 the right pair is 3 and 20; a pair such
        // as 3 and 0 would mean join ran before right had caught up.
        builds.emplace_back(l, r);
        return l + r;
    });
    ProviderContainer c;
    auto sub = c.listen(join, [](const int&) {});
    c.read(src.notifier())->setValue(2);
    EXPECT_EQ(builds, (std::vector<std::pair<int, int>>{{1, 0}, {3, 20}}));
    EXPECT_EQ(c.read(join), 23);
}

TEST_F(DependencyTracking, EqualValueNotifiesNobodyAndUpdateSkipsEqualResults)
{
    NotifierProvider<PointNotifier> point("point", Lifetime::keepAlive);
    int builds = 0;
    Provider<int> sum("sum", [&](Ref& ref) {
        ++builds;
        auto p = ref.watch(point);
        return p.x + p.y;
    });
    ProviderContainer c;
    int heard = 0;
    auto sub = c.listen(point, [&](const Point*, const Point&) { ++heard; });
    // This subscription builds sum and keeps it live, so a needless rebuild would show in the
    // counter.
    auto sub2 = c.listen(sum, [](const int&) {});
    auto n = c.read(point.notifier());
    // Equal to what build returned, so neither the direct listener nor the watcher of point may
    // react. The update on the next line returns its argument unchanged and is held to the same
    // rule.
    n->setValue(Point{0, 0});
    n->update([](Point p) { return p; });
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(builds, 1);
    n->update([](Point p) {
        p.x = 4;
        return p;
    });
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(c.read(sum), 4);
}

// A shared_ptr compares by address, so the contents are never looked at. A notifier that holds
// such a list has to publish a new pointer for a change to be heard.
TEST_F(DependencyTracking, SharedCollectionsCompareByIdentity)
{
    using List = std::shared_ptr<const std::vector<int>>;
    struct Lists : Notifier<List> {
        List build(Ref&) override { return std::make_shared<const std::vector<int>>(); }
    };
    NotifierProvider<Lists> lists("lists", Lifetime::keepAlive);
    ProviderContainer c;
    int heard = 0;
    auto sub = c.listen(lists, [&](const List&) { ++heard; });
    auto n = c.read(lists.notifier());
    n->setValue(n->state());
    EXPECT_EQ(heard, 0);
    n->setValue(std::make_shared<const std::vector<int>>()); // equal content, new list
    EXPECT_EQ(heard, 1);
}

TEST_F(DependencyTracking, ListenGivesPreviousAndNextAndFiresImmediately)
{
    NotifierProvider<Counter> counter("counter", Lifetime::keepAlive);
    ProviderContainer c;
    std::vector<std::pair<int, int>> calls; // previous (-1 for none), next
    auto sub = c.listen(counter, [&](const int* prev, const int& next) {
        // The previous pointer is null on the immediate call, as nothing came before it. The
        // counter never goes below 0, so -1 cannot be mistaken for a real value.
        calls.emplace_back(prev ? *prev : -1, next);
    }, true);
    c.read(counter.notifier())->increment();
    // The counter still goes on to 2 after this, but the closed subscription must not hear it.
    sub.close();
    c.read(counter.notifier())->increment();
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{-1, 0}, {0, 1}}));
}

TEST_F(DependencyTracking, CircularDependencyFailsTheBuild)
{
    std::unique_ptr<Provider<int>> second;
    // Captures the pointer by reference, since second does not exist yet; it is followed only when
    // the build runs, after second has been made.
    Provider<int> first("first", [&](Ref& ref) { return ref.watch(*second); });
    second = std::make_unique<Provider<int>>("second", [&](Ref& ref) { return ref.watch(first); });
    ProviderContainer c;
    // Reading first builds second, which watches first while that is still building. The error
    // passes out through both builds to the reader.
    EXPECT_THROW(c.read(first), StateError);
}

// A listener of a rebuilt provider may read a dependent of it that is stale: the dependent builds
// on the value just announced, which is no cycle. (The dependent's own watch is notified first, as
// when another screen watched it before the listener came.)
TEST_F(DependencyTracking, AListenerReadsAStaleDependentOfTheProviderItHears)
{
    NotifierProvider<Counter> counter("counter", Lifetime::keepAlive);
    Provider<int> doubled("doubled", [&](Ref& ref) { return ref.watch(counter) * 2; });
    Provider<int> quadrupled("quadrupled", [&](Ref& ref) { return ref.watch(doubled) * 2; });
    ProviderContainer c;
    auto early = c.listen(quadrupled, [](const int&) {});
    std::vector<int> seen;
    // With the counter at 1 and then 2, doubled is 2 and 4, so the read inside the callback must
    // give 4 and 8. Stale values would be 0 and 4.
    auto sub = c.listen(doubled, [&](const int&) { seen.push_back(c.read(quadrupled)); });
    c.read(counter.notifier())->increment();
    c.read(counter.notifier())->increment();
    EXPECT_EQ(seen, (std::vector<int>{4, 8}));
    EXPECT_EQ(c.read(quadrupled), 8);
}

TEST_F(DependencyTracking, FailedBuildRethrowsAndRecovers)
{
    NotifierProvider<Counter> counter("counter", Lifetime::keepAlive);
    Provider<int> checked("checked", [&](Ref& ref) {
        // The watch comes before the throw, so the failed build has already recorded its
        // dependency. Without that the increment from 1 to 2 would not reach this provider.
        const int v = ref.watch(counter);
        if (v == 1)
            throw std::runtime_error("one is bad");
        return v;
    });
    Provider<int> plusOne("plusOne", [&](Ref& ref) { return ref.watch(checked) + 1; });
    ProviderContainer c;
    std::vector<int> seen;
    auto sub = c.listen(plusOne, [&](const int& v) { seen.push_back(v); });
    c.read(counter.notifier())->increment();
    // The exception thrown in checked comes out of the watch in plusOne and fails that build too,
    // so the reader of plusOne gets the original error type.
    EXPECT_THROW(c.read(plusOne), std::runtime_error);
    c.read(counter.notifier())->increment();
    EXPECT_EQ(c.read(plusOne), 3);
    // The failing step announces no value. With the counter at 2, checked gives 2 and plusOne
    // gives 3, the only call.
    EXPECT_EQ(seen, (std::vector<int>{3}));
}

// ---- projections -----------------------------------------------------------------------

using Projections = Fixture;

TEST_F(Projections, WatcherRebuildsOnlyWhenTheProjectionChanges)
{
    NotifierProvider<PointNotifier> point("point", Lifetime::keepAlive);
    int builds = 0;
    Provider<int> xTimesTwo("xTimesTwo", [&](Ref& ref) {
        ++builds;
        // The watch is on p.x alone, so a point that differs only in y must not run this build
        // again.
        return ref.watch(point.select([](const Point& p) { return p.x; })) * 2;
    });
    ProviderContainer c;
    std::vector<int> xs;
    auto sub = c.listen(point.select([](const Point& p) { return p.x; }), [&](const int* prev, const int& next) {
        // Folds both values into one number: going from 0 to 3 gives 0 * 100 + 3 = 3, while a
        // wrong previous value of 3 would give 303.
        xs.push_back(prev ? *prev * 100 + next : next);
    });
    auto sub2 = c.listen(xTimesTwo, [](const int&) {});
    auto n = c.read(point.notifier());
    // Moves y from 0 to 5 and leaves x alone, so the count stays at 1. The later step from {3, 5}
    // to {3, 9} repeats this with a nonzero x.
    n->setValue({0, 5});
    EXPECT_EQ(builds, 1);
    n->setValue({3, 5});
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(c.read(xTimesTwo), 6);
    n->setValue({3, 9});
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(xs, (std::vector<int>{3}));
}

// A projection that throws fails its watcher, not the publish, and the watcher keeps hearing
// its source, so a value the projection takes again brings it back.
TEST_F(Projections, ThrowingProjectionFailsTheWatcherUntilTheSourceRecovers)
{
    NotifierProvider<PointNotifier> point("point", Lifetime::keepAlive);
    Provider<int> inverse("inverse", [&](Ref& ref) {
        return ref.watch(point.select([](const Point& p) {
            if (p.x == 0)
                throw std::runtime_error("no inverse of zero");
            return 100 / p.x;
        }));
    });
    ProviderContainer c;
    auto n = c.read(point.notifier());
    // Set before anyone listens, so the first build succeeds with 100 / 5 = 20 instead of failing
    // on the default x of 0. The listener is not called for that value.
    n->setValue({5, 0});
    std::vector<int> seen;
    auto sub = c.listen(inverse, [&](const int& v) { seen.push_back(v); });
    std::vector<int> ys;
    auto ysub = c.listen(point, [&](const Point& p) { ys.push_back(p.y); });

    // The projection runs during the publish and throws for x = 0. The one who sets the value must
    // not get that error; it is kept for readers of inverse.
    EXPECT_NO_THROW(n->setValue({0, 1}));
    EXPECT_THROW(c.read(inverse), std::runtime_error);
    EXPECT_EQ(ys, (std::vector<int>{1})) << "listeners after the watcher still hear the publish";
    // A second failing value must not cut the watcher off: the next point has x = 4, and the
    // result is 100 / 4 = 25.
    n->setValue({0, 2});
    n->setValue({4, 3});
    EXPECT_EQ(c.read(inverse), 25);
    EXPECT_EQ(seen, (std::vector<int>{25}));
    EXPECT_EQ(ys, (std::vector<int>{1, 2, 3}));
}

// ---- families --------------------------------------------------------------------------

using Families = Fixture;

TEST_F(Families, EqualArgumentsReachOneMemberAndNameIncludesTheArgument)
{
    struct Flag : Notifier<bool> {
        bool build(Ref&) override { return false; }
    };
    NotifierFamily<Flag, Tag> flags("flags", Lifetime::keepAlive);
    ProviderFamily<QString, std::pair<QString, int>> label("label", [](Ref&, const std::pair<QString, int>& a) {
        return a.first + QString::number(a.second);
    });
    ProviderContainer c;
    // Two separate calls with equal arguments must give equal providers, or each call would lead
    // to state of its own.
    EXPECT_EQ(flags(Tag::profiles), flags(Tag::profiles));
    EXPECT_FALSE(flags(Tag::profiles) == flags(Tag::proxies));
    EXPECT_EQ(flags(Tag::profiles).toString(), "flags(Tag.profiles)");
    EXPECT_EQ(flags.toString(), "flags");
    // The pair is printed with its own parentheses inside those of the member name, hence the
    // doubled ones.
    EXPECT_EQ(label({"a", 1}).toString(), "label((a, 1))");

    c.read(flags(Tag::profiles).notifier())->setValue(true);
    EXPECT_TRUE(c.read(flags(Tag::profiles)));
    // Only the profiles member was set, so this one still has the value from its build.
    EXPECT_FALSE(c.read(flags(Tag::proxies)));
    EXPECT_EQ(c.read(label({"x", 2})), "x2");
    EXPECT_EQ(c.read(flags(Tag::profiles).notifier()), c.read(flags(Tag::profiles).notifier()));
}

TEST_F(Families, FamilyNotifierReadsItsArgument)
{
    struct Named : Notifier<QString> {
        // build has no parameter for the argument, so it is fetched from ref. The type named here
        // must match the argument type of the family, QString.
        QString build(Ref& ref) override { return ref.argument<QString>().toUpper(); }
    };
    NotifierFamily<Named, QString> named("named");
    ProviderContainer c;
    auto sub = c.listen(named("abc"), [](const QString&) {});
    EXPECT_EQ(c.read(named("abc")), "ABC");
}

// ---- auto-dispose and keep-alive -------------------------------------------------------

using Lifetimes = Fixture;

TEST_F(Lifetimes, AutoDisposeWaitsForAMicrotaskAfterTheLastListener)
{
    int builds = 0;
    int disposed = 0;
    Provider<int> value("value", [&](Ref& ref) {
        ref.onDispose([&] { ++disposed; });
        return ++builds;
    });
    ProviderContainer c;
    auto sub = c.listen(value, [](const int&) {});
    // Closing the last subscription drops nothing yet. Listening again before the microtasks run
    // keeps the same state, so no second build takes place.
    sub.close();
    EXPECT_TRUE(c.exists(value));
    auto again = c.listen(value, [](const int&) {}); // re-listened before the microtask
    clock.drainMicrotasks();
    EXPECT_TRUE(c.exists(value));
    again.close();
    clock.drainMicrotasks();
    EXPECT_FALSE(c.exists(value));
    // Two subscriptions were closed but the state went away once, after the second.
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(c.read(value), 2); // built afresh
    clock.drainMicrotasks();
    EXPECT_FALSE(c.exists(value)); // a read alone does not keep it
}

TEST_F(Lifetimes, DependentKeepsDependencyAliveAndReleasesItWhenDisposed)
{
    Provider<int> base("base", [](Ref&) { return 1; });
    Provider<int> derived("derived", [&](Ref& ref) { return ref.watch(base) + 1; });
    ProviderContainer c;
    auto sub = c.listen(derived, [](const int&) {});
    clock.drainMicrotasks();
    // base has no listener of its own; the watch from derived is all that holds it.
    EXPECT_TRUE(c.exists(base));
    sub.close();
    // One drain has to clear the whole chain: derived goes first, which releases base, and base
    // goes in the same drain.
    clock.drainMicrotasks();
    EXPECT_FALSE(c.exists(derived));
    EXPECT_FALSE(c.exists(base));
}

// A rebuild keeps hearing what it watches again, through the projection of this build, and
// lets go of an auto-disposed source it stopped watching.
TEST_F(Lifetimes, ARebuildKeepsWhatItWatchesAgainAndReleasesTheRest)
{
    NotifierProvider<Counter> use("use", Lifetime::keepAlive);
    NotifierProvider<PointNotifier> point("point", Lifetime::keepAlive);
    int disposed = 0;
    Provider<int> extra("extra", [&](Ref& ref) {
        ref.onDispose([&] { ++disposed; });
        return 100;
    });
    int builds = 0;
    Provider<int> picked("picked", [&](Ref& ref) {
        ++builds;
        const int u = ref.watch(use);
        // The projection changes with use: x first, then y.
        const int v = ref.watch(point.select([u](const Point& p) { return u == 0 ? p.x : p.y; }));
        // Only a build with u at 0 watches extra, so the first increment of use is what lets go of
        // it.
        return u == 0 ? v + ref.watch(extra) : v;
    });
    ProviderContainer c;
    auto sub = c.listen(picked, [](const int&) {});
    auto n = c.read(point.notifier());
    clock.drainMicrotasks();
    ASSERT_TRUE(c.exists(extra));

    c.read(use.notifier())->increment();
    EXPECT_EQ(builds, 2);
    clock.drainMicrotasks();
    EXPECT_FALSE(c.exists(extra)) << "no longer watched";
    EXPECT_EQ(disposed, 1);

    // x goes from 0 to 7 while y stays 0. The projection of the first build would see a change
    // here, the current one does not.
    n->setValue({7, 0}); // x: outside the projection of the last build
    EXPECT_EQ(builds, 2);
    n->setValue({7, 4});
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(c.read(picked), 4);
    // use is now 2, which still picks y, so two builds in a row watch the same field. The point
    // after this moves y from 4 to 5 and must add exactly one build.
    c.read(use.notifier())->increment();
    EXPECT_EQ(builds, 4);
    n->setValue({8, 5});
    EXPECT_EQ(builds, 5) << "the same source, watched again, is heard once per change";
}

TEST_F(Lifetimes, KeepAliveLinkHoldsUntilClosedAndRebuildDropsIt)
{
    KeepAliveLink link;
    int builds = 0;
    Provider<int> held("held", [&](Ref& ref) {
        // Each build stores its own link here, replacing the one from the build before.
        link = ref.keepAlive();
        return ++builds;
    });
    ProviderContainer c;
    EXPECT_EQ(c.read(held), 1);
    // Nobody listens, so without the open link this drain would dispose the provider, as it does
    // once the link is closed.
    clock.drainMicrotasks();
    EXPECT_TRUE(c.exists(held));
    link.close();
    clock.drainMicrotasks();
    EXPECT_FALSE(c.exists(held));

    EXPECT_EQ(c.read(held), 2);
    c.invalidate(held); // unwatched: disposed despite its open link
    EXPECT_FALSE(c.exists(held));
}

TEST_F(Lifetimes, KeptProvidersSurviveWithoutListeners)
{
    NotifierProvider<Counter> kept("kept", Lifetime::keepAlive);
    ProviderContainer c;
    c.read(kept.notifier())->increment();
    clock.drainMicrotasks();
    // Had the drain dropped the state, this read would build it again and give 0.
    EXPECT_EQ(c.read(kept), 1);
}

TEST_F(Lifetimes, NotifierOfADisposedProviderIsNotMounted)
{
    NotifierProvider<Counter> counter("counter");
    ProviderContainer c;
    // A read without a listener does not hold the provider, so the drain below disposes it while n
    // stays usable as a handle.
    auto n = c.read(counter.notifier());
    EXPECT_TRUE(n->mounted());
    clock.drainMicrotasks();
    EXPECT_FALSE(n->mounted());
    // The last value can still be read after disposal, but publishing a new one throws. Code that
    // resumes after a wait should ask mounted() before it sets anything.
    EXPECT_EQ(n->state(), 0);
    EXPECT_THROW(n->increment(), StateError);
}

// Listeners may end their own and others' subscriptions, and dispose the provider, while a
// change is being announced: the ones gone are not called, the rest are.
TEST_F(Lifetimes, ListenersMayLeaveAndDisposeTheProviderWhileNotified)
{
    NotifierProvider<Counter> counter("counter");
    ProviderContainer c;
    std::vector<QString> calls;
    // Declared before the callbacks that close them. listen does not call back at once here, so
    // all three are assigned before the increment runs any callback.
    Subscription first;
    Subscription second;
    Subscription third;
    first = c.listen(counter, [&](const int& v) {
        calls.push_back(QStringLiteral("first %1").arg(v));
        first.close();
        // second comes next in the same round of calls, so closing it here must keep it from being
        // called.
        second.close();
    });
    second = c.listen(counter, [&](const int&) { calls.push_back(QStringLiteral("second")); });
    third = c.listen(counter, [&](const int& v) {
        calls.push_back(QStringLiteral("third %1").arg(v));
        third.close();
        c.invalidate(counter); // its last listener left: disposed at once
    });
    // n is held across the disposal, which happens in the middle of increment(), so that mounted()
    // can be asked afterwards.
    auto n = c.read(counter.notifier());
    n->increment();
    EXPECT_EQ(calls, (std::vector<QString>{"first 1", "third 1"}));
    EXPECT_FALSE(c.exists(counter));
    EXPECT_FALSE(n->mounted());
    EXPECT_EQ(c.read(counter), 0) << "built afresh";
}

TEST_F(Lifetimes, SubscriptionEndsWithItsOwner)
{
    NotifierProvider<Counter> counter("counter");
    ProviderContainer c;
    int heard = 0;
    auto owner = std::make_unique<QObject>();
    // The returned subscription is not kept; its life is tied to the owner object. Destroying the
    // owner removes the last listener, and the next drain then disposes the provider.
    c.listen(owner.get(), counter, [&](const int&) { ++heard; });
    c.read(counter.notifier())->increment();
    owner.reset();
    clock.drainMicrotasks();
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(c.exists(counter));
}

// ---- invalidation ----------------------------------------------------------------------

using Invalidation = Fixture;

TEST_F(Invalidation, WatchedProviderRebuildsAtOnceAndRunsOnDispose)
{
    int builds = 0;
    std::vector<int> disposedBuilds;
    Provider<int> value("value", [&](Ref& ref) {
        const int n = ++builds;
        // n is copied because builds has moved on by the time this runs; a reference would record
        // the wrong build.
        ref.onDispose([&, n] { disposedBuilds.push_back(n); });
        return n;
    });
    ProviderContainer c;
    std::vector<int> seen;
    auto sub = c.listen(value, [&](const int& v) { seen.push_back(v); });
    // With a listener present the rebuild happens inside this call, with no drain needed. The
    // cleanup of build 1 runs, and build 2 is announced.
    c.invalidate(value);
    EXPECT_EQ(seen, (std::vector<int>{2}));
    EXPECT_EQ(disposedBuilds, (std::vector<int>{1}));
    // refresh forces one more build and returns its value directly.
    EXPECT_EQ(c.refresh(value), 3);
}

TEST_F(Invalidation, FamilyInvalidationReachesEveryMember)
{
    int builds = 0;
    ProviderFamily<int, int> square("square", [&](Ref&, const int& n) {
        ++builds;
        return n * n;
    }, Lifetime::keepAlive);
    ProviderContainer c;
    c.read(square(2));
    c.read(square(3));
    c.invalidate(square);
    EXPECT_EQ(c.read(square(3)), 9);
    EXPECT_EQ(c.read(square(2)), 4);
    // Four builds are one for each of the two members before the invalidation and one for each
    // after. A lower count would mean a member kept its old value.
    EXPECT_EQ(builds, 4);
}

// A subscription made right after a first build that failed at once (the gate's error screen)
// must hear the rebuild its Retry asks for.
class InvalidationOfAFailedFirstBuild : public Invalidation, public ::testing::WithParamInterface<Lifetime> { };

// Four kinds of asynchronous first failure and a plain one go through the same steps, once for
// each lifetime. A failed provider must keep its subscriber in both.
TEST_P(InvalidationOfAFailedFirstBuild, SubscriberHearsTheRebuildThatSucceeds)
{
    const Lifetime lifetime = GetParam();
    bool failing = true;
    const auto value = [&]() -> int {
        if (failing)
            throw std::runtime_error("not set up");
        return 7;
    };
    Provider<int> plain("plain", [&](Ref&) { return value(); }, lifetime);
    FutureProvider<int> atOnce("atOnce", [&](Ref&) -> QCoro::Task<int> {
        const int v = value(); // thrown before any task exists
        // v is passed as a parameter because a coroutine copies its parameters into its frame. A
        // capture would belong to the temporary lambda object, which is gone after this statement.
        return [](int v) -> QCoro::Task<int> { co_return v; }(v);
    }, lifetime);
    // Here the error is thrown inside the coroutine and travels through the task, while atOnce
    // throws before it has a task to return.
    FutureProvider<int> inTask("inTask", [&](Ref&) -> QCoro::Task<int> { co_return value(); }, lifetime);
    FutureProvider<int> sameTurn("sameTurn", [&](Ref&) -> QCoro::Task<int> {
        co_await kolven::runtime::delay(Millis(0));
        co_return value();
    }, lifetime);
    FutureProvider<int> chained("chained", [&](Ref& ref) -> QCoro::Task<int> {
        // Has no failure of its own: it takes the error, and later the value, from inTask through
        // the watched future.
        co_return co_await ref.watch(inTask.future());
    }, lifetime);

    ProviderContainer c;
    std::vector<int> plainHeard;
    auto plainSub = c.listen(plain, [&](const int& v) { plainHeard.push_back(v); });
    std::map<QString, std::vector<int>> heard;
    std::vector<Subscription> subs;
    for (const auto* p : {&atOnce, &inTask, &sameTurn, &chained})
        subs.push_back(c.listen(*p, [&heard, name = p->name()](const AsyncValue<int>& v) {
            // A loading state can still carry earlier data, so only settled values are recorded.
            if (const int* d = v.valueOrNull(); d && !v.isLoading())
                heard[name].push_back(*d);
        }));
    // Lets the zero delay in sameTurn run out, so that it too has failed before the checks below.
    clock.advance(Millis(1));
    EXPECT_THROW(c.read(plain), std::runtime_error);
    for (const auto* p : {&atOnce, &inTask, &sameTurn, &chained})
        EXPECT_TRUE(c.read(*p).hasError()) << p->name().toStdString();

    // failing is a plain variable that no provider watches, so changing it rebuilds nothing; the
    // invalidations have to ask for it.
    failing = false;
    c.invalidate(plain);
    c.invalidate(atOnce);
    c.invalidate(sameTurn);
    c.invalidate(inTask); // the chained one follows it
    clock.advance(Millis(1));
    EXPECT_EQ(plainHeard, std::vector<int>{7});
    for (const auto* p : {&atOnce, &inTask, &sameTurn, &chained})
        EXPECT_EQ(heard[p->name()], std::vector<int>{7}) << p->name().toStdString();
    (void)c.refresh(plain);
    EXPECT_EQ(c.read(plain), 7);
}

INSTANTIATE_TEST_SUITE_P(Invalidation, InvalidationOfAFailedFirstBuild,
                         ::testing::Values(Lifetime::autoDispose, Lifetime::keepAlive),
                         [](const ::testing::TestParamInfo<Lifetime>& info) {
                             // gtest accepts only letters, digits and underscores in these names.
                             return std::string(info.param == Lifetime::keepAlive ? "kept" : "auto_disposed");
                         });

// The panel gate's Retry: its listener reads the provider it hears, and the rebuild that now
// succeeds at once notifies from inside that provider's own build.
TEST_F(Invalidation, ListenerThatReadsHearsARebuildThatSucceedsAtOnceAfterAFailedFirstBuild)
{
    int attempts = 0;
    FutureProvider<int> ctl("ctl", [&](Ref&) -> QCoro::Task<int> { co_return 0; }, Lifetime::keepAlive);
    // The override replaces the build given above, so the 0 is never produced. The first attempt
    // throws and the next one gives 5 without waiting.
    ProviderContainer c({ctl.overrideWith([&](Ref&) -> QCoro::Task<int> {
        if (attempts++ == 0)
            throw std::runtime_error("x");
        co_return 5;
    })});
    QObject owner;
    std::vector<QString> seen;
    auto changed = [&] {
        const auto v = c.read(ctl);
        // Loading is asked first, because a value that is loading again may still carry the error
        // or data from before.
        seen.push_back(v.isLoading() ? "loading" : v.hasError() ? "error" : QString::number(*v.valueOrNull()));
    };
    c.listen(&owner, ctl, [&](const AsyncValue<int>&) { changed(); });
    // listen does not report the current state, so this direct call records the initial "error".
    // The other two entries come from the listener.
    changed();
    c.invalidate(ctl);
    clock.advance(Millis(1));
    EXPECT_EQ(seen, (std::vector<QString>{"error", "loading", "5"}));
}

// ---- overrides -------------------------------------------------------------------------

using Overrides = Fixture;

TEST_F(Overrides, SeedReplacesBuildAndIsUsedAgainAfterDisposal)
{
    NotifierProvider<Counter> counter("counter");
    ProviderContainer c({counter.overrideWithValue(41)});
    auto n = c.read(counter.notifier());
    EXPECT_EQ(n->state(), 41);
    n->increment(); // the notifier's own methods still work
    EXPECT_EQ(c.read(counter), 42);
    // No one listens, so this drops the state with the 42. The override belongs to the container
    // and stays, so the next read starts from 41 again.
    clock.drainMicrotasks();
    EXPECT_EQ(c.read(counter), 41);
}

TEST_F(Overrides, ScopedOverrideIsVisibleOnlyInsideItsChild)
{
    struct Edited : Notifier<QString> {
        // Has no usable default: a container without an override gets this error, as the read from
        // root at the end shows.
        QString build(Ref&) override { throw StateError("edited must be overridden before it is read"); }
    };
    NotifierProvider<Edited> edited("edited");
    NotifierProvider<Counter> shared("shared", Lifetime::keepAlive);
    ProviderContainer root;
    root.read(shared.notifier())->increment();
    {
        // Lives in an inner scope, so the child container is gone before its parent.
        ProviderContainer sheet(root, {edited.overrideWithValue("rule")});
        auto sub = sheet.listen(edited, [](const QString&) {});
        sheet.read(edited.notifier())->setValue("rule 2");
        EXPECT_EQ(sheet.read(edited), "rule 2");
        // The increment was made through root, so a 1 here shows that the child uses the parent's
        // state and did not build a counter of its own.
        EXPECT_EQ(sheet.read(shared), 1); // resolved in the parent
        EXPECT_FALSE(root.exists(edited));
    }
    EXPECT_THROW(root.read(edited), StateError);
}

TEST_F(Overrides, PlainProviderValueOverride)
{
    Provider<int> answer("answer", [](Ref&) { return 1; });
    Provider<int> doubled("doubled", [&](Ref& ref) { return ref.watch(answer) * 2; });
    ProviderContainer c({answer.overrideWithValue(21)});
    // The override is also what other providers see when they watch: 21 * 2 = 42.
    EXPECT_EQ(c.read(doubled), 42);
}

// ---- asynchronous values ---------------------------------------------------------------

using AsyncValues = Fixture;

namespace {

// The arguments are taken by value and live in the coroutine frame through the delay. A caller
// that writes ref.watch in the argument list has finished watching before the task starts.
QCoro::Task<int> afterDelay(int value, int ms)
{
    co_await kolven::runtime::delay(Millis(ms));
    co_return value;
}

} // namespace

TEST_F(AsyncValues, LoadingThenDataKeepingPreviousDataWhileReloading)
{
    NotifierProvider<Counter> input("input", Lifetime::keepAlive);
    FutureProvider<int> slow("slow", [&](Ref& ref) { return afterDelay(ref.watch(input) * 10, 100); });
    ProviderContainer c;
    std::vector<AsyncValue<int>> states;
    auto sub = c.listen(slow, [&](const AsyncValue<int>& v) { states.push_back(v); });
    EXPECT_TRUE(c.read(slow).isLoading());
    EXPECT_FALSE(c.read(slow).hasValue());
    clock.advance(Millis(100));
    EXPECT_EQ(*c.read(slow).valueOrNull(), 0);

    c.read(input.notifier())->increment();
    auto reloading = c.read(slow);
    // A changed dependency gives reloading, while the explicit invalidate at the end gives
    // refreshing. Both keep the earlier data readable.
    EXPECT_TRUE(reloading.isReloading());
    EXPECT_EQ(*reloading.valueOrNull(), 0);
    clock.advance(Millis(100));
    EXPECT_EQ(*c.read(slow).valueOrNull(), 10);
    // The three states are data 0, loading with the 0 kept, and data 10. The first loading state
    // was there before the listener and is not reported.
    EXPECT_EQ(states.size(), 3u);

    c.invalidate(slow);
    EXPECT_TRUE(c.read(slow).isRefreshing());
}

TEST_F(AsyncValues, StaleBuildResultIsDropped)
{
    NotifierProvider<Counter> input("input", Lifetime::keepAlive);
    int started = 0;
    FutureProvider<int> slow("slow", [&](Ref& ref) {
        const int v = ref.watch(input);
        ++started;
        return afterDelay(v, v == 0 ? 300 : 100); // the first build finishes last
    });
    ProviderContainer c;
    std::vector<int> values;
    auto sub = c.listen(slow, [&](const AsyncValue<int>& v) {
        if (!v.isLoading())
            values.push_back(*v.valueOrNull());
    });
    clock.advance(Millis(50));
    c.read(input.notifier())->increment();
    // The second build starts at 50 ms and ends at 150 ms; the first would end at 300 ms. This
    // runs to 450 ms, so a late 0 would have shown up by then.
    clock.advance(Millis(400));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(values, (std::vector<int>{1}));

    c.invalidate(slow);
    c.invalidate(slow);
    clock.advance(Millis(400));
    // Both invalidations start a build, but only the newer one may deliver, so a single 1 is
    // added.
    EXPECT_EQ(values, (std::vector<int>{1, 1}));
}

TEST_F(AsyncValues, ErrorKeepsPreviousDataAndFutureFollowsTheNewestBuild)
{
    NotifierProvider<Counter> input("input", Lifetime::keepAlive);
    FutureProvider<int> maybe("maybe", [&](Ref& ref) -> QCoro::Task<int> {
        const int v = ref.watch(input);
        co_await kolven::runtime::delay(Millis(10));
        if (v == 1)
            throw std::runtime_error("odd input");
        co_return v;
    });
    ProviderContainer c;
    auto sub = c.listen(maybe, [](const AsyncValue<int>&) {});
    clock.advance(Millis(10));
    c.read(input.notifier())->increment();
    clock.advance(Millis(10));
    auto failed = c.read(maybe);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.errorText(), "odd input");
    // The error of the build for 1 sits next to the data of the build for 0, so a screen can show
    // both.
    EXPECT_EQ(*failed.valueOrNull(), 0);

    std::optional<int> got;
    // The closure is a named local because the coroutine uses its captures after it has been
    // suspended; a temporary one would be gone by then.
    auto waiter = [&]() -> QCoro::Task<void> { got = co_await c.read(maybe.future()); };
    c.read(input.notifier())->increment(); // 2: the future must give this build's result
    auto running = waiter();
    clock.advance(Millis(5));
    c.read(input.notifier())->increment(); // 3 supersedes 2
    clock.advance(Millis(20));
    // The wait began while the build for 2 was running. That build was replaced after 5 of its 10
    // ms, so the same wait carries on to the result of the build for 3.
    EXPECT_EQ(got, 3);
}

TEST_F(AsyncValues, WatchingTheFutureOfAnotherProvider)
{
    FutureProvider<int> base("base", [](Ref&) { return afterDelay(5, 10); });
    FutureProvider<int> derived("derived", [&](Ref& ref) -> QCoro::Task<int> {
        // The watch is made before the first suspension and the future is then moved into the
        // wait, so ref is not used after the build resumes.
        auto pending = ref.watch(base.future());
        const int v = co_await std::move(pending);
        co_return v + 1;
    });
    ProviderContainer c;
    auto sub = c.listen(derived, [](const AsyncValue<int>&) {});
    clock.advance(Millis(10));
    EXPECT_EQ(*c.read(derived).valueOrNull(), 6);
}

TEST_F(AsyncValues, AWatchedFutureCountsOnlyNewerBuildsAcrossRebuilds)
{
    FutureProvider<int> base("base", [](Ref&) { return afterDelay(5, 10); }, Lifetime::keepAlive);
    NotifierProvider<Counter> trigger("trigger", Lifetime::keepAlive);
    int builds = 0;
    Provider<int> derived("derived", [&](Ref& ref) {
        ++builds;
        (void)ref.watch(base.future());
        return ref.watch(trigger);
    });
    ProviderContainer c;
    auto sub = c.listen(derived, [](const int&) {});
    EXPECT_EQ(builds, 1);
    c.read(trigger.notifier())->increment(); // a rebuild that watches the future again
    EXPECT_EQ(builds, 2);
    clock.advance(Millis(10));
    EXPECT_EQ(builds, 2) << "the awaited build completing is no newer build";
    // A new build of base is what a watcher of its future reacts to, so derived runs at once. That
    // build completing 10 ms later again adds nothing.
    c.invalidate(base);
    EXPECT_EQ(builds, 3);
    clock.advance(Millis(10));
    EXPECT_EQ(builds, 3);
}

TEST_F(AsyncValues, AsyncNotifierSetterAndMountedTest)
{
    struct Items : AsyncNotifier<std::vector<int>> {
        QCoro::Task<std::vector<int>> build(Ref&) override
        {
            co_await kolven::runtime::delay(Millis(10));
            co_return std::vector<int>{1};
        }
        void add(int v)
        {
            // Works on a copy, starting from an empty list when no data has arrived yet, and then
            // publishes the whole list.
            std::vector<int> next = valueOrNull() ? *valueOrNull() : std::vector<int>{};
            next.push_back(v);
            setValue(next);
        }
    };
    AsyncNotifierProvider<Items> items("items");
    ProviderContainer c;
    auto sub = c.listen(items, [](const AsyncValue<std::vector<int>>&) {});
    auto n = c.read(items.notifier());
    n->add(7); // before the build ends: data at once
    EXPECT_EQ(*c.read(items).valueOrNull(), std::vector<int>{7});
    clock.advance(Millis(10));
    // Setting a value does not cancel the running build: its result arrives at 10 ms and replaces
    // the 7.
    EXPECT_EQ(*c.read(items).valueOrNull(), std::vector<int>{1});
    sub.close();
    clock.drainMicrotasks();
    EXPECT_FALSE(n->mounted());
}

TEST_F(AsyncValues, StreamNotifierEmitsUntilReplaced)
{
    struct Feed : StreamNotifier<int> {
        void build(Ref& ref) override
        {
            // Cuts the feed when this build is disposed, so the replaced instance has nothing left
            // to emit through.
            ref.onDispose([this] { source.reset(); });
            // Stands in for a stream: the test calls it to push a value. build returns nothing, so
            // the provider stays loading until the first one comes.
            source = std::make_shared<std::function<void(int)>>([this](int v) { emitValue(v); });
        }
        std::shared_ptr<std::function<void(int)>> source;
    };
    AsyncNotifierProvider<Feed> feed("feed");
    ProviderContainer c;
    auto sub = c.listen(feed, [](const AsyncValue<int>&) {});
    EXPECT_TRUE(c.read(feed).isLoading());
    auto n = c.read(feed.notifier());
    (*n->source)(4);
    EXPECT_EQ(*c.read(feed).valueOrNull(), 4);
    c.invalidate(feed);
    // Invalidation makes a new notifier instance, so one obtained earlier goes dead and has to be
    // read again.
    EXPECT_FALSE(n->mounted());
    EXPECT_EQ(*c.read(feed).valueOrNull(), 4); // kept while loading again
}

TEST_F(AsyncValues, NotifierDecidesWhatIsAnnounced)
{
    // Announces only a change of the carried list, as the database notifiers do.
    struct Rows : AsyncNotifier<std::vector<int>> {
        QCoro::Task<std::vector<int>> build(Ref&) override
        {
            co_await kolven::runtime::delay(Millis(10));
            co_return std::vector<int>{1, 2};
        }
        bool updateShouldNotify(const AsyncValue<std::vector<int>>& a, const AsyncValue<std::vector<int>>& b) const override
        {
            const auto* x = a.valueOrNull();
            const auto* y = b.valueOrNull();
            // At least one side has no data here, so the pointers differ exactly when the other
            // side has some. Two states without data count as no change.
            if (!x || !y)
                return x != y;
            return *x != *y;
        }
    };
    AsyncNotifierProvider<Rows> rows("rows");
    ProviderContainer c;
    int heard = 0;
    auto sub = c.listen(rows, [&] { ++heard; });
    clock.advance(Millis(10));
    EXPECT_EQ(heard, 1);
    c.read(rows.notifier())->setValue({1, 2}); // the same rows again
    c.invalidate(rows);                        // loading, keeping the rows
    clock.advance(Millis(10));
    EXPECT_EQ(heard, 1);
    c.read(rows.notifier())->setValue({3});
    // Only two of the changes alter the carried list: the first rows arriving and the step from
    // {1, 2} to {3}. Setting equal rows, loading again and the same result coming back all stay
    // silent.
    EXPECT_EQ(heard, 2);
}

// The observer and dependency lists keep a single item in place and move to an allocation from
// the second one on: items must survive every move between the two forms, and be released once.
TEST(SmallSharedListTest, ItemsSurviveMovesBetweenInlineAndHeapFormsAndAreReleasedOnce)
{
    using List = kolven::reactive::detail::SmallSharedList<int>;
    const auto fill = [](List& list, int n, int from, std::vector<std::weak_ptr<int>>& seen) {
        for (int i = 0; i < n; ++i) {
            auto item = std::make_shared<int>(from + i);
            seen.push_back(item);
            // The pointer is moved in, leaving the list as sole owner. The weak pointer noted
            // above therefore expires exactly when the list lets the item go.
            list.push_back(std::move(item));
        }
    };
    const auto values = [](const List& list) {
        std::vector<int> out;
        for (const auto& item : list)
            out.push_back(*item);
        return out;
    };
    const auto alive = [](const std::vector<std::weak_ptr<int>>& seen) {
        return std::count_if(seen.begin(), seen.end(), [](const auto& w) { return !w.expired(); });
    };
    for (int n : {0, 1, 2, 5, 9}) {
        // 0, 1 and 3 put the target in its empty, inline and allocated form, so each kind of
        // source is moved onto each kind of target.
        for (int held : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << n << " items moved onto a list of " << held);
            std::vector<std::weak_ptr<int>> moved, replaced;
            std::vector<int> expected;
            for (int i = 0; i < n; ++i)
                expected.push_back(i);
            {
                List source;
                fill(source, n, 0, moved);
                List target;
                fill(target, held, 100, replaced);
                // Covers two moves in one line: construction of the temporary from source, then
                // assignment over a target that may already hold items.
                target = List(std::move(source));
                EXPECT_TRUE(source.empty());
                EXPECT_EQ(values(target), expected);
                EXPECT_EQ(alive(replaced), 0);
                EXPECT_EQ(alive(moved), n);
                // These items are noted in replaced as well, so the last check after the block
                // also covers their release.
                fill(source, 2, 50, replaced); // a moved-from list is usable again
                EXPECT_EQ(values(source), (std::vector<int>{50, 51}));
                target.resize(1);
                // Shrinking to one must release all the other moved items and keep a single one;
                // with n at 0 there is none to keep.
                EXPECT_EQ(alive(moved), n == 0 ? 0 : 1);
                target.push_back(std::make_shared<int>(7));
                EXPECT_EQ(*target.back(), 7);
            }
            // Both lists are destroyed at the end of the block above, so an item still alive here
            // would have been leaked by one of the moves.
            EXPECT_EQ(alive(moved), 0);
            EXPECT_EQ(alive(replaced), 0);
        }
    }
}
