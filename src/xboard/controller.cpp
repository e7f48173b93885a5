/*
 * Holds the panel account's state and drives its work as coroutines on a shared object. Sign-in,
 * registration, sign-out, start-up and refresh pass through run(), which admits one at a time and
 * turns exceptions into m_error, while request(), guestRequest() and requestSupportSync() run
 * beside it and throw to their callers. After a wait the code compares the session it captured
 * with m_session, through stillServes(), so that a late answer is not applied to another account.
 * Store writes go through one serial queue, which fixes their order. A new configuration is held
 * in m_pendingConfig until m_busy is false and m_pendingRequests is 0.
 */
#include "xboard/controller.h"

#include "platform/runtime/error.h"
#include "platform/runtime/scheduler.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/runtime/common_print.h"

namespace kolven::xboard {

namespace {

std::int64_t controllerWallMs()
{
    return runtime::Scheduler::instance().wallClockMs();
}

// Cache ages are measured with this clock. The wall clock above serves times that are stored or
// compared with the subscription's dates, so the two must not be mixed in one subtraction.
std::int64_t controllerMonotonicMs()
{
    return runtime::Scheduler::instance().now().count();
}

// The kind the screens show for a failure; the real cause behind a storage kind is logged,
// since the kind alone cannot tell a full disk from a damaged file.
XBoardFailure classifyFailure(const std::exception_ptr& failure, std::optional<QString>* message, const char* where)
{
    // Rethrowing is how the type behind an exception_ptr is found. An XBoardException keeps its
    // own kind and is the one case that fills in message; a FormatError from either namespace
    // counts as a bad response, and what is left falls through to storage.
    try {
        std::rethrow_exception(failure);
    } catch (const XBoardException& e) {
        if (message)
            *message = e.message();
        return e.failure();
    } catch (const models::FormatError&) {
        return XBoardFailure::response;
    } catch (const secure::FormatError&) {
        return XBoardFailure::response;
    } catch (...) {
        // Any other failure is a storage one: logged below with its cause.
    }
    runtime::logWarning(QStringLiteral("Panel %1 failed on storage: %2").arg(QLatin1String(where), runtime::errorText(failure)));
    return XBoardFailure::storage;
}

// A best-effort store write in the storage queue; its failure is logged and dropped.
QCoro::Task<void> detachedStorageWrite(std::shared_ptr<XBoardController> self, QString what,
    std::function<QCoro::Task<void>(XBoardController&)> write)
{
    // The caller discards this task, so an exception must end here. The self parameter lives in
    // the coroutine frame and keeps the controller alive until the write has had its turn in the
    // queue.
    try {
        co_await self->storage([self, write]() { return write(*self); });
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(e.what())));
    }
}

} // namespace

// The constructor is private, which rules out std::make_shared, and the methods call
// shared_from_this(), which needs an object already owned by a shared_ptr. This is therefore the
// way to make a controller.
std::shared_ptr<XBoardController> XBoardController::create(XBoardConfig config, std::shared_ptr<MarvokXBoardProfiles> profiles,
    std::shared_ptr<SecureXBoardStore> store, ClientFactory clientFactory)
{
    return std::shared_ptr<XBoardController>(
        new XBoardController(std::move(config), std::move(profiles), std::move(store), std::move(clientFactory)));
}

XBoardController::XBoardController(XBoardConfig config, std::shared_ptr<MarvokXBoardProfiles> profiles,
    std::shared_ptr<SecureXBoardStore> store, ClientFactory clientFactory)
    : m_config(std::move(config))
    , m_profiles(std::move(profiles))
    , m_store(std::move(store))
    , m_clientFactory(std::move(clientFactory))
{
}

XBoardController::~XBoardController()
{
    if (m_client)
        m_client->close();
}

// Gives an empty string both when nothing is configured and when the address is refused, so
// comparisons such as the one in applyRemoteConfig() need no exception handling. Code that must
// have a valid address calls m_config.identity() directly and lets it throw.
QString XBoardController::identity() const
{
    // No panel configured is the usual start without one: no address to check.
    if (!m_config.isConfigured())
        return {};
    try {
        return m_config.identity();
    } catch (...) {
        return {};
    }
}

void XBoardController::notify()
{
    // dispose() inside a slot disconnects the rest, so they do not hear a disposed controller.
    if (!m_disposed)
        emit changed();
}

// Built on first use and then kept. applyRemoteConfig() drops it when the configuration changes,
// so the next call builds one from the new m_config; code that waits should hold the returned
// pointer rather than read m_client again.
std::shared_ptr<XBoardHttpApi> XBoardController::client()
{
    if (!m_client)
        m_client = std::make_shared<XBoardHttpApi>(m_config, m_clientFactory ? m_clientFactory(m_config) : nullptr);
    return m_client;
}

QCoro::Task<void> XBoardController::run(std::function<QCoro::Task<void>()> action)
{
    // A call that comes while another runs is dropped, not queued, and the caller gets no sign of
    // it. An action already inside run() must therefore call refreshStep() or clearSession()
    // directly, since refresh() or logout() would do nothing.
    if (m_busy || m_disposed)
        co_return;
    auto self = shared_from_this();
    m_busy = true;
    m_error.reset();
    m_errorMessage.reset();
    notify();
    // The failure is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the sign-out below has to wait. The same pattern recurs through this code.
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::optional<QString> message;
        const XBoardFailure kind = classifyFailure(failure, &message, "operation");
        m_error = kind;
        m_errorMessage = message;
        // A rejected session is of no further use, so it ends as in a sign-out. m_error is set
        // before that, so listeners told by clearSession() already see the reason for the missing
        // session.
        if (kind == XBoardFailure::unauthorized) {
            try {
                co_await clearSession();
            } catch (...) {
                runtime::logWarning(QStringLiteral("Panel sign-out after a rejected session failed on storage: %1")
                                     .arg(runtime::errorText(std::current_exception())));
                m_profileReady = false;
                // Storage replaces unauthorized here, because the sign-out itself did not
                // complete.
                m_error = XBoardFailure::storage;
            }
        }
    }
    // Must come before applyPendingRemoteConfig(), which does nothing while m_busy is set. The
    // final notify() then announces the end of the operation together with any configuration just
    // taken over.
    m_busy = false;
    applyPendingRemoteConfig();
    notify();
}

QCoro::Task<void> XBoardController::storage(std::function<QCoro::Task<void>()> step)
{
    // Holds the controller, and with it the queue, for as long as the step waits its turn.
    auto self = shared_from_this();
    co_await m_storageQueue.run(std::move(step));
}

QCoro::Task<void> XBoardController::storageSettled()
{
    auto self = shared_from_this();
    co_await m_storageQueue.settled();
}

// Restores the stored session without asking the panel. It does not end the initializing state:
// sign-in, registration and guest requests stay refused until finishInitialization() is called.
QCoro::Task<void> XBoardController::initialize()
{
    auto self = shared_from_this();
    co_await run([self]() -> QCoro::Task<void> {
        const std::optional<QString> text = co_await self->m_store->readSession();
        if (!text || self->m_disposed)
            co_return;
        XBoardSession decoded;
        // The flag takes the deletion out of the handler, where co_await is not allowed. The
        // unreadable record is removed before the throw, so the next start does not meet it again,
        // and run() then records a storage failure.
        bool damaged = false;
        try {
            decoded = XBoardSession::decode(*text, controllerWallMs());
        } catch (const std::exception& e) {
            runtime::logWarning(QStringLiteral("Stored panel session dropped: %1").arg(QString::fromUtf8(e.what())));
            damaged = true;
        }
        if (damaged) {
            co_await self->storage([self]() { return self->m_store->deleteSession(); });
            throw XBoardException(XBoardFailure::storage);
        }
        auto session = std::make_shared<const XBoardSession>(std::move(decoded));
        // Set before the panel is compared, because clearSession() takes the profile to remove
        // from m_session. A session of another panel is thus fully cleaned up at the end of this
        // step.
        self->m_session = session;
        if (self->m_config.isConfigured() && session->panel == self->identity()) {
            if (session->subscription) {
                self->m_subscription = session->subscription->data;
                self->m_subscriptionUpdatedAtMs = session->subscription->updatedAtMs;
            }
            const bool cached = co_await self->m_profiles->canUseCached(session->profileId);
            // The session may have been ended, or the controller disposed, during the wait;
            // profileReady must not be switched on for it then.
            if (!self->stillServes(session))
                co_return;
            // Cached nodes are enough when no snapshot was stored, but a stored subscription must
            // still be active now. For example, cached nodes with a snapshot that has since
            // expired give false.
            self->m_profileReady = cached
                && (!self->m_subscription
                    || self->m_subscription->statusAt(controllerWallMs()) == XBoardSubscriptionStatus::active);
            co_return;
        }
        co_await self->clearSession();
    });
}

QCoro::Task<void> XBoardController::refresh()
{
    auto self = shared_from_this();
    co_await run([self]() { return self->refreshStep(); });
}

// Fetches the subscription, publishes and stores it, then syncs the profile from its address. It
// throws on failure and does not touch m_busy, so it can run inside another guarded operation, as
// acceptSession() does after a sign-in.
QCoro::Task<void> XBoardController::refreshStep()
{
    if (!m_session || m_disposed)
        co_return;
    auto self = shared_from_this();
    const auto session = m_session;
    // Taken before the first wait, so that the decision about saved nodes rests on the state at
    // the start of the refresh and not on what changed during it.
    const bool wasReady = m_profileReady;
    const std::optional<XBoardSubscription> known = m_subscription;
    auto api = client();

    XBoardSubscription fetched;
    std::exception_ptr fetchFailure;
    bool savedCandidate = false;
    try {
        fetched = co_await api->subscription(session->authorization);
    } catch (const XBoardException& e) {
        fetchFailure = std::current_exception();
        // Saved nodes are considered only when the panel could not be reached or gave a bad
        // answer, the profile was usable before, and the last known subscription, if there is one,
        // is still active. An unauthorized answer fails this test, so the profile stops being
        // ready.
        savedCandidate = (e.failure() == XBoardFailure::network || e.failure() == XBoardFailure::response) && wasReady
            && (!known || known->statusAt(controllerWallMs()) == XBoardSubscriptionStatus::active);
    } catch (...) {
        fetchFailure = std::current_exception();
    }
    if (fetchFailure) {
        // A failure that belongs to a replaced session is dropped without an error, since
        // reporting it would blame the current account.
        if (!stillServes(session))
            co_return;
        bool saved = false;
        if (savedCandidate) {
            saved = co_await m_profiles->canUseCached(session->profileId);
            if (!stillServes(session))
                co_return;
        }
        // Both flags move together: a usable cached profile is ready and marked as saved nodes,
        // otherwise both are false. The failure is still rethrown, so the screens can show the
        // error beside working nodes.
        m_profileReady = m_usingSavedNodes = saved;
        std::rethrow_exception(fetchFailure);
    }
    if (!stillServes(session))
        co_return;

    m_subscription = fetched;
    // Must be set before saveSubscription(), which reads it for the stored snapshot.
    m_subscriptionUpdatedAtMs = controllerWallMs();
    m_usingSavedNodes = false;
    rearmReminders(session, fetched);
    saveSubscription(session, fetched);
    // The fresh figures are announced before the profile sync, which may take longer and may fail
    // without making them wrong.
    notify();

    // A subscription that is no longer active loses its profile. Readiness is withdrawn and
    // announced first, so that nothing sees the profile as ready while it is being removed. This
    // ends the refresh without an error.
    if (fetched.statusAt(controllerWallMs()) != XBoardSubscriptionStatus::active) {
        m_profileReady = false;
        notify();
        co_await m_profiles->remove(session->profileId);
        co_return;
    }
    // Without an address there is nothing to sync. Nodes from an earlier sync may stay in use, yet
    // the refresh still ends as a profile failure.
    if (!fetched.subscribeUrl || fetched.subscribeUrl->isEmpty()) {
        const bool saved = co_await m_profiles->canUseCached(session->profileId);
        if (stillServes(session))
            m_profileReady = m_usingSavedNodes = saved;
        throw XBoardException(XBoardFailure::profile);
    }

    // Lets clearSession() wait for this sync to end before it removes the profile; a sync still
    // running could otherwise write the profile after its removal.
    auto inFlight = std::make_shared<Completion>();
    m_syncInFlight = inFlight;
    bool failed = false;
    bool usable = false;
    try {
        const QUrl address = m_config.subscriptionUri(*fetched.subscribeUrl);
        co_await m_profiles->sync(session->profileId, address, m_config.name);
    } catch (const XBoardProfileSyncException& e) {
        failed = true;
        // The exception tells whether the profile can still be used after the failed sync; any
        // other exception leaves usable false.
        usable = e.usable();
    } catch (...) {
        runtime::logWarning(QStringLiteral("Subscription sync could not start: %1").arg(runtime::errorText(std::current_exception())));
        failed = true;
    }
    // Cleared only if it is still this sync's marker. complete() then runs after success and
    // failure alike, because a sign-out waiting on it would otherwise not go on.
    if (m_syncInFlight == inFlight)
        m_syncInFlight.reset();
    inFlight->complete();
    if (failed) {
        if (stillServes(session))
            m_profileReady = m_usingSavedNodes = usable;
        throw XBoardException(XBoardFailure::profile);
    }
    if (stillServes(session))
        m_profileReady = true;
}

void XBoardController::saveSubscription(const std::shared_ptr<const XBoardSession>& session, const XBoardSubscription& subscription)
{
    // Copied by value, since the write may run after m_subscription has changed. When its turn
    // comes the write checks the session again: clearSession() resets m_session before it queues
    // the deletion, so a snapshot still waiting is skipped and does not bring the session record
    // back.
    const XBoardSubscriptionSnapshot snapshot{subscription, m_subscriptionUpdatedAtMs.value_or(controllerWallMs())};
    (void)detachedStorageWrite(shared_from_this(), QStringLiteral("Panel subscription snapshot not saved"),
        [session, snapshot](XBoardController& self) -> QCoro::Task<void> {
            if (!self.disposed() && self.session() == session)
                co_await self.store().writeSession(session->encode(snapshot));
        });
}

std::optional<XBoardReminderDismissals> XBoardController::reminderDismissals()
{
    // The cache is tied to the session pointer, so a new sign-in reads again by itself. It also
    // keeps the answer "none", including after a failed read, so the store is not read and the
    // failure not logged at each call.
    if (m_dismissals && m_dismissals->session == m_session)
        return m_dismissals->value;
    std::optional<XBoardReminderDismissals> value;
    if (m_session) {
        try {
            value = m_store->readReminderDismissals(m_session->panel, m_session->email);
        } catch (const std::exception& e) {
            runtime::logWarning(QStringLiteral("Panel reminder dismissals unreadable: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    m_dismissals = DismissalsCache{m_session, value};
    return value;
}

void XBoardController::saveReminderDismissals(const std::shared_ptr<const XBoardSession>& session,
    const std::optional<XBoardReminderDismissals>& value)
{
    // The second test is needed because a null session equals a null m_session, and the record is
    // stored under the session's panel and email.
    if (!stillServes(session) || !session)
        return;
    // An unchanged value ends here. This keeps each refresh, which comes through rearmReminders(),
    // from queuing a needless write.
    if (reminderDismissals() == value)
        return;
    // Memory is updated before the write is queued, so the reminder is silent at once whatever
    // becomes of the write.
    m_dismissals = DismissalsCache{session, value};
    (void)detachedStorageWrite(shared_from_this(), QStringLiteral("Panel reminder dismissals not saved"),
        [session, value](XBoardController& self) -> QCoro::Task<void> {
            self.store().writeReminderDismissals(session->panel, session->email, value);
            co_return;
        });
}

void XBoardController::dismissSubscriptionReminders(std::optional<std::int64_t> expiryMs, bool traffic)
{
    if (!m_session || (!traffic && !expiryMs))
        return;
    // The new choice is merged into the old one. With traffic already dismissed and a call for
    // expiry 5000 alone, the result is traffic true and expiry 5000; a later call for traffic
    // alone keeps the 5000.
    const auto current = reminderDismissals();
    XBoardReminderDismissals next;
    next.traffic = traffic || (current && current->traffic);
    if (expiryMs)
        next.expiry = *expiryMs;
    else if (current)
        next.expiry = current->expiry;
    saveReminderDismissals(m_session, next);
}

void XBoardController::rearmReminders(const std::shared_ptr<const XBoardSession>& session, const XBoardSubscription& subscription)
{
    const auto dismissed = reminderDismissals();
    if (!dismissed)
        return;
    // A traffic dismissal lasts while the traffic stays almost used; an expiry one until the
    // expiry moves (a renewal).
    const bool traffic = dismissed->traffic && (subscription.transferEnable <= 0 || subscription.trafficAlmostUsed());
    // A subscription without an expiry date keeps the dismissal. With a dismissed expiry of 1000,
    // an unchanged 1000 keeps it and a renewal to 2000 drops it, so the reminder can appear again.
    const std::optional<qint64> expiry
        = !subscription.expiresAtMs || *subscription.expiresAtMs == dismissed->expiry ? dismissed->expiry : std::nullopt;
    // When neither part is left an empty optional is saved instead of a record with nothing in it.
    saveReminderDismissals(session,
        traffic || expiry ? std::optional<XBoardReminderDismissals>(XBoardReminderDismissals{traffic, expiry}) : std::nullopt);
}

// Sends one call for the session held at the start and throws its failure to the caller. A
// rejection by the panel also signs the account out, even though this runs outside run().
QCoro::Task<Json> XBoardController::request(QString path, std::optional<Json> data, std::optional<Json> query, bool replaySafe)
{
    auto self = shared_from_this();
    auto api = client();
    const auto session = m_session;
    if (!session || m_disposed)
        throw XBoardException(XBoardFailure::unauthorized);
    const bool settings = path == QLatin1String("user/comm/config") && !data;
    // The limit is exclusive: an answer stored at 10000 is served up to 309999 and asked for again
    // from 310000.
    if (settings && m_settingsCache && controllerMonotonicMs() - m_settingsCache->atMs < kSettingsCacheMs)
        // A copy: co_return of a member would move the cached answer out.
        co_return Json(m_settingsCache->response);

    // While this count is above 0, applyRemoteConfig() puts a new configuration aside instead of
    // closing the client under the call. It must be lowered on each way out, which is why failures
    // are held until the end.
    ++m_pendingRequests;
    std::exception_ptr failure;
    Json answer;
    try {
        XBoardCall call;
        call.authorization = session->authorization;
        call.query = std::move(query);
        call.replaySafe = replaySafe;
        answer = co_await api->request(path, std::move(data), call);
        // An answer for a replaced session is refused before it can enter m_settingsCache, where
        // it would be served to the next account.
        if (!stillServes(session))
            throw XBoardException(XBoardFailure::unauthorized);
        if (settings)
            m_settingsCache = SettingsCache{controllerMonotonicMs(), answer};
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever came back belongs to a session that is gone.
    if (failure && !stillServes(session))
        failure = std::make_exception_ptr(XBoardException(XBoardFailure::unauthorized));
    bool rejected = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const XBoardException& e) {
            // The session check matters here: a late rejection of an old session must not sign out
            // the account that has replaced it.
            rejected = e.failure() == XBoardFailure::unauthorized && stillServes(session);
        } catch (...) {
            // Not the panel's answer: the session is not rejected by it.
        }
    }
    // Lowered before the sign-out, and before applyPendingRemoteConfig(), which would do nothing
    // if this call were still counted.
    --m_pendingRequests;
    if (rejected) {
        m_error = XBoardFailure::unauthorized;
        m_errorMessage.reset();
        try {
            co_await clearSession();
        } catch (...) {
            // A failed sign-out is only logged, so the caller still receives the unauthorized
            // failure that led to it.
            runtime::logWarning(QStringLiteral("Panel sign-out after a rejected request failed on storage: %1")
                                 .arg(runtime::errorText(std::current_exception())));
        }
    }
    applyPendingRemoteConfig();
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

// Takes a configuration only if it has the same identity as the current one, as the session
// belongs to that panel. False covers both refused and put aside; hasPendingConfig() tells the two
// apart. A configuration equal in the compared fields gives true without closing the client or a
// notification.
bool XBoardController::applyRemoteConfig(XBoardConfig next)
{
    if (m_disposed)
        return false;
    if (!next.isConfigured())
        return false;
    QString nextIdentity;
    try {
        nextIdentity = next.identity();
    } catch (...) {
        return false;
    }
    if (nextIdentity != identity())
        return false;
    // One place is kept for a waiting configuration, so a newer one replaces an older one that has
    // not been applied yet.
    if (m_busy || m_pendingRequests > 0) {
        m_pendingConfig = std::move(next);
        return false;
    }
    // A configuration that gets this far is newer than one still waiting, which must not be
    // applied over it later.
    m_pendingConfig.reset();
    if (next.website == m_config.website && next.telegramGroup == m_config.telegramGroup
        && next.subscriptionFlag == m_config.subscriptionFlag && next.extensions.dump() == m_config.extensions.dump())
        return true;
    // The client was built from the old configuration, so it is closed and dropped; client() makes
    // the next one. Cached settings go with it.
    if (m_client) {
        m_client->close();
        m_client.reset();
    }
    m_settingsCache.reset();
    m_config = std::move(next);
    notify();
    return true;
}

void XBoardController::applyPendingRemoteConfig()
{
    // Called wherever a guarded operation or a counted request ends. The one that finds nothing
    // else in flight applies the configuration; the earlier ones return here.
    if (!m_pendingConfig || m_busy || m_pendingRequests > 0 || m_disposed)
        return;
    XBoardConfig next = std::move(*m_pendingConfig);
    m_pendingConfig.reset();
    (void)applyRemoteConfig(std::move(next));
}

void XBoardController::finishInitialization(std::optional<XBoardFailure> error)
{
    if (m_disposed)
        return;
    m_initializing = false;
    // Without an argument an error already recorded by initialize() stays in place.
    if (error)
        m_error = error;
    notify();
}

// Ends the session in a fixed order: memory, stored record, running sync, profile. The session is
// captured first, because its profile id is still needed after m_session is empty.
QCoro::Task<void> XBoardController::clearSession()
{
    auto self = shared_from_this();
    const auto session = m_session;
    m_session.reset();
    m_dismissals.reset();
    m_settingsCache.reset();
    m_subscription.reset();
    m_subscriptionUpdatedAtMs.reset();
    m_usingSavedNodes = false;
    m_profileReady = false;
    notify();
    // Forgotten first: the profile's removal waits on a sync and the core, and a quit in that
    // time must not leave the session to the next start.
    co_await storage([self]() -> QCoro::Task<void> {
        // Checked when the step runs, not when it is queued: if a new sign-in has set a session
        // meanwhile, the stored record is the new one and must stay.
        if (!self->m_session)
            co_await self->m_store->deleteSession();
    });
    // A local copy is needed because refreshStep() resets m_syncInFlight when its sync ends, which
    // can happen during this wait.
    if (auto inFlight = m_syncInFlight)
        co_await Completion::wait(inFlight);
    std::exception_ptr removal;
    if (session) {
        try {
            co_await m_profiles->remove(session->profileId);
        } catch (...) {
            removal = std::current_exception();
        }
    }
    if (removal)
        std::rethrow_exception(removal);
}

// ---- sign-in and credentials ----------------------------------------------------------------

QCoro::Task<Json> XBoardController::guestRequest(std::function<QCoro::Task<Json>(std::shared_ptr<XBoardHttpApi>)> call)
{
    // Shared path for calls that need no session. It refuses to start during initialization or
    // after dispose(), and counts as a pending request so that a new configuration waits for it.
    // Failures go to the caller and are not recorded in m_error.
    auto self = shared_from_this();
    auto api = client();
    if (m_initializing || m_disposed)
        throw XBoardException(XBoardFailure::response);
    ++m_pendingRequests;
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await call(api);
    } catch (...) {
        failure = std::current_exception();
    }
    // Even a successful answer is turned into a failure once the controller is disposed.
    if (m_disposed)
        failure = std::make_exception_ptr(XBoardException(XBoardFailure::response));
    --m_pendingRequests;
    applyPendingRemoteConfig();
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<XBoardAuthSettings> XBoardController::authSettings()
{
    auto self = shared_from_this();
    // The result leaves through this local, since guestRequest() passes only Json. Capturing it by
    // reference works because this coroutine waits for the call to end, and reading it below is
    // valid because a failed call throws first.
    std::optional<XBoardAuthSettings> settings;
    (void)co_await guestRequest([&settings](std::shared_ptr<XBoardHttpApi> api) -> QCoro::Task<Json> {
        settings = co_await api->authSettings();
        co_return Json();
    });
    co_return *settings;
}

QCoro::Task<void> XBoardController::sendEmailCode(QString email)
{
    auto self = shared_from_this();
    (void)co_await guestRequest([email](std::shared_ptr<XBoardHttpApi> api) -> QCoro::Task<Json> {
        co_await api->sendEmailCode(email);
        co_return Json();
    });
}

QCoro::Task<void> XBoardController::resetPassword(QString email, QString emailCode, QString password)
{
    auto self = shared_from_this();
    (void)co_await guestRequest([email, emailCode, password](std::shared_ptr<XBoardHttpApi> api) -> QCoro::Task<Json> {
        co_await api->resetPassword(email, emailCode, password);
        co_return Json();
    });
}

// Turns an authorization into the current session; called within run() by both login() and
// registerAccount().
QCoro::Task<void> XBoardController::acceptSession(QString email, QString authorization)
{
    if (m_disposed)
        co_return;
    auto self = shared_from_this();
    XBoardSession record;
    record.panel = m_config.identity();
    record.email = email.trimmed();
    record.authorization = authorization;
    record.profileId = m_profiles->reserveId();
    auto session = std::make_shared<const XBoardSession>(std::move(record));
    // Stored before it becomes current: if the write fails the exception leaves here, m_session
    // stays empty, and memory does not hold a session that the next start would not find.
    co_await storage([self, session]() { return self->m_store->writeSession(session->encode()); });
    if (m_disposed)
        co_return;
    m_session = session;
    notify();
    co_await refreshStep();
}

QCoro::Task<void> XBoardController::registerAccount(QString email, QString emailCode, QString inviteCode, QString password)
{
    auto self = shared_from_this();
    co_await run([self, email, emailCode, inviteCode, password]() -> QCoro::Task<void> {
        // Not an error: a call during initialization, with a session present or without a panel
        // address simply does nothing.
        if (self->m_initializing || self->m_session || self->m_config.baseUrl.trimmed().isEmpty())
            co_return;
        QString authorization;
        (void)co_await self->guestRequest(
            [&authorization, email, emailCode, inviteCode, password](std::shared_ptr<XBoardHttpApi> api) -> QCoro::Task<Json> {
                authorization = co_await api->registerAccount(email, emailCode, inviteCode, password);
                co_return Json();
            });
        co_await self->acceptSession(email, authorization);
    });
}

QCoro::Task<void> XBoardController::login(QString email, QString password, bool remember)
{
    auto self = shared_from_this();
    co_await run([self, email, password, remember]() -> QCoro::Task<void> {
        if (self->m_initializing || self->m_session || self->m_config.baseUrl.trimmed().isEmpty())
            co_return;
        if (email.trimmed().isEmpty() || password.isEmpty())
            throw XBoardException(XBoardFailure::credentials);
        auto api = self->client();
        // Called directly rather than through guestRequest(), since the m_busy flag of run()
        // already holds back a configuration change.
        const QString authorization = co_await api->login(email, password);
        if (self->m_disposed)
            co_return;
        const QString panel = self->m_config.identity();
        // Signing in without "remember" deletes an earlier record. A failure here does not stop
        // the sign-in: m_error set below lasts to the end of run(), unless acceptSession() throws
        // and its kind replaces it.
        try {
            co_await self->storage([self, remember, panel, email, password]() -> QCoro::Task<void> {
                if (remember)
                    co_await self->m_store->writeRememberedLogin(panel, email.trimmed(), password);
                else
                    co_await self->m_store->deleteRememberedLogin();
            });
        } catch (const std::exception& e) {
            runtime::logWarning(QStringLiteral("Remembered panel login not updated: %1").arg(QString::fromUtf8(e.what())));
            self->m_error = XBoardFailure::storage;
        }
        co_await self->acceptSession(email, authorization);
    });
}

QCoro::Task<void> XBoardController::logout()
{
    auto self = shared_from_this();
    co_await run([self]() { return self->clearSession(); });
}

QCoro::Task<void> XBoardController::changePassword(QString newPassword, QString currentPassword)
{
    auto self = shared_from_this();
    const auto session = m_session;
    if (m_disposed || !session)
        throw XBoardException(XBoardFailure::unauthorized);
    // A second change during the first is refused with an exception, unlike in run(), so the
    // caller knows that its password was not sent.
    if (m_changingPassword)
        throw XBoardException(XBoardFailure::response);
    m_changingPassword = true;
    std::exception_ptr failure;
    try {
        const Json answer = co_await request(QStringLiteral("user/changePassword"),
            Json{{"old_password", currentPassword.toStdString()}, {"new_password", newPassword.toStdString()}});
        if (answer["data"] != Json(true))
            throw XBoardException(XBoardFailure::response);
        co_await updateRememberedPassword(session, newPassword);
    } catch (...) {
        failure = std::current_exception();
    }
    m_changingPassword = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const XBoardException& e) {
            // A new exception with just the kind is thrown, so a message sent by the panel does
            // not go further.
            throw XBoardException(e.failure());
        } catch (...) {
            // The panel may have taken the change before the answer was lost.
            throw XBoardException(XBoardFailure::uncertain);
        }
    }
}

QCoro::Task<void> XBoardController::updateRememberedPassword(std::shared_ptr<const XBoardSession> session, QString password)
{
    auto self = shared_from_this();
    // Asked again after each wait that matters, because a sign-out or another account may come in
    // between, and its remembered login must not be touched.
    const auto current = [self, session]() { return self->stillServes(session) && self->identity() == session->panel; };
    try {
        co_await storage([self, session, password, current]() -> QCoro::Task<void> {
            if (!current())
                co_return;
            const auto remembered = co_await self->m_store->readRememberedLogin(session->panel);
            // The record may belong to another account on the same panel; it is updated only for
            // the same email, ignoring case, so "A@x" matches "a@x".
            if (!remembered || remembered->email.compare(session->email, Qt::CaseInsensitive) != 0 || !current())
                co_return;
            bool written = true;
            try {
                co_await self->m_store->writeRememberedLogin(session->panel, remembered->email, password);
            } catch (const std::exception& e) {
                runtime::logWarning(QStringLiteral("Remembered panel password not updated: %1").arg(QString::fromUtf8(e.what())));
                written = false;
            }
            // The record still holds the old password, which the panel no longer accepts, so it is
            // deleted rather than offered at the next sign-in.
            if (!written && current())
                co_await self->m_store->deleteRememberedLogin();
        });
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("Remembered panel login not updated: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<std::optional<XBoardRememberedLogin>> XBoardController::readRememberedLogin()
{
    if (m_disposed || m_config.baseUrl.trimmed().isEmpty())
        co_return std::nullopt;
    auto self = shared_from_this();
    const QString panel = m_config.identity();
    try {
        // Waits for writes queued earlier, so a login saved or forgotten just before is reflected
        // in what is read.
        co_await storageSettled();
        auto record = co_await m_store->readRememberedLogin(panel);
        // The panel may have changed during the waits; a login for the old one is then not handed
        // out. An empty result means no usable record, while a failed read throws storage.
        if (m_disposed || identity() != panel)
            co_return std::nullopt;
        co_return record;
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("Remembered panel login unreadable: %1").arg(QString::fromUtf8(e.what())));
    }
    throw XBoardException(XBoardFailure::storage);
}

QCoro::Task<void> XBoardController::forgetRememberedLogin()
{
    auto self = shared_from_this();
    try {
        co_await storage([self]() { return self->m_store->deleteRememberedLogin(); });
        co_return;
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("Remembered panel login not removed: %1").arg(QString::fromUtf8(e.what())));
    }
    throw XBoardException(XBoardFailure::storage);
}

QCoro::Task<std::optional<Json>> XBoardController::requestSupportSync(bool identity)
{
    auto self = shared_from_this();
    // Each round works with the session and configuration current at its start. A further round
    // comes only when the configuration changed while a configuration request was under way.
    for (;;) {
        const auto session = m_session;
        if (m_disposed || !session)
            throw XBoardException(XBoardFailure::unauthorized);
        const XBoardConfig config = m_config;
        constexpr std::int64_t kSupportSyncCacheMs = 60 * 1000;
        // Signed identities are not cached, only shared while in flight. A cached configuration
        // must match in both configuration and session; stored at 5000, it serves up to 64999.
        if (!identity && m_supportSyncCache) {
            if (m_supportSyncCache->config == config && m_supportSyncCache->session == session
                && controllerMonotonicMs() - m_supportSyncCache->atMs < kSupportSyncCacheMs)
                co_return Json(m_supportSyncCache->answer);
            m_supportSyncCache.reset();
        }
        std::shared_ptr<SupportSyncFlight> flight;
        for (const auto& f : m_supportSyncFlights)
            if (f->identity == identity && f->session == session && f->config == config)
                flight = f;
        if (!flight) {
            flight = std::make_shared<SupportSyncFlight>(
                SupportSyncFlight{config, session, identity, std::make_shared<Completion>(), std::make_shared<std::optional<Json>>()});
            // Listed before the first wait, so a call arriving meanwhile finds this flight and
            // joins it instead of sending its own request.
            m_supportSyncFlights.push_back(flight);
            auto api = client();
            ++m_pendingRequests;
            std::exception_ptr failure;
            try {
                *flight->answer = co_await api->requestSupportSync(identity ? std::optional<QString>(session->authorization) : std::nullopt);
            } catch (...) {
                failure = std::current_exception();
            }
            --m_pendingRequests;
            // Taken off the list before the waiters are released, so a later call starts a new
            // request and does not join one that has ended.
            std::erase(self->m_supportSyncFlights, flight);
            if (failure)
                flight->done->fail(failure);
            else
                flight->done->complete();
            applyPendingRemoteConfig();
        }
        // The caller that sent the request waits here as well, so it gets the result or the
        // failure in the same way as those that joined.
        co_await Completion::wait(flight->done);
        if (m_disposed || m_session != session)
            throw XBoardException(XBoardFailure::unauthorized);
        if (identity)
            co_return std::as_const(*flight->answer); // every waiter reads the same answer
        // A configuration that changed meanwhile may name another desk: ask again.
        if (!(m_config == config))
            continue;
        const std::optional<Json>& answer = *flight->answer;
        // Several waiters of one flight reach this point; the first fills the cache and the others
        // leave it alone. An answer without identityEnabled set to true is returned but not kept,
        // so the next call asks again.
        if (answer && answer->value("identityEnabled", Json()) == Json(true) && !m_supportSyncCache)
            m_supportSyncCache = SupportSyncCache{config, session, controllerMonotonicMs(), *answer};
        co_return answer;
    }
}

void XBoardController::dispose()
{
    if (m_disposed)
        return;
    // Set before the client is closed, so that work resumed by the closing already sees a disposed
    // controller and leaves the state alone. The disconnect keeps listeners from hearing anything
    // more, and a second call does nothing.
    m_disposed = true;
    disconnect(this, &XBoardController::changed, nullptr, nullptr);
    m_pendingConfig.reset();
    m_supportSyncCache.reset();
    if (m_client)
        m_client->close();
}

} // namespace kolven::xboard
