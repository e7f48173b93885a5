/*
 * Tests the notifier behind the profile list, and the chain that runs write tasks one after
 * another. A notifier test stores rows directly, listens to profilesProvider and lets the first
 * read arrive, except where an unread list is the point, and then edits through the notifier.
 * Edits are looked at in the published list right after the call and again in the rows once the
 * writes have settled, when the two must agree. Triggers on the profiles table make writes fail on
 * demand, which brings out the rollback, the banner and the errors passed to the caller.
 */
#include "database/profile_notifiers.h"

#include "database/rule_notifiers.h"

#include "platform/runtime/common_print.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;
using kolven::runtime::blockOn;
using namespace kolven::database::testsupport;

namespace {
// A task that waits until the test opens it.
struct Gate {
    bool open = false;
    // There is room for one waiter: a second co_await before release() would overwrite the first
    // handle.
    std::coroutine_handle<> waiting;
    bool await_ready() const noexcept { return open; }
    void await_suspend(std::coroutine_handle<> h) { waiting = h; }
    void await_resume() const noexcept { }
    void release()
    {
        // The gate is opened and the handle taken out before resuming, so a coroutine that awaits
        // the gate again while it runs passes straight through and is not resumed twice. The
        // resumed code runs inside this call.
        open = true;
        if (auto h = std::exchange(waiting, {}))
            h.resume();
    }
};

models::Profile profile(qint64 id, const QString& label, std::optional<qint64> order = std::nullopt,
                        models::ProfileType type = models::ProfileType::url)
{
    // normal() also serves for the types other than custom, so the type is set again below.
    models::Profile p = type == models::ProfileType::custom ? models::Profile::custom(label) : models::Profile::normal(label);
    p.id = id;
    p.type = type;
    p.order = order;
    return p;
}

// These helpers go to the database directly, past the notifier, so a test can prepare rows, block
// writes and compare what was really stored.
struct ProfileNotifiers : NotifierTest {
    void store(const std::vector<models::Profile>& profiles)
    {
        blockOn(d.sql().write([profiles](sql::Connection& c, sql::UpdateSink& s) {
            for (const auto& p : profiles)
                putProfile(c, s, p);
        }));
    }
    // Puts one trigger on profiles for each kind of statement, which aborts it before a row is
    // changed; reads go on working. arg() fills both places marked %1, which gives names such as
    // no_INSERT.
    void failWrites()
    {
        blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) {
            for (const char* when : {"INSERT", "UPDATE", "DELETE"})
                c.exec(QStringLiteral("CREATE TRIGGER no_%1 BEFORE %1 ON profiles BEGIN SELECT RAISE(ABORT, 'read-only'); END")
                           .arg(QLatin1String(when)));
        }));
    }
    // Drops the triggers by the names failWrites() gave them. It must follow a failWrites(), since
    // dropping a trigger that does not exist is an error.
    void allowWrites()
    {
        blockOn(d.sql().write([](sql::Connection& c, sql::UpdateSink&) {
            for (const char* t : {"no_INSERT", "no_UPDATE", "no_DELETE"})
                c.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(t)));
        }));
    }
    std::vector<models::Profile> stored()
    {
        return blockOn(d.sql().read([](sql::Connection& c) { return queryProfiles(c); }));
    }
    // Returns the stored group name only. A missing row and a profile without a group name both
    // give nullopt.
    std::optional<QString> getProfileRow(qint64 id)
    {
        const auto p = blockOn(d.sql().read([id](sql::Connection& c) { return getProfile(c, id); }));
        return p ? p->currentGroupName : std::nullopt;
    }
    static QStringList labels(const std::vector<models::Profile>& list)
    {
        QStringList out;
        for (const auto& p : list)
            out << p.label;
        return out;
    }
};
} // namespace

TEST(WriteChain, RunsTasksOneAfterAnotherInCallOrderPastFailures)
{
    auto chain = WriteChain::create();
    Gate first;
    QStringList log;
    auto a = WriteChain::serial(chain, [&]() -> QCoro::Task<void> {
        log << QStringLiteral("a start");
        co_await first;
        log << QStringLiteral("a end");
        throw std::runtime_error("a failed");
    });
    auto b = WriteChain::serial(chain, [&]() -> QCoro::Task<void> {
        log << QStringLiteral("b");
        co_return;
    });
    auto c = WriteChain::serial(chain, [&]() -> QCoro::Task<void> {
        log << QStringLiteral("c");
        co_return;
    });
    // The first task starts inside serial() and runs up to the gate; the other two are queued and
    // have not begun.
    EXPECT_EQ(log, QStringList{QStringLiteral("a start")});
    first.release();
    // No event loop is needed: release() resumes the first task, and its end, although it is an
    // exception, lets the next two run before release() returns.
    EXPECT_EQ(log, (QStringList{QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("b"), QStringLiteral("c")}));
    // The failure stays with the task that threw; the ones queued behind it finish normally.
    EXPECT_THROW(blockOn(std::move(a)), std::runtime_error);
    EXPECT_NO_THROW(blockOn(std::move(b)));
    EXPECT_NO_THROW(blockOn(std::move(c)));
    EXPECT_FALSE(chain->busy());
}

TEST_F(ProfileNotifiers, PutGivesUniqueLabelsAndSortedPlaces)
{
    store({profile(1, QStringLiteral("a"), 0), profile(2, QStringLiteral("b"), 2), profile(9, QStringLiteral("z"))});
    reactive::ProviderContainer container;
    auto sub = container.listen(profilesProvider, [] { });
    // The list is empty until the first read has arrived, so edits that depend on the stored
    // profiles have to wait for this.
    settle();
    auto profiles = container.read(profilesProvider.notifier());
    ASSERT_EQ(ids(profiles->value()), (std::vector<qint64>{1, 2, 9}));

    profiles->put(profile(5, QStringLiteral("b"), 1)); // between orders 0 and 2
    profiles->put(profile(4, QStringLiteral("b"), 2)); // equal order, greater id: after 2
    profiles->put(profile(7, QStringLiteral("b(1)"))); // no order: after the numbered, by id
    EXPECT_EQ(ids(profiles->value()), (std::vector<qint64>{1, 5, 2, 4, 7, 9}));
    // Profile 5 finds b taken and becomes b(1), and profile 4 becomes b(2). Profile 7 asks for
    // b(1), which is now taken too; the count goes on from the plain b, so it gets b(3) and not a
    // second suffix.
    EXPECT_EQ(labels(profiles->value()),
              (QStringList{QStringLiteral("a"), QStringLiteral("b(1)"), QStringLiteral("b"), QStringLiteral("b(2)"),
                           QStringLiteral("b(3)"), QStringLiteral("z")}));

    // A label of spaces counts as none, and the host of the url is used instead. Without an order
    // and with the greatest id, the profile goes to the end.
    auto blank = profile(12, QStringLiteral("  "));
    blank.url = QStringLiteral("https://sub.example.com/path");
    profiles->put(blank);
    EXPECT_EQ(profiles->value().back().label, QStringLiteral("sub.example.com"));
    settle();
    EXPECT_EQ(stored(), profiles->value());
    EXPECT_EQ(banner.shown, 0);
}

TEST_F(ProfileNotifiers, NewSubscriptionLabelReachesCustomProfilesInOneTransaction)
{
    auto sub = profile(1, QStringLiteral("sub"), 0);
    // Custom profiles refer to a subscription by its label, as a key in proxyProviders; uses
    // decides whether this one does.
    auto custom = [](qint64 id, bool uses) {
        auto p = profile(id, QStringLiteral("c%1").arg(id), id, models::ProfileType::custom);
        if (uses)
            p.overrides.proxyProviders.insert(QStringLiteral("sub"), models::ProxyProviderOptions{});
        return p;
    };
    store({sub, custom(2, true), custom(3, true), custom(4, false)});
    models::ProxyGroup g;
    g.id = 20;
    g.name = QStringLiteral("g");
    // The second name belongs to no renamed profile and must keep its place.
    g.use = QStringList{QStringLiteral("sub"), QStringLiteral("other")};
    blockOn(d.sql().write([g](sql::Connection& c, sql::UpdateSink& s) { putProxyGroup(c, s, g, 2, QStringLiteral("a0")); }));

    reactive::ProviderContainer container;
    auto listening = container.listen(profilesProvider, [] { });
    settle();
    auto profiles = container.read(profilesProvider.notifier());

    auto renamed = sub;
    renamed.label = QStringLiteral("fresh");
    // The id is already in the list, so this put is a rename from sub to fresh, and whatever
    // refers to the old label has to change with it.
    profiles->put(renamed);
    for (qint64 id : {2, 3}) {
        const auto* p = models::getProfile(profiles->value(), id);
        EXPECT_TRUE(p->overrides.proxyProviders.contains(QStringLiteral("fresh"))) << id; // published before the write
        EXPECT_FALSE(p->overrides.proxyProviders.contains(QStringLiteral("sub"))) << id;
    }
    EXPECT_TRUE(models::getProfile(profiles->value(), 4)->overrides.proxyProviders.empty());
    settle();
    EXPECT_EQ(stored(), profiles->value());
    // The rename also reaches the group stored for profile 2, which is a row of its own and not
    // part of the published list. The new name takes the old one's position.
    const auto groups = blockOn(d.sql().read([](sql::Connection& c) { return queryProxyGroups(c, 2); }));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].use, (QStringList{QStringLiteral("fresh"), QStringLiteral("other")}));

    // A custom profile's new label, or another field, carries nothing along.
    auto c2 = *models::getProfile(profiles->value(), 2);
    c2.label = QStringLiteral("renamed custom");
    profiles->put(c2);
    auto s2 = *models::getProfile(profiles->value(), 1);
    s2.url = QStringLiteral("https://example.com");
    profiles->put(s2);
    settle();
    EXPECT_TRUE(models::getProfile(profiles->value(), 3)->overrides.proxyProviders.contains(QStringLiteral("fresh")));
    EXPECT_EQ(stored(), profiles->value());
}

TEST_F(ProfileNotifiers, QuickEditsWriteTheLatestVersionAndDeleteWaitsItsTurn)
{
    store({profile(1, QStringLiteral("a"), 0), profile(2, QStringLiteral("b"), 1)});
    reactive::ProviderContainer container;
    int notified = 0;
    auto listening = container.listen(profilesProvider, [&] { ++notified; });
    settle();
    auto profiles = container.read(profilesProvider.notifier());
    // Notifications from the first read are left out of the count.
    notified = 0;

    profiles->updateProfile(1, [](models::Profile p) {
        p.url = QStringLiteral("https://one.example");
        return p;
    });
    // This edit is handed the published profile, with the url of the first edit in it, although
    // nothing has been settled yet. If it started from the stored row, the url would be lost.
    profiles->updateProfile(1, [](models::Profile p) {
        p.autoUpdate = false;
        return p;
    });
    profiles->updateProfile(1, [](models::Profile p) { return p; }); // unchanged: nothing happens
    // No profile has this id, so the edit is passed over without a notification; of the four calls
    // only the first two notify.
    profiles->updateProfile(99, [](models::Profile p) { return p; });
    const auto* now = models::getProfile(profiles->value(), 1);
    EXPECT_EQ(now->url, QStringLiteral("https://one.example"));
    EXPECT_FALSE(now->autoUpdate);
    EXPECT_EQ(notified, 2);

    // The profile leaves the list during the call, before the returned task is awaited. Its
    // deletion is queued behind the two edits.
    auto deleted = profiles->del(2);
    EXPECT_EQ(ids(profiles->value()), (std::vector<qint64>{1}));
    EXPECT_EQ(notified, 3);
    EXPECT_NO_THROW(blockOn(std::move(deleted)));
    settle();
    EXPECT_EQ(stored(), profiles->value());
    EXPECT_EQ(notified, 3); // the re-read after the writes found the published list
}

TEST_F(ProfileNotifiers, ReorderWritesOnlyMovedProfiles)
{
    store({profile(1, QStringLiteral("a"), 0), profile(2, QStringLiteral("b"), 1), profile(3, QStringLiteral("c"), 2)});
    reactive::ProviderContainer container;
    int notified = 0;
    auto listening = container.listen(profilesProvider, [&] { ++notified; });
    settle();
    auto profiles = container.read(profilesProvider.notifier());
    notified = 0;

    failWrites(); // any write would fail and show the banner
    // The order is the one already held, so no profile has moved and there is nothing to write or
    // publish.
    profiles->reorder(profiles->value());
    settle();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(banner.shown, 0);

    allowWrites();
    int updates = 0;
    auto watch = d.sql().watch<int>({kProfiles}, [](sql::Connection& c) { return int(countRows(c, kProfiles)); },
                                    [&](int) { ++updates; });
    settle();
    // Whatever the watch delivers on starting is left out, so only the reorder is counted.
    updates = 0;
    auto list = profiles->value();
    std::swap(list[0], list[2]); // c b a: b keeps its place
    profiles->reorder(list);
    EXPECT_EQ(ids(profiles->value()), (std::vector<qint64>{3, 2, 1}));
    settle();
    EXPECT_EQ(ids(stored()), (std::vector<qint64>{3, 2, 1}));
    EXPECT_EQ(updates, 1); // one transaction
    EXPECT_EQ(banner.shown, 0);
}

TEST_F(ProfileNotifiers, FailedWritesRollBack)
{
    store({profile(1, QStringLiteral("a"), 0)});
    reactive::ProviderContainer container;
    std::vector<std::size_t> published;
    auto listening = container.listen(profilesProvider, [&](const std::vector<models::Profile>& v) { published.push_back(v.size()); });
    settle();
    auto profiles = container.read(profilesProvider.notifier());
    const auto before = profiles->value();
    // Installed after the first read, so the list is filled and only the writes from here on fail.
    failWrites();

    runtime::ScopedLogCapture logs;
    published.clear();
    profiles->put(profile(2, QStringLiteral("b")));
    settle();
    // One put gives two publishes: two profiles with the new one at once, then one again after the
    // rollback.
    EXPECT_EQ(published, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(profiles->value(), before);
    EXPECT_EQ(banner.shown, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("Optimistic database write failed: ")));

    // A deletion's failure reaches the caller instead of the banner.
    published.clear();
    auto deleted = profiles->del(1);
    EXPECT_ANY_THROW(blockOn(std::move(deleted)));
    EXPECT_EQ(published, (std::vector<std::size_t>{0, 1})); // removed at once, restored on failure
    EXPECT_EQ(profiles->value(), before);
    EXPECT_EQ(banner.shown, 1);
}

TEST_F(ProfileNotifiers, RewriteCustomEditsInsideOneTransaction)
{
    store({profile(1, QStringLiteral("a"), 0, models::ProfileType::custom), profile(2, QStringLiteral("b"), 1)});
    reactive::ProviderContainer container;
    auto listening = container.listen(profilesProvider, [] { });
    auto profiles = container.read(profilesProvider.notifier());
    ASSERT_TRUE(profiles->value().empty()); // not read yet

    // Makes an edit that sets currentGroupName; the profile's label stays as it is.
    auto relabel = [](const QString& label) {
        return ProfileEdit([label](models::Profile p) {
            p.currentGroupName = label;
            return p;
        });
    };
    // The list does not hold the profile yet: the stored row is edited.
    blockOn(profiles->rewriteCustom([&](sql::Connection&, sql::UpdateSink&) { return ProfileEdits{{1, relabel("g1")}, {42, relabel("x")}}; }));
    EXPECT_EQ(getProfileRow(1), QStringLiteral("g1"));
    settle();
    ASSERT_EQ(ids(profiles->value()), (std::vector<qint64>{1, 2}));

    // A failing plan publishes nothing and undoes its own statements.
    const auto before = profiles->value();
    EXPECT_ANY_THROW(blockOn(profiles->rewriteCustom([](sql::Connection& c, sql::UpdateSink& s) -> ProfileEdits {
        // The row is deleted and the change reported before the throw, so there is something to
        // undo and a report that must leave the list as it was.
        c.execute(QStringLiteral("DELETE FROM profiles WHERE id = 2"), {});
        s.add(kProfiles, sql::UpdateKind::remove);
        throw std::runtime_error("plan failed");
    })));
    settle();
    EXPECT_EQ(profiles->value(), before);
    EXPECT_EQ(stored(), before);

    // A rewrite whose row write fails also publishes nothing.
    failWrites();
    EXPECT_ANY_THROW(blockOn(profiles->rewriteCustom([&](sql::Connection&, sql::UpdateSink&) { return ProfileEdits{{1, relabel("g2")}}; })));
    EXPECT_EQ(profiles->value(), before);
    // Both failures went to the caller, so the banner has not been shown.
    EXPECT_EQ(banner.shown, 0);

    allowWrites();
    // The same kind of edit succeeds once writes are allowed, so the failures before it have not
    // blocked later rewrites.
    blockOn(profiles->rewriteCustom([&](sql::Connection&, sql::UpdateSink&) { return ProfileEdits{{1, relabel("g3")}}; }));
    // The list holds the new name without a settle: it has been published by the time the task is
    // done.
    EXPECT_EQ(models::getProfile(profiles->value(), 1)->currentGroupName, QStringLiteral("g3"));
    EXPECT_EQ(getProfileRow(1), QStringLiteral("g3"));
}
