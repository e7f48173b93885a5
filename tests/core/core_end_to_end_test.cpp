// The whole core stack through real processes and a real socket: the service starts the
// simulating core, which connects back and answers from the configuration it is given.
#include "core_test_support.h"

#include "platform/runtime/common_print.h"
#include "core/core_paths.h"
#include "core/core_service.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace kolven;
using namespace kolven::core;
using core::testing::pumpUntil;
using core::testing::RecordingListener;
using runtime::blockOn;

namespace {

// Proxy lists alpha first, so alpha is the choice when the selected map is empty. The provider sub
// is there for the provider list and the loaded event.
const char* kProfile = R"(proxies:
  - {name: alpha, type: ss, server: 192.0.2.1, port: 8388}
  - name: beta
    type: vmess
proxy-groups:
  - name: Proxy
    type: select
    proxies: [alpha, beta]
proxy-providers:
  sub: {type: http, url: "http://example.invalid/sub", path: ./sub.yaml}
rules:
  - DOMAIN,example.com,Proxy
  - MATCH,Proxy
)";

// Owns one service with its directories and its scenario. The directories are declared before the
// service, so they are removed only after it has been destroyed.
struct Harness {
    QTemporaryDir home;
    // A short path under /tmp, because the path of a Unix socket may hold only about a hundred
    // bytes and the usual temporary directory can be longer.
    QTemporaryDir sockDir{QString::fromUtf8("/tmp/kc-XXXXXX")};
    std::unique_ptr<CoreService> service;

    explicit Harness(DesktopCoreTimeouts timeouts = {}, const char* scenario = nullptr)
    {
        if (!velkar::VelkarLib::isInitialized())
            blockOn(velkar::VelkarLib::init());
        // The scenario travels through the environment, so it has to be set before a test starts
        // the service. Without one the variable is removed, so that no value set elsewhere changes
        // the core's behaviour.
        if (scenario)
            qputenv("KOLVEN_SIM_SCENARIO", scenario);
        else
            qunsetenv("KOLVEN_SIM_SCENARIO");
        CorePaths::setHomeDirPath(home.path());
        const QString path = sockDir.filePath(QString::fromUtf8("MarvokSocket_1.sock"));
        auto launcher = std::make_shared<DirectCoreLauncher>(core::testing::simCorePath());
        // The factory takes a copy of path, since the local variable is gone by the time a start
        // asks for a transport.
        service = std::make_unique<CoreService>(helperLauncherResolver(launcher),
            [path] { return std::make_shared<IpcCoreTransport>(path); }, timeouts);
    }
    ~Harness()
    {
        // A destructor must not let an exception out, or the whole test program would end. Tests
        // that have already closed the service come through here for a second close.
        try {
            blockOn(service->close());
        } catch (...) {
        }
        qunsetenv("KOLVEN_SIM_SCENARIO");
    }
    // Gives -1 when there is no session, so read the pid before closing a service whose process is
    // to be checked afterwards.
    std::int64_t corePid() const
    {
        const auto& s = service->lifecycle().state();
        return s.session ? s.session->pid() : -1;
    }
    // With the default empty key the tests write config.yaml in plain text; with a key it is
    // sealed with the same one.
    void initCore(const QByteArray& key = {})
    {
        blockOn(service->init(Json{{"home-dir", home.path().toStdString()}, {"version", 14}}, key));
    }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        // Creates the parent first, because QFile does not make directories: profiles/1.yaml needs
        // profiles to exist.
        QDir(home.path()).mkpath(QFileInfo(home.filePath(name)).path());
        QFile f(home.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

bool processAlive(std::int64_t pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists. The test for a positive
    // pid matters, because kill takes 0 and negative numbers as groups of processes, and corePid
    // may return -1. A process that has ended but has not been reaped still counts as existing, so
    // false means that it was also waited for.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Turns an exception into a short code that EXPECT_EQ can compare. What is neither a core failure
// nor a time-out becomes "other", so an unexpected type shows up as a mismatch instead of ending
// the test.
QString failureCode(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const CoreMethodException& x) {
        return x.code();
    } catch (const DesktopCoreFailure& x) {
        return x.code;
    } catch (const TimeoutError&) {
        return QString::fromUtf8("timeout");
    } catch (...) {
        return QString::fromUtf8("other");
    }
}

// An empty string means that f returned normally, which is why successful calls are compared with
// QString().
template<typename F>
QString codeOfCall(F&& f)
{
    try {
        f();
    } catch (...) {
        return failureCode(std::current_exception());
    }
    return {};
}

} // namespace

// One long story in which each step builds on the state left by the one before: the key from init,
// the chosen proxy, the open connection and the first pid. Moving a step changes what the later
// ones see.
TEST(CoreEndToEnd, StartsConfiguresSelectsTestsSurvivesACrashAndStops)
{
    Harness h;
    RecordingListener listener;

    EXPECT_EQ(blockOn(h.service->start()).outcome, CoreLifecycleOutcome::applied);
    ASSERT_EQ(h.service->lifecycle().state().phase, DesktopCorePhase::running);
    const auto firstPid = h.corePid();

    EXPECT_FALSE(blockOn(h.service->isInit()));
    // The same key goes to init and seals both versions of config.yaml below; the files under
    // profiles are written in plain text.
    const QByteArray key(32, '\x5a');
    h.initCore(key);
    EXPECT_TRUE(blockOn(h.service->isInit()));

    // A fresh install has no profile: its empty configuration runs a core with no proxies.
    h.writeFile(QString::fromUtf8("config.yaml"), core::testing::sealConfig("", key));
    EXPECT_EQ(codeOfCall([&] { blockOn(h.service->setupConfig(Json{{"selected-map", Json::object()}, {"options", Json::object()}})); }),
              QString());

    // No base: the core reads config.yaml of the home directory, sealed with the key from init.
    h.writeFile(QString::fromUtf8("config.yaml"), core::testing::sealConfig(kProfile, key));
    // beta is the second member, so finding it chosen proves that the selected map was applied
    // rather than the default.
    blockOn(h.service->setupConfig(Json{{"selected-map", {{"Proxy", "beta"}}}, {"options", Json::object()}}));
    const models::ProxiesData proxies = blockOn(h.service->getProxies());
    EXPECT_EQ(proxies.proxies["Proxy"]["now"], "beta");
    EXPECT_EQ(proxies.proxies["Proxy"]["all"], Json::array({"alpha", "beta"}));
    EXPECT_TRUE(proxies.all.contains(QString::fromUtf8("alpha")));

    const auto changed = blockOn(h.service->changeProxy(Json{{"group-name", "Proxy"}, {"proxy-name", "alpha"}}));
    EXPECT_TRUE(changed.changed);
    EXPECT_EQ(blockOn(h.service->getProxies()).proxies["Proxy"]["now"], "alpha");
    // An unknown member is refused through the result, with a message, and not by an exception.
    const auto refused = blockOn(h.service->changeProxy(Json{{"group-name", "Proxy"}, {"proxy-name", "nope"}}));
    EXPECT_FALSE(refused.changed);
    EXPECT_FALSE(refused.message.isEmpty());

    const auto delay = blockOn(h.service->testDelay(Json{{"proxy-name", "alpha"}, {"test-url", "http://t.invalid"}, {"timeout", 5000}}));
    EXPECT_TRUE(delay.value.has_value());
    const auto providers = blockOn(h.service->getExternalProviders());
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].name, QString::fromUtf8("sub"));
    // Events arrive apart from the answers to calls, so the loop is pumped until the delay, the
    // loaded provider and a route change are all in.
    ASSERT_TRUE(pumpUntil([&] { return !listener.delays.empty() && !listener.loaded.empty() && listener.routeChanges > 0; }));
    EXPECT_EQ(listener.delays[0].name, QString::fromUtf8("alpha"));
    EXPECT_EQ(listener.loaded[0], QString::fromUtf8("sub"));

    // A request through the core is resolved, tracked and counted; the views read the same data.
    const Json answer = blockOn(h.service->clientRequest(Json{{"url", "https://example.com/x"}, {"method", "GET"}, {"proxy", "alpha"}}));
    EXPECT_EQ(answer["status"], 200);
    const auto connections = blockOn(h.service->getConnections());
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].metadata.host, QString::fromUtf8("example.com"));
    EXPECT_EQ(connections[0].chains, QStringList{QString::fromUtf8("alpha")});
    ASSERT_TRUE(pumpUntil([&] { return !listener.requests.empty() && !listener.dnsQueries.empty() && !listener.traffic.empty(); }));
    // The request event, the traffic event and the connection list must agree on one id, which
    // lets a caller join them.
    EXPECT_EQ(listener.requests[0].id, connections[0].id);
    EXPECT_EQ(listener.dnsQueries[0].domain, QString::fromUtf8("example.com"));
    EXPECT_EQ(listener.traffic[0].id, connections[0].id);
    blockOn(h.service->closeConnections());
    EXPECT_TRUE(blockOn(h.service->getConnections()).empty());

    // A base with an overlay on top.
    h.writeFile(QString::fromUtf8("profiles/1.yaml"), kProfile);
    // The overlay's proxy-groups takes the place of the base's list instead of adding to it: Over
    // appears and Proxy is gone, while the beta that Over names still comes from the base.
    blockOn(h.service->setupConfig(Json{{"base", {{"path", CorePaths::profilePath(QString::fromUtf8("1")).toStdString()},
                                                     {"overlay", "proxy-groups:\n  - {name: Over, type: select, proxies: [beta]}\n"}}},
        {"selected-map", Json::object()}}));
    const auto overlaid = blockOn(h.service->getProxies());
    EXPECT_TRUE(overlaid.proxies.contains("Over"));
    EXPECT_FALSE(overlaid.proxies.contains("Proxy"));

    // A configuration whose proxies dial through each other, with geodata updates on.
    h.writeFile(QString::fromUtf8("profiles/2.yaml"), "geo-auto-update: true\nproxies:\n"
                                                      "  - {name: a, type: ss, dialer-proxy: b}\n"
                                                      "  - {name: b, type: ss, dialer-proxy: a}\n");
    blockOn(h.service->setupConfig(Json{{"base", {{"path", CorePaths::profilePath(QString::fromUtf8("2")).toStdString()}}},
        {"selected-map", Json::object()}}));
    ASSERT_TRUE(pumpUntil([&] { return !listener.dialerLoops.empty() && !listener.geoUpdates.empty(); }));
    // The loop is reported from a, through b, and back to the name it began with.
    EXPECT_EQ(listener.dialerLoops[0], QString::fromUtf8("a -> b -> a"));
    EXPECT_TRUE(listener.geoUpdates[0].skipped);

    // The core crashes: the pending call fails, a crash event arrives, the lifecycle reports it.
    EXPECT_EQ(codeOfCall([&] { blockOn(h.service->rpc().invoke(nullptr, CoreMethod::coreCrash)); }),
        QString::fromUtf8("transport_disconnected"));
    ASSERT_TRUE(pumpUntil([&] { return !listener.crashes.empty(); }));
    EXPECT_EQ(listener.crashes[0], QString::fromUtf8("core done")) << "a clean disconnect carries no error text";
    EXPECT_EQ(h.service->lifecycle().state().phase, DesktopCorePhase::failed);

    // A new start brings up a fresh, uninitialised core.
    EXPECT_EQ(blockOn(h.service->start()).outcome, CoreLifecycleOutcome::applied);
    // Taken while the session exists, for the check after close that this process has ended.
    const auto secondPid = h.corePid();
    EXPECT_NE(secondPid, firstPid);
    EXPECT_FALSE(blockOn(h.service->isInit()));

    EXPECT_EQ(blockOn(h.service->close()).outcome, CoreLifecycleOutcome::applied);
    EXPECT_EQ(h.service->lifecycle().state().phase, DesktopCorePhase::closed);
    EXPECT_FALSE(processAlive(secondPid));
    // Closed is final, unlike failed: after the crash a new start worked, but now calls find no
    // transport and start itself is refused.
    EXPECT_EQ(codeOfCall([&] { blockOn(h.service->isInit()); }), QString::fromUtf8("transport_disconnected"));
    EXPECT_EQ(codeOfCall([&] { blockOn(h.service->start()); }), QString::fromUtf8("lifecycle_closed"));
}

// A spilled answer is one the core puts in a file, naming the file instead of sending the data.
// Each block has its own harness, so the first core is closed before the second scenario is set.
TEST(CoreEndToEnd, SpilledAnswersAreReadOnlyFromTheSpillDirectory)
{
    {
        Harness h({}, "spill-inside:proxy.list");
        blockOn(h.service->start());
        h.initCore();
        h.writeFile(QString::fromUtf8("config.yaml"), kProfile);
        blockOn(h.service->setupConfig(Json{{"selected-map", Json::object()}}));
        // The caller sees the same data as from a direct answer; alpha is chosen because the
        // selected map is empty.
        EXPECT_EQ(blockOn(h.service->getProxies()).proxies["Proxy"]["now"], "alpha");
        EXPECT_TRUE(pumpUntil([&] { return QDir(h.home.filePath(QString::fromUtf8("responses"))).isEmpty(); }))
            << "a read spill file is deleted";
    }
    {
        Harness h({}, "spill-outside:proxy.list");
        blockOn(h.service->start());
        h.initCore();
        h.writeFile(QString::fromUtf8("config.yaml"), kProfile);
        blockOn(h.service->setupConfig(Json{{"selected-map", Json::object()}}));
        try {
            blockOn(h.service->getProxies());
            // FAIL returns from the test rather than throwing, so the handler below sees only what
            // the service threw.
            FAIL() << "a file outside the spill directory must be refused";
        } catch (const CoreMethodException& e) {
            EXPECT_EQ(e.code(), QString::fromUtf8("spill_error"));
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("Core answered with a file outside its spill directory: ")));
            // Takes everything after the first ": ", so a path that itself contains ": " stays
            // whole.
            const QString path = e.message().section(QString::fromUtf8(": "), 1);
            EXPECT_TRUE(QFile::exists(path)) << "the refused file is left alone";
        }
    }
}

// Each block starts a core with one fault and closes it at the end of the block, so the cases do
// not affect each other. SCOPED_TRACE adds the case to a failure's message.
TEST(CoreEndToEnd, MisbehavingCores)
{
    {
        SCOPED_TRACE("bad frames are logged and dropped; the client stays usable");
        // Declared before the harness, so it captures from the start and outlives the closing of
        // the service.
        runtime::ScopedLogCapture log;
        Harness h({}, "bad-frames");
        blockOn(h.service->start());
        // No init was sent, so false is the right answer, and getting it shows that calls still
        // work after the bad frames.
        EXPECT_FALSE(blockOn(h.service->isInit()));
        EXPECT_TRUE(log.contains(QString::fromUtf8("Failed to parse transport data: ")));
        EXPECT_TRUE(log.contains(QString::fromUtf8("Core transport data is not an object")));
    }
    {
        SCOPED_TRACE("answers under unknown ids leave the call to its time-out");
        Harness h({}, "unknown-ids");
        blockOn(h.service->start());
        // The limit of 300 ms applies to this call only and keeps the wait short.
        EXPECT_EQ(codeOfCall([&] { blockOn(h.service->rpc().invoke(nullptr, CoreMethod::coreInitialized, runtime::Millis(300))); }),
            QString::fromUtf8("timeout"));
    }
    {
        SCOPED_TRACE("a late answer within the time-out still reaches its call");
        Harness h({}, "answer-late:300");
        blockOn(h.service->start());
        // The answer is 300 ms late against a limit of 3000 ms, which leaves room for a slow
        // machine.
        EXPECT_EQ(codeOfCall([&] { blockOn(h.service->rpc().invoke(nullptr, CoreMethod::coreInitialized, runtime::Millis(3000))); }),
            QString());
    }
    {
        SCOPED_TRACE("a core that never answers times the call out and stays connected");
        Harness h({}, "never-answer");
        blockOn(h.service->start());
        EXPECT_EQ(codeOfCall([&] { blockOn(h.service->rpc().invoke(nullptr, CoreMethod::configClear, runtime::Millis(300))); }),
            QString::fromUtf8("timeout"));
        EXPECT_FALSE(blockOn(h.service->isInit())) << "the client stays usable";
    }
    {
        SCOPED_TRACE("a core that crashes on a method fails that call and is reported lost");
        RecordingListener listener;
        Harness h({}, "crash-on:config.clear");
        blockOn(h.service->start());
        EXPECT_EQ(codeOfCall([&] { blockOn(h.service->rpc().invoke(nullptr, CoreMethod::configClear)); }),
            QString::fromUtf8("transport_disconnected"));
        ASSERT_TRUE(pumpUntil([&] { return !listener.crashes.empty(); }));
        EXPECT_EQ(h.service->lifecycle().state().phase, DesktopCorePhase::failed);
    }
    {
        SCOPED_TRACE("a core that never connects fails the start and is stopped");
        DesktopCoreTimeouts t;
        // Shortens only the wait for the connection; the other limits keep their defaults.
        t.connect = runtime::Millis(400);
        Harness h(t, "never-connect");
        try {
            blockOn(h.service->start());
            FAIL() << "start must fail";
        } catch (const DesktopCoreFailure& f) {
            // The outer code names the failed step and the cause holds the reason. The failure
            // also carries the pid, so the test can check that the launched process did not stay
            // behind.
            EXPECT_EQ(f.code, QString::fromUtf8("start_failed"));
            EXPECT_EQ(kolven::runtime::errorText(f.cause), QString::fromUtf8("Core transport connection timed out"));
            ASSERT_TRUE(f.pid.has_value());
            EXPECT_FALSE(processAlive(*f.pid));
        }
        EXPECT_EQ(h.service->lifecycle().state().phase, DesktopCorePhase::failed);
    }
    {
        SCOPED_TRACE("a late connection within the limit is fine");
        Harness h({}, "connect-late:300");
        EXPECT_EQ(blockOn(h.service->start()).outcome, CoreLifecycleOutcome::applied);
    }
    {
        SCOPED_TRACE("a core that ignores the terminate signal is killed after the grace period");
        DesktopCoreTimeouts t;
        // The wait after the terminate signal is cut to 300 ms. The kill signal that follows
        // cannot be ignored, so the restart must still succeed with a new pid and the old process
        // gone.
        t.stop = runtime::Millis(300);
        Harness h(t, "ignore-sigterm");
        blockOn(h.service->start());
        const auto oldPid = h.corePid();
        EXPECT_EQ(blockOn(h.service->restart()).outcome, CoreLifecycleOutcome::applied);
        EXPECT_NE(h.corePid(), oldPid);
        EXPECT_FALSE(processAlive(oldPid));
    }
    {
        SCOPED_TRACE("a character split across two reads of standard error survives");
        runtime::ScopedLogCapture log;
        Harness h({}, "stderr-split");
        blockOn(h.service->start());
        // One entry per chunk; the split character is kept for the second chunk, not lost.
        EXPECT_TRUE(pumpUntil([&] { return log.contains(QString::fromUtf8("été")); }));
        EXPECT_TRUE(log.contains(QString::fromUtf8("Sim core ready: ")));
        EXPECT_FALSE(log.contains(QString::fromUtf8("not valid UTF-8")));
    }
}
