// The lifecycle's wish queue on the fake clock, with a scripted server and launcher.
#include "core/core_service.h"
#include "core/desktop_core_lifecycle.h"
#include "platform/runtime/fake_scheduler.h"

#include "core_test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;
using kolven::core::testing::HandServer;
using kolven::core::testing::Outcome;
using kolven::core::testing::spawn;
using runtime::FakeScheduler;
using runtime::Millis;

namespace {

// Stands in for a launched core without a real process. The count in `stops` shows how often the
// lifecycle ended it.
class Lease final : public CoreProcessLease {
public:
    Lease(QString id, std::int64_t pid) : m_id(std::move(id)), m_pid(pid) { }
    QString sessionId() const override { return m_id; }
    std::int64_t pid() const override { return m_pid; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    QCoro::Task<CoreProcessStopResult> stop(runtime::Millis) override
    {
        ++stops;
        co_return CoreProcessStopResult{true, true};
    }
    int stops = 0;

private:
    QString m_id;
    std::int64_t m_pid;
};

// Hands out a new lease per launch and keeps it, so a test can look at a lease after the lifecycle
// has dropped it.
class Launcher final : public CoreProcessLauncher {
public:
    std::vector<std::shared_ptr<Lease>> leases;
    std::vector<QString> sessions;
    // Runs inside the launch, before its future completes.
    std::function<void()> duringStart;
    bool refuse = false;
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(const QString&, const QString& session) override
    {
        // Recorded before the refusal check, so a refused launch leaves a session id here but no
        // entry in `leases`.
        sessions.push_back(session);
        if (refuse)
            throw std::runtime_error("cannot execute the core");
        // The pid follows from the number of earlier leases: the first gets 100, the second 101.
        auto lease = std::make_shared<Lease>(session, 100 + std::int64_t(leases.size()));
        leases.push_back(lease);
        if (duringStart)
            duringStart();
        std::shared_ptr<CoreProcessLease> out = lease;
        co_return out;
    }
};

// Ties a lifecycle to the scripted launcher and servers. `lifecycle` is declared last and so
// destroyed first, while the scheduler and the server list that its factory reaches through `this`
// still exist.
struct Rig {
    FakeScheduler sched;
    std::vector<std::shared_ptr<HandServer>> servers;
    std::shared_ptr<Launcher> launcher = std::make_shared<Launcher>();
    std::unique_ptr<DesktopCoreLifecycle> lifecycle;

    Rig()
    {
        // Each call of this factory adds a server, so `servers.back()` belongs to the newest
        // transport. The opener ignores the path it is given and returns that server, which is why
        // the path can be a dummy.
        lifecycle = std::make_unique<DesktopCoreLifecycle>(helperLauncherResolver(launcher), [this] {
            auto s = std::make_shared<HandServer>();
            servers.push_back(s);
            return std::make_shared<IpcCoreTransport>(QString::fromUtf8("/unused"),
                [s](const QString&) -> QCoro::Task<std::shared_ptr<CoreIpcServer>> { co_return s; });
        });
    }
    ~Rig()
    {
        // Closing and then flushing lets the remaining work run while the rig's members are still
        // alive.
        spawn(lifecycle->close());
        sched.flush();
    }
    // Plays the core's side of the connection. The lifecycle must have built its transport by now,
    // since `servers.back()` needs a non-empty list.
    void coreConnects()
    {
        servers.back()->push(velkar::IpcEventKind::connected);
        sched.flush();
    }
    CoreLifecycleOutcome outcome(const std::shared_ptr<Outcome<CoreLifecycleResult>>& o)
    {
        EXPECT_TRUE(o->done);
        EXPECT_FALSE(o->error);
        // A missing value means the task is unfinished or threw, and one of the two checks above
        // has then already failed. The fallback merely avoids reading an empty optional.
        return o->value ? o->value->outcome : CoreLifecycleOutcome::superseded;
    }
};

// Turns a stored exception into a comparable code, with "other" for anything that is not a
// DesktopCoreFailure. The pointer must not be null, as std::rethrow_exception requires.
QString failureCode(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const DesktopCoreFailure& f) {
        return f.code;
    } catch (...) {
        return QString::fromUtf8("other");
    }
}

} // namespace

// Three wishes made before the core connects ride on a single launch. The last one made is
// reported as `applied`, and the two it overtook as `coalesced`.
TEST(DesktopCoreLifecycle, OverlappingStartsShareOneLaunch)
{
    Rig r;
    auto first = spawn(r.lifecycle->start());
    r.sched.flush();
    auto second = spawn(r.lifecycle->start());
    auto restart = spawn(r.lifecycle->restart());
    r.sched.flush();
    EXPECT_EQ(r.lifecycle->state().phase, DesktopCorePhase::starting);
    // One connect event settles all three wishes, as they wait for the same core.
    r.coreConnects();
    EXPECT_EQ(r.outcome(first), CoreLifecycleOutcome::coalesced);
    EXPECT_EQ(r.outcome(second), CoreLifecycleOutcome::coalesced);
    EXPECT_EQ(r.outcome(restart), CoreLifecycleOutcome::applied);
    EXPECT_EQ(r.launcher->leases.size(), 1u);
    ASSERT_EQ(r.lifecycle->state().phase, DesktopCorePhase::running);
    EXPECT_EQ(r.lifecycle->state().session->id.size(), 16);

    // Running and healthy: a start changes nothing; a restart stops the old core first.
    EXPECT_EQ(r.outcome([&] { auto o = spawn(r.lifecycle->start()); r.sched.flush(); return o; }()), CoreLifecycleOutcome::applied);
    EXPECT_EQ(r.launcher->leases.size(), 1u);
    auto again = spawn(r.lifecycle->restart());
    r.sched.flush();
    // The old core's disconnect is pushed once the restart is under way, so it counts as the
    // expected end of that core. The connect event after it belongs to the replacement.
    r.servers.back()->push(velkar::IpcEventKind::disconnected);
    r.sched.flush();
    r.coreConnects();
    EXPECT_EQ(r.outcome(again), CoreLifecycleOutcome::applied);
    EXPECT_EQ(r.launcher->leases[0]->stops, 1);
    EXPECT_EQ(r.launcher->leases.size(), 2u);
}

// The start has launched a process but has no connection when the close arrives, so it ends as
// `superseded` rather than with an error.
TEST(DesktopCoreLifecycle, CloseSupersedesAPendingStartAndRefusesLaterWishes)
{
    Rig r;
    auto start = spawn(r.lifecycle->start());
    r.sched.flush();
    auto close1 = spawn(r.lifecycle->close());
    // A second close joins the first: both report `applied`, yet the lease is stopped once.
    auto close2 = spawn(r.lifecycle->close());
    r.sched.flush();
    EXPECT_EQ(r.outcome(start), CoreLifecycleOutcome::superseded);
    EXPECT_EQ(r.outcome(close1), CoreLifecycleOutcome::applied);
    EXPECT_EQ(r.outcome(close2), CoreLifecycleOutcome::applied);
    ASSERT_EQ(r.launcher->leases.size(), 1u);
    EXPECT_EQ(r.launcher->leases[0]->stops, 1) << "the launched process is stopped before the close proceeds";
    EXPECT_EQ(r.lifecycle->state().phase, DesktopCorePhase::closed);
    auto late = spawn(r.lifecycle->start());
    r.sched.flush();
    // After the close a start is not queued; its task ends with a failure carrying this code.
    EXPECT_EQ(failureCode(late->error), QString::fromUtf8("lifecycle_closed"));
}

TEST(DesktopCoreLifecycle, ACoreThatNeverConnectsFailsTheStartAndALostCoreIsReported)
{
    Rig r;
    auto start = spawn(r.lifecycle->start());
    // Probes both sides of the connect limit: at 9,999 ms the start still waits, and one more
    // millisecond, 10,000 in all, fails it.
    r.sched.advance(Millis(9'999));
    EXPECT_FALSE(start->done);
    r.sched.advance(Millis(1));
    ASSERT_TRUE(start->done);
    EXPECT_EQ(failureCode(start->error), QString::fromUtf8("start_failed"));
    EXPECT_EQ(r.lifecycle->state().phase, DesktopCorePhase::failed);
    // The timed-out start also stops the process it launched, so the retry below begins with a new
    // one.
    EXPECT_EQ(r.launcher->leases[0]->stops, 1);

    std::vector<DesktopCoreFailure> lost;
    QObject listener;
    // Connected after the timeout, so `lost` holds what happens from the retry on. Locals die in
    // reverse order, so `listener` ends the connection before `lost` goes and before the rig
    // closes the lifecycle.
    QObject::connect(r.lifecycle.get(), &DesktopCoreLifecycle::sessionFailed, &listener,
        [&](const DesktopCoreFailure& f) { lost.push_back(f); });
    auto retry = spawn(r.lifecycle->start());
    r.sched.flush();
    r.coreConnects();
    EXPECT_EQ(r.outcome(retry), CoreLifecycleOutcome::applied);
    // Both events go in before the flush, so the second arrives with no chance for a new session
    // in between.
    r.servers.back()->push(velkar::IpcEventKind::disconnected);
    r.servers.back()->push(velkar::IpcEventKind::disconnected);
    r.sched.flush();
    ASSERT_EQ(lost.size(), 1u) << "a second disconnect finds no session";
    EXPECT_EQ(lost[0].code, QString::fromUtf8("unexpected_disconnect"));
    EXPECT_FALSE(lost[0].cause) << "a clean disconnect carries no cause";
    // The failed start and the retry are two wishes, hence revision 2. The check stops at the
    // session id because that differs from run to run.
    EXPECT_TRUE(lost[0].toString().startsWith(QString::fromUtf8("DesktopCoreFailure(unexpected_disconnect, DesktopCorePhase.running, revision: 2, session: ")));
    EXPECT_EQ(r.lifecycle->state().phase, DesktopCorePhase::failed);
}

// The blocks share one rig and build on each other: a failed launch, then a running core, then two
// restarts of it. Their order matters.
TEST(DesktopCoreLifecycle, LaunchRacesAndFailuresOutsideASession)
{
    Rig r;
    {
        SCOPED_TRACE("a launch that fails while wanted fails every waiting wish with one failure");
        // The launcher throws before it makes a lease, so this failure comes from the launch
        // itself and not from a missing connection.
        r.launcher->refuse = true;
        auto a = spawn(r.lifecycle->start());
        auto b = spawn(r.lifecycle->start());
        r.sched.flush();
        ASSERT_TRUE(a->done && b->done);
        EXPECT_EQ(failureCode(a->error), QString::fromUtf8("start_failed"));
        EXPECT_EQ(failureCode(b->error), QString::fromUtf8("start_failed"));
        try {
            std::rethrow_exception(b->error);
        } catch (const DesktopCoreFailure& f) {
            // Two starts were made, so the failure carries revision 2, that of the latest wish.
            EXPECT_EQ(f.revision, 2) << "the revision of the intent being reconciled";
        }
        EXPECT_EQ(r.lifecycle->state().phase, DesktopCorePhase::failed);
        r.launcher->refuse = false;
    }
    std::vector<DesktopCoreFailure> lost;
    QObject listener;
    QObject::connect(r.lifecycle.get(), &DesktopCoreLifecycle::sessionFailed, &listener,
        [&](const DesktopCoreFailure& f) { lost.push_back(f); });
    {
        SCOPED_TRACE("a core that connects before its launch completes is still seen");
        // Pushes the connect event from inside the launch, while the lifecycle is still waiting
        // for its lease. No coreConnects() follows, so the start can succeed only if that early
        // event is remembered.
        r.launcher->duringStart = [&r] { r.servers.back()->push(velkar::IpcEventKind::connected); };
        auto start = spawn(r.lifecycle->start());
        r.sched.flush();
        EXPECT_EQ(r.outcome(start), CoreLifecycleOutcome::applied);
        // Cleared so that the restarts below connect when the test says so.
        r.launcher->duringStart = nullptr;
    }
    {
        SCOPED_TRACE("a restart whose old core never reports the disconnect gets a fresh server");
        // No disconnect is pushed in this block, so a grown server list shows that the restart
        // went on without it. The count must be checked before coreConnects(), which would
        // otherwise signal the old server.
        const auto serversBefore = r.servers.size();
        auto restart = spawn(r.lifecycle->restart());
        r.sched.flush();
        ASSERT_GT(r.servers.size(), serversBefore);
        r.coreConnects();
        EXPECT_EQ(r.outcome(restart), CoreLifecycleOutcome::applied);
        EXPECT_TRUE(lost.empty()) << "a planned restart is no lost core";
    }
    {
        SCOPED_TRACE("a failed server during a start is the start's failure, not a lost session");
        auto restart = spawn(r.lifecycle->restart());
        r.sched.flush();
        // The event arrives before the new core has connected, so there is no running session to
        // lose: the restart's own task gets the error and `sessionFailed` stays silent.
        r.servers.back()->push(velkar::IpcEventKind::failed);
        r.sched.flush();
        ASSERT_TRUE(restart->done);
        EXPECT_EQ(failureCode(restart->error), QString::fromUtf8("start_failed"));
        EXPECT_TRUE(lost.empty());
    }
    // Every attempt had its own session id.
    auto ids = r.launcher->sessions;
    // std::unique drops only neighbouring duplicates, so the ids are sorted first; a, b, a would
    // otherwise pass as distinct. The list includes the refused launch.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    for (const auto& id : ids)
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^[0-9a-f]{16}$")).match(id).hasMatch()) << id.toStdString();
}

// Follows a lost core through the service to the event listener, where the end of a running
// session shows up as a crash message.
TEST(CoreService, ALostCoreBecomesACrashEventWithItsCauseOrCoreDone)
{
    FakeScheduler sched;
    // Signs up with the CoreEventManager singleton when constructed, so it has to exist before the
    // first core is lost.
    core::testing::RecordingListener listener;
    std::vector<std::shared_ptr<HandServer>> servers;
    auto launcher = std::make_shared<Launcher>();
    CoreService service(helperLauncherResolver(launcher), [&servers] {
        auto s = std::make_shared<HandServer>();
        servers.push_back(s);
        return std::make_shared<IpcCoreTransport>(QString::fromUtf8("/unused"),
            [s](const QString&) -> QCoro::Task<std::shared_ptr<CoreIpcServer>> {
                std::shared_ptr<CoreIpcServer> out = s;
                co_return out;
            });
    });
    // Brings a core up fully. The first flush lets the service reach its server, the connect event
    // answers it, and the second flush completes the start. It is used again after a loss, which
    // shows that the service can start anew.
    auto startCore = [&] {
        auto o = spawn(service.start());
        sched.flush();
        servers.back()->push(velkar::IpcEventKind::connected);
        sched.flush();
        ASSERT_TRUE(o->done && !o->error);
    };
    startCore();
    servers.back()->push(velkar::IpcEventKind::disconnected);
    sched.flush();
    startCore();
    servers.back()->push(velkar::IpcEventKind::failed, QString::fromUtf8("accept broke"));
    sched.flush();
    // The clean disconnect has no cause and gives "core done"; the failed server's text "accept
    // broke" comes through behind the "IPC error: " prefix. The vector also fixes their order and
    // rules out extra crashes.
    EXPECT_EQ(listener.crashes, (std::vector<QString>{QString::fromUtf8("core done"), QString::fromUtf8("IPC error: accept broke")}));

    auto c1 = spawn(service.close());
    // Made before the first close is flushed, so overlapping closes must both finish with a value
    // and report `applied`.
    auto c2 = spawn(service.close());
    sched.flush();
    ASSERT_TRUE(c1->done && c2->done);
    ASSERT_TRUE(c1->value && c2->value);
    EXPECT_EQ(c1->value->outcome, CoreLifecycleOutcome::applied);
    EXPECT_EQ(c2->value->outcome, CoreLifecycleOutcome::applied);
}
