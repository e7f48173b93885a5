/*
 * Lets a test drive provider actions step by step against a core, lifecycle and authoriser whose
 * replies it controls. A core call either returns its standing answer at once or is recorded and
 * suspended until answer, fail or answerAll completes it. The harness seeds an in-memory database,
 * installs a provider container in the global state and moves work along by pumping the event
 * loop. Global state, the thread pool and the debouncer outlive a test, so the destructor drains
 * and resets them in order, and two harnesses must not be alive together.
 */
#include "action_test_support.h"

#include "config/proxy_groups.h"
#include "core/core_controller.h"
#include "core/core_paths.h"
#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/secure/secret_box.h"
#include "providers/config_state.h"
#include "providers/core_status.h"
#include "providers/global_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/setup_state.h"
#include "platform/runtime/task.h"
#include "util/debouncer.h"
#include "util/message_exception.h"

#include <QDir>
#include <QThreadPool>

namespace kolven::providers::test_support {

QCoro::Task<Json> HandCore::callCore(CoreMethod method, const Json& arguments, std::optional<std::chrono::milliseconds>)
{
    const Json args = arguments;
    if (auto it = standing.find(method); it != standing.end()) {
        // Copied out of the map, so a standing answer that replaces or erases its own entry does
        // not destroy itself while running.
        const Standing fn = it->second;
        co_return fn(args);
    }
    // Shared between the list and this coroutine, so the awaited completer stays valid when the
    // list grows or is cleared.
    auto call = std::make_shared<Call>(Call{method, args, {}});
    calls.push_back(call);
    co_return co_await call->answer.future();
}

std::vector<std::shared_ptr<HandCore::Call>> HandCore::of(CoreMethod method) const
{
    std::vector<std::shared_ptr<Call>> out;
    for (const auto& c : calls)
        if (c->method == method)
            out.push_back(c);
    return out;
}

std::vector<std::shared_ptr<HandCore::Call>> HandCore::waiting(CoreMethod method) const
{
    // Keeps the call order given by of(), which answer and fail rely on when they take the front
    // as the oldest.
    std::vector<std::shared_ptr<Call>> out;
    for (const auto& c : of(method))
        if (!c->answered())
            out.push_back(c);
    return out;
}

bool HandCore::answer(CoreMethod method, Json result)
{
    const auto w = waiting(method);
    if (w.empty())
        return false;
    w.front()->answer.complete(std::move(result));
    return true;
}

bool HandCore::fail(CoreMethod method, const QString& code, const QString& message)
{
    const auto w = waiting(method);
    if (w.empty())
        return false;
    w.front()->answer.fail(std::make_exception_ptr(core::CoreMethodException(code, message)));
    return true;
}

void HandCore::answerAll(CoreMethod method, Json result)
{
    // The waiting calls are looked up afresh on each pass, so a call issued in response to one
    // answer gets the same result too.
    while (answer(method, result)) {
    }
}

QCoro::Task<core::CoreLifecycleResult> HandLifecycle::start()
{
    starts.emplace_back();
    // Awaits a copy held in the coroutine frame: a second start would grow the vector and could
    // leave a reference to this element dangling.
    const auto c = starts.back();
    co_return co_await c.future();
}

QCoro::Task<core::CoreLifecycleResult> HandLifecycle::restart()
{
    restarts.emplace_back();
    const auto c = restarts.back();
    co_return co_await c.future();
}

QCoro::Task<core::AuthorizeCode> FixedAuthorizer::authorizeCore(core::ConfirmAuthorization confirm)
{
    ++asked;
    if (code == core::AuthorizeCode::none)
        co_return code;
    if (!co_await confirm())
        co_return core::AuthorizeCode::cancelled;
    co_return code;
}

QCoro::Task<void> RecordingServices::showAlert(QString title, QString message)
{
    alerts.push_back(title + QStringLiteral(": ") + message);
    co_return;
}

QString RecordingServices::userMessage(const std::exception_ptr& error)
{
    return runtime::errorText(error);
}

models::Profile fileProfile(qint64 id, const QString& label)
{
    models::Profile p = models::Profile::normal(label);
    p.id = id;
    p.type = models::ProfileType::file;
    return p;
}

Json coreProfileBase(const char* digest)
{
    // The counts at the end must agree with the content: one proxy, one group, and no rules to
    // match the empty match-rules.
    return Json{{"config",
                 Json{{"proxies", Json::array({Json{{"name", "a"}, {"type", "ss"}}})},
                      {"proxy-groups", Json::array({Json{{"name", "G"}, {"type", "select"}, {"proxies", {"a"}}}})}}},
                {"digest", digest},
                {"match-rules", Json::array()},
                {"proxies", 1},
                {"proxy-groups", 1},
                {"rules", 0}};
}

ActionHarness::ActionHarness(std::vector<models::Profile> profiles, std::optional<qint64> currentId,
                             std::vector<reactive::Override> extra)
{
    secure::setKeyForTesting(QByteArray(32, 'k'));
    core::CorePaths::setHomeDirPath(home.path());
    QDir(home.path()).mkpath(QStringLiteral("profiles"));
    core::CoreController::setAssetLoader([](const QString&) { return QByteArray("geodata"); });
    core::CoreController::setGroupsBuilder([](models::ComputeGroupsState s) { return config::toGroupsTask(std::move(s)); });
    database::RuleListNotifier::setDatabase(&database);
    globalState().setServices(services);
    globalState().runStatePending = true;
    globalState().appliedMd5.reset();
    globalState().appliedCounts.reset();

    runtime::blockOn(database.sql().write([profiles](sql::Connection& conn, sql::UpdateSink& s) {
        for (const auto& p : profiles)
            database::putProfile(conn, s, p);
    }));

    // One group, so the group reload after an apply needs no retries.
    core->standing[CoreMethod::proxyList] = [](const Json&) {
        return Json{{"proxies",
                     Json{{"G", Json{{"name", "G"}, {"type", "Selector"}, {"all", {"a"}}, {"now", "a"}}},
                          {"a", Json{{"name", "a"}, {"type", "Shadowsocks"}}}}},
                    {"all", {"G", "a"}}};
    };
    core->standing[CoreMethod::providerList] = [](const Json&) { return Json::array(); };
    core->standing[CoreMethod::trafficReset] = [](const Json&) { return Json(); };

    std::vector<reactive::Override> overrides{
        coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(core)),
        coreLifecycleProvider.overrideWithValue(std::static_pointer_cast<CoreLifecycleControl>(lifecycle)),
        coreAuthorizerProvider.overrideWithValue(std::static_pointer_cast<core::CoreAuthorizer>(authorizer)),
        tunExplanationProvider.overrideWithValue(TunExplanation([this]() -> QCoro::Task<bool> {
            // The answer is passed as a parameter because parameters are copied into the coroutine
            // frame, while captures would die with the temporary lambda. It is read on each call,
            // so a test may change explanationAnswer after construction.
            return [](bool answer) -> QCoro::Task<bool> { co_return answer; }(explanationAnswer);
        })),
        appDatabaseProvider.overrideWithValue(&database),
        currentProfileIdProvider.overrideWithValue(currentId),
        initProvider.overrideWithValue(true),
        coreStatusProvider.overrideWithValue(core::CoreStatus::connected),
    };
    for (auto& o : extra)
        overrides.push_back(std::move(o));
    globalState().container = std::make_unique<reactive::ProviderContainer>(std::move(overrides));
    // Borrowed from the global state, which owns the container; the pointer is dead once the
    // destructor resets it.
    c = globalState().container.get();
    // The settings sections stay alive as the application's settings saver keeps them.
    m_settings = c->listen(configProvider, [] { });
    // The profile list loads from the database stream.
    (void)c->read(database::profilesProvider);
    // With no profiles the expected size is 0, so the wait can end at its first check.
    const std::size_t expected = profiles.size();
    pumpUntil([this, expected] { return c->read(database::profilesProvider).size() == expected; });
}

ActionHarness::~ActionHarness()
{
    // Workers still running belong to this test: let them, and what they start next, end here
    // and not in the next test.
    for (int round = 0; round < 10; ++round) {
        // Pumping delivers the finished workers' results, which may start new workers; the next
        // round waits for those, up to ten rounds deep.
        QThreadPool::globalInstance()->waitForDone();
        pump(5);
    }
    // A profile write waiting in the chain looks the database up only when its turn comes:
    // left queued, it would land in the next test's database.
    settleProfileWrites();
    // Closed while the container still exists, and after settleProfileWrites, which reads through
    // the container as well.
    m_settings.close();
    core::CoreController::setAssetLoader({});
    globalState().container.reset();
    globalState().setServices(nullptr);
    database::RuleListNotifier::setDatabase(nullptr);
    for (const char* tag : {"FunctionTag.applyProfile", "FunctionTag.updateConfig", "FunctionTag.suspend",
                            "FunctionTag.updateGroups", "FunctionTag.savePreferences"})
        util::Debouncer::instance().cancel(QString::fromLatin1(tag));
}

void ActionHarness::pump(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // Drained on both sides of the event loop, since microtasks can post events and events can
        // queue microtasks.
        clock.drainMicrotasks();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.drainMicrotasks();
    }
}

bool ActionHarness::pumpUntil(const std::function<bool()>& pred, int ms)
{
    QDeadlineTimer deadline(ms);
    // The predicate is tested before the first pump and once more at the end, so a condition met
    // by the last pump still counts. It runs many times and should have no side effects.
    while (!pred() && !deadline.hasExpired())
        pump(1);
    return pred();
}

bool ActionHarness::settleProfileWrites()
{
    const auto profiles = c->read(database::profilesProvider.notifier());
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // The worker runs jobs in order: once a read sent now is back, every earlier write is
        // committed and its result delivered, and the chain may have started the next one.
        auto barrier = spawn(database.sql().read([](sql::Connection&) { return true; }));
        // All rounds share the one 10 s budget. The floor of 1 ms keeps the wait positive if the
        // deadline expires just after the loop check.
        if (!pumpUntil([&] { return barrier->done; }, int(std::max<qint64>(deadline.remainingTime(), 1))))
            return false;
        pump(2);
        // A busy chain means another write has taken its turn after the barrier, so a new barrier
        // is sent behind it.
        if (!profiles->chain()->busy())
            return true;
    }
    return false;
}

std::vector<models::Profile> ActionHarness::storedProfiles()
{
    // Settled first, then read from the database itself rather than the provider, so the result
    // shows committed rows and not the provider's state.
    settleProfileWrites();
    return runtime::blockOn(database.sql().read([](sql::Connection& conn) { return database::queryProfiles(conn); }));
}

void ActionHarness::advance(runtime::Millis d)
{
    // Advancing 120 ms moves the clock by 50, 50 and 20. Pumping after each step lets resumed work
    // set new timers partway, which later steps can still reach; one single jump would start them
    // at the end. Zero or a negative duration does nothing.
    const runtime::Millis step(50);
    runtime::Millis left = d;
    while (left > runtime::Millis(0)) {
        const runtime::Millis s = std::min(step, left);
        clock.advance(s);
        pump(3);
        left -= s;
    }
}

QString ActionHarness::configPath() const
{
    return QDir(home.path()).filePath(QStringLiteral("config.yaml"));
}

} // namespace kolven::providers::test_support
