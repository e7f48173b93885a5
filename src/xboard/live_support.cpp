/*
 * Runs a support chat client that shows the desk's page in a web view and, while the page is
 * closed, polls the desk's inbox for reply previews. A load releases the old view, gets a payload
 * from a session, assembles the page and hands it to a transport; the bound view then loads it, is
 * initialised by script and answers through messages. Asynchronous steps remember m_generation and
 * compare it after waiting, so raising it abandons loads in flight. Failures do not raise it,
 * which is why m_failure is checked as well.
 */
#include "xboard/live_support.h"

#include "xboard/controller.h"
#include "xboard/xboard_errors.h"

#include "models/enum_names.h"

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

namespace kolven::xboard {

namespace {

// Every client not yet shut down, for the orderly exit; weak so the set keeps none alive.
std::vector<std::weak_ptr<XBoardLiveSupport>>& liveClients()
{
    static std::vector<std::weak_ptr<XBoardLiveSupport>> clients;
    return clients;
}

} // namespace

namespace live_support_detail {

// 60 to 120 s, so that many clients do not poll the desk at once.
runtime::Millis randomInboxInterval()
{
    // bounded(61) draws 0 to 60, so the result is a whole number of seconds: a draw of 25 gives
    // 85'000 ms.
    return runtime::Millis(60'000 + 1000LL * QRandomGenerator::global()->bounded(61));
}


// Compares contents rather than pointers, so a new session object with the same panel, email and
// authorization is no change. Two absent sessions are equal; one absent session differs from any
// present one.
bool sameAccount(const std::shared_ptr<const XBoardSession>& a, const std::shared_ptr<const XBoardSession>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->panel == b->panel && a->email == b->email && a->authorization == b->authorization;
}

// The dump of a text is quoted and escaped, so a quote or line break inside it cannot end the
// argument of the script call it is pasted into.
QString jsonLiteral(const Json& value)
{
    return QString::fromStdString(value.dump());
}

} // namespace live_support_detail

using namespace live_support_detail;

QString supportFailureName(XBoardSupportFailure failure)
{
    static constexpr models::EnumNames<XBoardSupportFailure, 4> names {{"unavailable", "runtime", "session", "storage"}};
    return names.text(failure);
}

// Connecting and registering happen here rather than in the constructor, because a weak pointer to
// the client exists only once a shared pointer owns it. The connection holds the client weakly and
// so does not prolong its life. Entries of clients that have gone are pruned on the way.
std::shared_ptr<XBoardLiveSupport> XBoardLiveSupport::create(std::shared_ptr<XBoardController> controller, Platform platform,
                                                             bool appVisible)
{
    std::shared_ptr<XBoardLiveSupport> client(new XBoardLiveSupport(std::move(controller), std::move(platform), appVisible));
    std::weak_ptr<XBoardLiveSupport> weak = client;
    QObject::connect(client->m_controller.get(), &XBoardController::changed, client.get(), [weak] {
        if (auto self = weak.lock())
            self->accountChanged();
    });
    std::erase_if(liveClients(), [](const std::weak_ptr<XBoardLiveSupport>& weak) { return weak.expired(); });
    liveClients().push_back(client);
    return client;
}

XBoardHttpClient::Options XBoardLiveSupport::deskHttpOptions() const
{
    // The platform's own certificate text wins; the controller's configuration fills in only when
    // that text is empty.
    XBoardHttpClient::Options options = m_platform.inboxOptions;
    // The desk may sit behind the deployment's own authority, as the panel does.
    if (options.trustedCaPem.isEmpty())
        options.trustedCaPem = m_controller->config().extensionText("trustedCaPem").toUtf8();
    return options;
}

std::size_t XBoardLiveSupport::liveCount()
{
    return std::ranges::count_if(liveClients(), [](const std::weak_ptr<XBoardLiveSupport>& weak) {
        const auto client = weak.lock();
        return client && client->isLive();
    });
}

QCoro::Task<void> XBoardLiveSupport::shutdownAll()
{
    // Strong references are collected first because a shutdown erases its client from
    // liveClients(), which would invalidate a loop running over that vector. They also keep the
    // clients alive until the last wait is over.
    std::vector<std::shared_ptr<XBoardLiveSupport>> clients;
    for (const auto& weak : liveClients())
        if (auto client = weak.lock())
            clients.push_back(std::move(client));
    // Every shutdown starts before the first is waited for: they end together, not in turn.
    std::vector<QCoro::Task<void>> shutdowns;
    shutdowns.reserve(clients.size());
    for (const auto& client : clients)
        shutdowns.push_back(client->shutdown());
    for (auto& shutdown : shutdowns)
        co_await std::move(shutdown);
}

XBoardLiveSupport::XBoardLiveSupport(std::shared_ptr<XBoardController> controller, Platform platform, bool appVisible)
    : m_controller(std::move(controller))
    , m_platform(std::move(platform))
    , m_account(m_controller->session())
    , m_settings(XBoardSupportSession::settingsOf(m_controller->config()))
    , m_releaseChain(std::make_shared<Completion>())
    , m_appVisible(appVisible)
{
    // The first release() waits for this completion before it disposes its view; left open, it
    // would hold up that release and all that follow it.
    m_releaseChain->complete();
}

XBoardLiveSupport::~XBoardLiveSupport()
{
    if (m_inbox)
        m_inbox->close();
}

void XBoardLiveSupport::notify()
{
    if (!m_disposed)
        emit changed();
}

// Runs a step nobody awaits and counts it, so that shutdown() can wait for it through
// waitTracked(). The wrapper's shared pointer keeps the client alive until the step has ended, and
// its catch keeps a failing step from leaving the count too high.
void XBoardLiveSupport::track(QCoro::Task<void> task)
{
    ++m_tracked;
    auto self = shared_from_this();
    // Client and task are parameters, not captures: a coroutine frame keeps its parameters, while
    // captures live in the temporary lambda and would dangle after the first suspension. The other
    // inline coroutines here follow the same pattern.
    [](std::shared_ptr<XBoardLiveSupport> self, QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            // A tracked step records its own failure on the client.
        }
        if (--self->m_tracked == 0) {
            // The waiters are moved out before they are completed, so code resumed by complete()
            // can register a new waiter without disturbing this loop.
            auto idle = std::move(self->m_trackedIdle);
            self->m_trackedIdle.clear();
            for (const auto& done : idle)
                done->complete();
        }
    }(std::move(self), std::move(task));
}

// Returns at once when nothing is tracked. Otherwise it waits until the count next reaches zero,
// which includes steps added while it waits.
QCoro::Task<void> XBoardLiveSupport::waitTracked()
{
    if (m_tracked == 0)
        co_return;
    auto done = std::make_shared<Completion>();
    m_trackedIdle.push_back(done);
    co_await Completion::wait(done);
}

// Polling belongs to a closed page in the foreground, after startBackground() has been called,
// with support enabled. It needs an account whose panel is the configured one, so a guest is not
// polled for.
bool XBoardLiveSupport::canPollInbox() const
{
    return m_backgroundStarted && isLive() && !m_open && foreground() && m_settings.isEnabled() && m_account
        && m_account->panel == m_controller->config().identity();
}

// ---- loads ---------------------------------------------------------------------------------------

void XBoardLiveSupport::refresh()
{
    runRefresh(false);
}

void XBoardLiveSupport::runRefresh(bool background)
{
    if (isLive() && foreground())
        track(refreshLoad(background));
}

// Asked after the waits of a load. It turns false when a newer load has raised the generation,
// when release() has dropped the session, or when the session itself is no longer current.
bool XBoardLiveSupport::loadIsCurrent(int generation, const std::shared_ptr<XBoardSupportSession>& session) const
{
    return isLive() && generation == m_generation && session && m_session == session && session->isCurrent();
}

// Replaces the current view and session. Taking a new generation makes an earlier load stop at its
// next check. The method ends once the transport is made; bound(), the loadFinished callback and
// initialize() carry the load on, and m_loading stays set until the page reports itself loaded.
QCoro::Task<void> XBoardLiveSupport::refreshLoad(bool background)
{
    auto self = shared_from_this();
    if (!isLive())
        co_return;
    // Only a foreground load of an open page without an account makes a guest session.
    const bool guest = !background && m_open && !m_controller->session();
    const int generation = ++m_generation;
    // Marks a background load as running. open() compares this with m_generation to take the load
    // over instead of starting another.
    m_backgroundGeneration = background ? std::optional<int>(generation) : std::nullopt;
    // A new key for each load: handleMessage() drops messages that carry another one, so a page
    // left from an earlier load is not heard.
    m_bridgeKey = newSupportBridgeKey();
    m_startupWatchdog.cancel();
    m_failure.reset();
    m_loading = true;
    notify();
    // Waits until the old view is disposed. A background load keeps the preview that is being
    // shown, a foreground load clears it.
    co_await Completion::wait(release(!background));
    if (!self->isLive() || generation != self->m_generation)
        co_return;
    // Set again because fail() can run during the wait without raising the generation, and would
    // leave its failure and a cleared loading flag behind.
    m_payload.reset();
    m_failure.reset();
    m_loading = true;
    notify();
    auto session = XBoardSupportSession::create(m_controller, guest);
    m_session = session;
    watchStartup(generation);
    // Clears the mark only while it is still this load's own; a later background load may have put
    // its generation there.
    const auto clearBackground = [self, generation] {
        if (self->m_backgroundGeneration == generation)
            self->m_backgroundGeneration.reset();
    };
    try {
        // Loading the page's texts starts now; it is awaited once the payload is known.
        const auto assets = prepareAssets();
        std::optional<XBoardSupportPayload> payload;
        if (!background || m_open)
            payload = co_await session->load();
        else
            payload = co_await session->restore();
        if (!self->loadIsCurrent(generation, session)) {
            clearBackground();
            co_return;
        }
        // restore() may find nothing, which is enough while the page is closed. If the user has
        // opened the page during that wait, the full load is made after all.
        if (!payload && self->m_open) {
            payload = co_await session->load();
            if (!self->loadIsCurrent(generation, session)) {
                clearBackground();
                co_return;
            }
        }
        // Nothing to restore and no open page: the load ends quietly, without a view and without
        // setting m_failure.
        if (!payload) {
            (void)self->release(!background);
            self->m_loading = false;
            self->notify();
            clearBackground();
            co_return;
        }
        self->m_signedModeCache = payload->isSigned;
        self->m_payload = payload;
        // In signed mode the identity is requested now, alongside the assets, and
        // deliverIdentity() later picks up the same request. Without signing, an identity
        // remembered from an earlier signed answer no longer applies.
        if (payload->isSigned)
            self->startIdentityRequest();
        else
            self->m_exchangedIdentity.reset();
        self->watchStartup(generation);
        co_await Completion::wait(assets->done);
        const std::array<QString, 3> texts = assets->texts;
        // Checked again because the wait for the assets can outlast the load; without it a stale
        // load would overwrite m_page and m_transport of its successor.
        if (!self->loadIsCurrent(generation, session)) {
            clearBackground();
            co_return;
        }
        self->m_page = assembleSupportHostPage(texts[0], texts[1], texts[2], self->m_bridgeKey, payload->baseUrl,
            supportOrigin(QUrl(payload->hostUri)));
        // The client owns the transport, so the transport's callbacks refer back weakly; a shared
        // pointer would form a cycle that keeps both alive.
        std::weak_ptr<XBoardLiveSupport> weak = self;
        self->m_transport = std::make_shared<XBoardSupportTransport>(self->m_platform.webViews, self->callbacksFor(generation),
            [weak, generation](std::shared_ptr<XBoardSupportWebController> controller) {
                if (auto me = weak.lock())
                    me->bound(std::move(controller), generation);
            },
            [weak, generation](std::exception_ptr) {
                if (auto me = weak.lock(); me && me->isLive() && me->m_generation == generation)
                    me->fail(XBoardSupportFailure::unavailable);
            });
        // m_open is read again here, since open() may have run during the load and the view must
        // then not count as hidden.
        self->m_hiddenBackgroundView = background && !self->m_open;
        self->notify();
        clearBackground();
    } catch (const XBoardException& e) {
        // Only a network failure asks for another background attempt. The generation check keeps
        // an abandoned load from failing the one that replaced it.
        if (self->m_generation == generation)
            self->fail(XBoardSupportFailure::unavailable, e.failure() == XBoardFailure::network);
    } catch (...) {
        if (self->m_generation == generation)
            self->fail(XBoardSupportFailure::unavailable);
    }
}

// Callers share one load: those who come during the read wait on the same completion, and a
// finished set stays for later loads. After a failure the waiters get the error, while the field
// is emptied so that the next call reads afresh.
std::shared_ptr<XBoardLiveSupport::AssetsLoad> XBoardLiveSupport::prepareAssets()
{
    if (m_assets)
        return m_assets;
    auto load = std::make_shared<AssetsLoad>();
    m_assets = load;
    [](std::shared_ptr<XBoardLiveSupport> self, std::shared_ptr<AssetsLoad> load) -> QCoro::Task<void> {
        try {
            if (!self->m_platform.readAsset)
                throw StateError(QStringLiteral("No support assets"));
            // The order counts: refreshLoad() passes the texts to assembleSupportHostPage by
            // position.
            static const char* const paths[] = {"assets/support/client.js", "assets/support/client.html", "assets/support/frame.js"};
            std::array<QString, 3> texts;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                QString text = co_await self->m_platform.readAsset(QString::fromLatin1(paths[i]));
                texts[i] = std::move(text);
            }
            // Published in one step after all three reads, so a waiter cannot see a partial set.
            load->texts = std::move(texts);
            load->done->complete();
        } catch (...) {
            // The next load tries again.
            if (self->m_assets == load)
                self->m_assets.reset();
            load->done->fail(std::current_exception());
        }
    }(shared_from_this(), load);
    // Returns the local pointer, not m_assets: a read that fails before its first suspension has
    // already emptied the field.
    return load;
}

// Drops what belongs to the current view and session at once and queues the view's disposal. The
// returned completion is done when this view and those released earlier are gone. The generation
// is left alone, so a caller that wants to stop loads in flight raises it first.
std::shared_ptr<Completion> XBoardLiveSupport::release(bool clearPreview)
{
    m_startupWatchdog.cancel();
    m_connected = false;
    if (!m_disposed && clearPreview)
        m_previews.shown.reset();
    if (m_session)
        m_session->dispose();
    m_session.reset();
    m_payload.reset();
    m_identityRequest.reset();
    m_identityDelivery.reset();
    m_pageLoadIssued = false;
    m_expectingOwnNavigation = false;
    m_hiddenBackgroundView = false;
    // The field is emptied before listeners are notified, so ownsView() already refuses the
    // retiring view while it waits for its disposal.
    auto retiring = std::move(m_transport);
    m_transport.reset();
    m_boundController.reset();
    notify();
    // Releases run in order: the next load's view is made only after this one is gone.
    auto previous = m_releaseChain;
    auto next = std::make_shared<Completion>();
    m_releaseChain = next;
    // The coroutine holds the transport and the two completions but not the client, so the
    // disposal still finishes when the client is destroyed first.
    [](std::shared_ptr<Completion> previous, std::shared_ptr<Completion> next,
       std::shared_ptr<XBoardSupportTransport> retiring) -> QCoro::Task<void> {
        co_await Completion::wait(previous);
        if (retiring)
            retiring->dispose();
        next->complete();
    }(previous, next, std::move(retiring));
    return next;
}

// Tears the view down and records the failure. With the page closed and the session still valid,
// the preview stays and polling goes on; a session failure or an open page clears the preview and
// schedules no poll.
void XBoardLiveSupport::fail(XBoardSupportFailure kind, bool retry)
{
    if (!isLive())
        return;
    const bool pollAfter = !m_open && kind != XBoardSupportFailure::session;
    (void)release(!pollAfter);
    m_failure = kind;
    m_loading = false;
    notify();
    // Allows one repeat of a failed preload. Clearing m_backgroundPreloaded lets the next
    // scheduled background start preload again, and m_backgroundRetryUsed stops a second repeat
    // until a change of account or foreground resets it.
    if (retry && kind == XBoardSupportFailure::unavailable && canPollInbox() && m_backgroundPreloaded && !m_backgroundRetryUsed) {
        m_backgroundRetryUsed = true;
        m_backgroundPreloaded = false;
    }
    if (pollAfter)
        scheduleInbox();
}

// Fails the load when the page has not come up within kStartupLimit. release() and markLoaded()
// cancel the watch, and the generation check makes a limit left from an earlier load do nothing.
void XBoardLiveSupport::watchStartup(int generation)
{
    std::weak_ptr<XBoardLiveSupport> weak = shared_from_this();
    m_startupWatchdog.start(kStartupLimit, [weak, generation] {
        if (auto self = weak.lock(); self && self->m_generation == generation)
            self->fail(XBoardSupportFailure::unavailable);
    });
}

// Reached from the page's "loaded" message or from a true answer to sync(). The identity request
// is dropped, so that a later "identityRequired" fetches a new token instead of repeating this
// one.
void XBoardLiveSupport::markLoaded()
{
    m_identityRequest.reset();
    if (m_loading) {
        m_startupWatchdog.cancel();
        m_loading = false;
        notify();
    }
}

void XBoardLiveSupport::setWindowVisible(bool visible)
{
    if (!isLive())
        return;
    // Taken before the field changes, so that foregroundChanged() can tell a real flip from a
    // change that leaves foreground() as it was.
    const bool was = foreground();
    m_windowVisible = visible;
    foregroundChanged(was);
}

void XBoardLiveSupport::setApplicationVisible(bool visible)
{
    if (!isLive())
        return;
    const bool was = foreground();
    m_appVisible = visible;
    foregroundChanged(was);
}

// Coming to the foreground reloads an open page or resumes the background work. Leaving it stops
// loads, polling and the view, and resets the preload flags so that the return may preload and
// retry anew.
void XBoardLiveSupport::foregroundChanged(bool wasForeground)
{
    if (foreground() == wasForeground)
        return;
    if (foreground()) {
        if (m_open)
            runRefresh(false);
        else if (m_backgroundStarted)
            (void)startBackground();
        return;
    }
    ++m_generation;
    stopInbox();
    m_backgroundStart.reset();
    m_backgroundPreloaded = false;
    m_backgroundRetryUsed = false;
    m_externalOpen.reset();
    // An open page stays marked as loading while it is out of sight, because it is loaded again on
    // return.
    m_loading = m_open;
    // Must come before release(), which clears m_boundController and leaves evaluateQuietly() with
    // nothing to call.
    if (m_boundController)
        evaluateQuietly(QStringLiteral("window.KolvenSupport?.destroy()"));
    (void)release(false);
}

// Answers the controller's change signal, which may concern something else entirely. Work is torn
// down only when the support settings or the account differ, the account's panel is not the
// configured one, or the held session has lapsed.
void XBoardLiveSupport::accountChanged()
{
    if (!isLive())
        return;
    const auto now = m_controller->session();
    const XBoardSupportSettings settings = XBoardSupportSession::settingsOf(m_controller->config());
    const bool changed = settings != m_settings || !sameAccount(now, m_account)
        || (now && now->panel != m_controller->config().identity());
    // Stored before anything restarts, because canPollInbox() judges by these two fields.
    m_account = now;
    m_settings = settings;
    if (!changed && (!m_session || m_session->isCurrent()))
        return;
    stopInbox();
    cancelDismissals();
    m_backgroundStart.reset();
    // Mode and identity belong to the previous account; kept, they would be used by requestInbox()
    // for the next one.
    m_signedModeCache.reset();
    m_exchangedIdentity.reset();
    // Raised before fail(), so loads in flight stop as well. A session failure schedules no poll
    // of its own; startBackground() below begins again for the new account if the page is closed.
    ++m_generation;
    m_previews.unread = false;
    fail(XBoardSupportFailure::session);
    m_backgroundPreloaded = false;
    m_backgroundRetryUsed = false;
    if (m_backgroundStarted && !m_open)
        (void)startBackground();
}

// Shows the page by the cheapest way that holds: it takes over a running background load or a live
// session, and loads anew otherwise. Polling stops first, since canPollInbox() refuses while the
// page is open.
void XBoardLiveSupport::open(PageCallbacks callbacks)
{
    if (!isLive())
        return;
    stopInbox();
    m_backgroundStart.reset();
    m_previews.shown.reset();
    m_open = true;
    m_callbacks = std::move(callbacks);
    // Out of the foreground no load is started; foregroundChanged() starts it on return.
    if (!foreground()) {
        m_loading = true;
        notify();
        return;
    }
    // A running background load is kept, because refreshLoad() looks at m_open again and turns to
    // a full load when nothing could be restored. The failure test is needed because fail() leaves
    // the generation unchanged, so a failed load would otherwise still look like a running one.
    const bool backgroundRunning = m_backgroundGeneration == m_generation && !m_failure;
    const bool sessionHolds = m_session && m_session->isCurrent() && !m_failure;
    if (backgroundRunning || sessionHolds) {
        m_hiddenBackgroundView = false;
        syncVisibility();
        notify();
        return;
    }
    refresh();
}

void XBoardLiveSupport::close()
{
    if (!isLive())
        return;
    const bool wasOpen = m_open;
    m_open = false;
    m_callbacks = {};
    m_externalOpen.reset();
    if (wasOpen && (!m_account || (m_session && m_session->isGuest()))) {
        // A guest's conversation never outlives the page.
        ++m_generation;
        m_loading = false;
        m_previews.unread = false;
        (void)release();
        return;
    }
    // An account's view is only told that it is hidden and stays in place, so the next open() can
    // show it again without a load.
    syncVisibility();
    // With no session, no transport and no background load, a foreground load may still be waiting
    // for its release. Raising the generation stops it from building a view for a closed page.
    if (!m_session && !m_transport && m_backgroundGeneration != m_generation)
        ++m_generation;
    notify();
    if (wasOpen && m_backgroundStarted)
        (void)startBackground();
}

QCoro::Task<void> XBoardLiveSupport::startBackground()
{
    // Set even when polling is not possible now: foregroundChanged(), accountChanged() and close()
    // read it to decide whether to start the background work later.
    m_backgroundStarted = true;
    if (!canPollInbox())
        co_return;
    // The run may end before this frame waits (and forget itself): wait on the run, not the field.
    auto start = m_backgroundStart;
    if (!start) {
        start = std::make_shared<Completion>();
        m_backgroundStart = start;
        // Calls made while a run is going share its completion instead of starting a second poll.
        // Failures are swallowed in the run, so waiters only learn that it has ended.
        [](std::shared_ptr<XBoardLiveSupport> self, std::shared_ptr<Completion> done, int generation) -> QCoro::Task<void> {
            try {
                co_await self->runBackgroundStart(generation);
            } catch (...) {
                // A failed background start waits for the next poll.
            }
            // The field may have been reset and filled by a newer run in the meantime, which must
            // not be forgotten here.
            if (self->m_backgroundStart == done)
                self->m_backgroundStart.reset();
            done->complete();
        }(shared_from_this(), start, m_generation);
    }
    co_await Completion::wait(start);
}

// Polls once, then loads the page in the background so that opening it is quick. The assets are
// read during the poll, and the conditions are asked again afterwards because the page may have
// been opened or the account changed by then.
QCoro::Task<void> XBoardLiveSupport::runBackgroundStart(int generation)
{
    auto self = shared_from_this();
    const auto mayPreload = [self, generation] {
        return self->canPollInbox() && self->m_generation == generation && !self->m_backgroundPreloaded && !self->m_session;
    };
    if (mayPreload())
        (void)prepareAssets();
    co_await pollInbox();
    if (mayPreload()) {
        self->m_backgroundPreloaded = true;
        // Tracked and not awaited: the background start ends without waiting for the page, while
        // shutdown() still waits for the load.
        self->track(self->refreshLoad(true));
    }
}

// The first call does the work, later calls wait for the same completion. State is changed before
// the coroutine starts, so steps in flight already find a new generation when they resume.
QCoro::Task<void> XBoardLiveSupport::shutdown()
{
    if (!m_shutdownDone) {
        auto done = std::make_shared<Completion>();
        m_shutdownDone = done;
        m_shutdown = true;
        ++m_generation;
        m_open = false;
        m_loading = false;
        m_callbacks = {};
        m_externalOpen.reset();
        QObject::disconnect(m_controller.get(), nullptr, this, nullptr);
        if (!m_disposed)
            m_previews.unread = false;
        [](std::shared_ptr<XBoardLiveSupport> self, std::shared_ptr<Completion> done) -> QCoro::Task<void> {
            // Polls and dismissals are cancelled, the inbox closed and the view released before
            // the wait for tracked steps, so that those steps are not left waiting for ordinary
            // answers from the desk.
            self->stopInbox();
            self->cancelDismissals();
            self->m_exchangedIdentity.reset();
            if (self->m_inbox)
                self->m_inbox->close();
            co_await Completion::wait(self->release());
            co_await self->waitTracked();
            std::erase_if(liveClients(), [&self](const std::weak_ptr<XBoardLiveSupport>& weak) {
                const auto client = weak.lock();
                return !client || client == self;
            });
            done->complete();
        }(shared_from_this(), done);
    }
    co_await Completion::wait(m_shutdownDone);
}

// Does not wait: the shutdown it starts holds its own shared pointer and finishes by itself. For
// that a shared pointer must still own the client, so this cannot be called from the destructor.
void XBoardLiveSupport::dispose()
{
    if (m_disposed)
        return;
    // Listeners hear nothing from a client being disposed: their owners may be going too.
    m_disposed = true;
    disconnect(this, &XBoardLiveSupport::changed, nullptr, nullptr);
    (void)shutdown();
}

// ---- the page ------------------------------------------------------------------------------------

QUrl XBoardLiveSupport::hostUrl() const
{
    return m_payload ? QUrl(m_payload->hostUri) : QUrl();
}

// The test for callbacks and resumed calls before they touch the client: the view must be the
// current transport's, of this generation, in a load that has not failed.
bool XBoardLiveSupport::ownsView(const XBoardSupportWebController* controller, int generation) const
{
    return isLive() && generation == m_generation && !m_failure && m_transport && m_transport->owns(controller);
}

// Accepts the host page's exact address only. With a host path of /chat, both /chat?x=1 and
// /chat#top are refused, as are plain http and an address with user info.
bool XBoardLiveSupport::ownsHost(const QUrl& url) const
{
    if (!m_payload)
        return false;
    const QUrl host = hostUrl();
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty()
        && supportOrigin(url) == supportOrigin(host) && url.path() == host.path() && !url.hasQuery() && !url.hasFragment();
}

XBoardSupportWebController::Callbacks XBoardLiveSupport::callbacksFor(int generation)
{
    std::weak_ptr<XBoardLiveSupport> weak = shared_from_this();
    // The callbacks are asked for by the view they belong to: the current bound controller.
    const auto owned = [weak, generation]() -> std::shared_ptr<XBoardLiveSupport> {
        auto self = weak.lock();
        if (!self || !self->m_transport || !self->ownsView(self->m_transport->controller().get(), generation))
            return nullptr;
        return self;
    };
    XBoardSupportWebController::Callbacks callbacks;
    // Read from m_page at this moment, so the page must be assembled before the callbacks are
    // made, as refreshLoad() does.
    callbacks.frameScript = m_page.frameScript;
    callbacks.trustedCaPem = m_controller->config().extensionText("trustedCaPem").toUtf8();
    callbacks.navigation = [owned](const QUrl& url, bool mainFrame, bool userGesture) {
        auto self = owned();
        if (!self)
            return false;
        // Navigation inside frames passes. The main frame may go only to the host page; other
        // addresses are refused there and, after a user's gesture, offered to openExternal().
        if (!mainFrame)
            return true;
        if (self->ownsHost(url)) {
            // bound() expects exactly one navigation and it is used up here, so a later attempt of
            // the page to load itself again is refused.
            if (!self->m_expectingOwnNavigation)
                return false;
            self->m_expectingOwnNavigation = false;
            return true;
        }
        if (userGesture)
            self->openExternal(url);
        return false;
    };
    callbacks.loadFinished = [owned](const QUrl& url) {
        if (auto self = owned(); self && self->ownsHost(url)) {
            self->m_expectingOwnNavigation = false;
            if (self->m_boundController)
                (void)self->initialize(self->m_boundController);
        }
    };
    callbacks.loadFailed = [owned](const QUrl& url, int status) {
        // A status of 0 or from 400 up fails the load, while 304, for instance, is passed over.
        // Failures at other addresses than the host page do not count.
        if (auto self = owned(); self && self->ownsHost(url) && (status == 0 || status >= 400))
            self->fail(XBoardSupportFailure::unavailable);
    };
    callbacks.download = [owned](const QUrl& url) {
        if (auto self = owned())
            self->openExternal(url);
    };
    callbacks.newWindow = [owned](const QUrl& url, bool userGesture) {
        if (auto self = owned(); self && userGesture)
            self->openExternal(url);
    };
    // Goes by the weak pointer alone, because handleMessage() makes the ownership checks itself.
    callbacks.message = [weak, generation](const Json& arguments) {
        if (auto self = weak.lock())
            self->handleMessage(arguments, generation);
    };
    return callbacks;
}

// Called by the transport with its view. The first call of a load issues the document; a later one
// finds m_pageLoadIssued set and only brings the page's state into line.
void XBoardLiveSupport::bound(std::shared_ptr<XBoardSupportWebController> controller, int generation)
{
    if (!isLive() || generation != m_generation || m_failure)
        return;
    m_boundController = controller;
    if (!m_pageLoadIssued && m_payload) {
        // Both flags are set before loadDocument(), because the navigation callback may come
        // during that call and would refuse the load.
        m_pageLoadIssued = true;
        m_expectingOwnNavigation = true;
        try {
            controller->loadDocument(m_page.document.toUtf8(), hostUrl());
        } catch (...) {
            // The call may have led to a release or a new load, so only a view that is still owned
            // reports the failure.
            if (ownsView(controller.get(), generation))
                fail(XBoardSupportFailure::unavailable);
        }
        return;
    }
    syncBoundView();
}

// Runs a script whose outcome does not matter. The coroutine holds its own reference to the
// controller, since release() may drop m_boundController before the answer comes.
void XBoardLiveSupport::evaluateQuietly(const QString& script)
{
    if (!m_boundController)
        return;
    [](std::shared_ptr<XBoardSupportWebController> controller, QString script) -> QCoro::Task<void> {
        try {
            (void)co_await controller->evaluate(script);
        } catch (...) {
            // Page calls that only inform the page may fail with it.
        }
    }(m_boundController, script);
}

void XBoardLiveSupport::syncVisibility()
{
    evaluateQuietly(QStringLiteral("window.KolvenSupport?.setVisible(") + (visible() ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(")"));
}

// Asks the page how far it is. True means loaded, false during a load means it still needs
// initialize(), and any other answer, such as that of a page without the script object, changes
// nothing.
void XBoardLiveSupport::syncBoundView()
{
    syncVisibility();
    auto controller = m_boundController;
    if (!controller)
        return;
    [](std::shared_ptr<XBoardLiveSupport> self, std::shared_ptr<XBoardSupportWebController> controller, int generation) -> QCoro::Task<void> {
        Json result;
        try {
            result = co_await controller->evaluate(QStringLiteral("window.KolvenSupport?.sync()"));
        } catch (...) {
            co_return; // a page without its script answers nothing
        }
        if (!self->ownsView(controller.get(), generation))
            co_return;
        if (result == Json(true))
            self->markLoaded();
        else if (result == Json(false) && self->m_loading)
            co_await self->initialize(controller);
    }(shared_from_this(), controller, m_generation);
}

// Hands the page its configuration and tokens by script and expects true in return. Payload and
// session are copied first, because release() may clear the fields during the wait. Success does
// not end the loading state; the page's own report does.
QCoro::Task<void> XBoardLiveSupport::initialize(std::shared_ptr<XBoardSupportWebController> controller)
{
    auto self = shared_from_this();
    const int generation = m_generation;
    const auto payload = m_payload;
    const auto session = m_session;
    if (!payload || !session || !session->isCurrent())
        co_return;
    // The tokens and the bridge key go out only when the view really stands at the host page and
    // still belongs to this load.
    if (!ownsHost(controller->url()) || !ownsView(controller.get(), generation))
        co_return;
    const QString deskOrigin = payload->baseUrl;
    Json init = Json::object();
    init["bridgeKey"] = m_bridgeKey.toStdString();
    init["expectedBaseURL"] = deskOrigin.toStdString();
    init["expectedInboxID"] = payload->inboxId.toStdString();
    init["config"] = Json{{"baseURL", deskOrigin.toStdString()}, {"inboxID", payload->inboxId.toStdString()},
        {"timezone", payload->timezone.toStdString()}};
    if (payload->isSigned)
        init["signed"] = true;
    else if (!payload->profile.empty())
        init["profile"] = payload->profile;
    init["timezone"] = payload->timezone.toStdString();
    // A signed page gets an empty session token, as its identity comes through deliverIdentity().
    // A known visitor token is passed in both modes.
    init["sessionToken"] = payload->isSigned || !payload->tokens ? std::string() : payload->tokens->sessionToken.toStdString();
    init["visitorToken"] = payload->tokens ? payload->tokens->visitorToken.toStdString() : std::string();
    init["mobile"] = false;
    init["visible"] = visible();
    // When the page has no init function the call yields false instead of throwing, and the load
    // fails on that answer.
    const QString call = QStringLiteral("typeof window.KolvenSupport?.init === \"function\" ? window.KolvenSupport.init(")
        + jsonLiteral(init) + QStringLiteral(") : false");
    const QString script = supportHostScript(supportOrigin(hostUrl()), m_bridgeKey, call);
    try {
        const Json result = co_await controller->evaluate(script);
        if (!self->ownsView(controller.get(), generation))
            co_return;
        if (result != Json(true)) {
            self->fail(XBoardSupportFailure::unavailable);
            co_return;
        }
        // In signed mode the time limit ends here, while m_loading stays set until the page
        // reports itself loaded.
        if (payload->isSigned)
            self->m_startupWatchdog.cancel();
    } catch (...) {
        if (self->ownsView(controller.get(), generation))
            self->fail(XBoardSupportFailure::unavailable);
    }
}

// Keeps one request at a time, shared by the early call of refreshLoad() and the later one of
// deliverIdentity(). The completion is also completed after a failure, with no token, so that a
// waiter does not hang.
void XBoardLiveSupport::startIdentityRequest()
{
    if (m_identityRequest || !m_session)
        return;
    auto request = std::make_shared<IdentityRequest>();
    m_identityRequest = request;
    [](std::shared_ptr<XBoardSupportSession> session, std::shared_ptr<IdentityRequest> request) -> QCoro::Task<void> {
        try {
            request->token = co_await session->issueIdentity();
        } catch (...) {
            request->token.reset(); // the delivery reports it
        }
        request->done->complete();
    }(m_session, request);
}

// Answers the page's "identityRequired". A repeated message for the same controller is ignored
// while a delivery runs. The page's address is checked after the wait, right before the token is
// handed over, as the view may have moved on.
QCoro::Task<void> XBoardLiveSupport::deliverIdentity(std::shared_ptr<XBoardSupportWebController> controller, int generation)
{
    auto self = shared_from_this();
    if (!m_payload || !m_payload->isSigned || (m_identityDelivery && m_identityDelivery->second == controller.get()))
        co_return;
    const int token = ++m_nextDeliveryToken;
    m_identityDelivery = std::make_pair(token, controller.get());
    const auto session = m_session;
    startIdentityRequest();
    auto request = m_identityRequest;
    const auto current = [self, controller, generation, session] {
        return self->ownsView(controller.get(), generation) && session && self->m_session == session && session->isCurrent();
    };
    try {
        if (request)
            co_await Completion::wait(request->done);
        if (current() && self->ownsHost(controller->url())) {
            if (request && request->token) {
                (void)co_await controller->evaluate(supportHostScript(supportOrigin(self->hostUrl()), self->m_bridgeKey,
                    QStringLiteral("window.KolvenSupport?.provideIdentity(") + jsonLiteral(request->token->toStdString())
                        + QStringLiteral(")")));
            } else {
                self->fail(XBoardSupportFailure::unavailable);
            }
        }
    } catch (...) {
        if (current())
            self->fail(XBoardSupportFailure::unavailable);
    }
    // The number tells deliveries apart, so one that ends late does not clear the mark of a newer
    // one.
    if (self->m_identityDelivery && self->m_identityDelivery->first == token)
        self->m_identityDelivery.reset();
}

// Entry point of the page's messages. The load, session and view are checked first, then the
// shape, an array with one object, then the bridge key; the type is looked at only after that. An
// unknown type is ignored.
void XBoardLiveSupport::handleMessage(const Json& arguments, int generation)
{
    if (!isLive() || generation != m_generation || m_failure || !m_session || !m_session->isCurrent())
        return;
    if (!m_transport || !ownsView(m_transport->controller().get(), generation))
        return;
    if (!arguments.is_array() || arguments.size() != 1 || !arguments[0].is_object())
        return;
    const Json& message = arguments[0];
    // Fields are compared as JSON values, so a missing one or one of another type is simply
    // unequal and does not throw.
    if (message.value("bridgeKey", Json()) != Json(m_bridgeKey.toStdString()))
        return;
    const Json type = message.value("type", Json());
    if (type == Json("identityRequired")) {
        if (m_boundController)
            (void)deliverIdentity(m_boundController, generation);
    } else if (type == Json("loaded")) {
        markLoaded();
    } else if (type == Json("connection")) {
        const Json connected = message.value("connected", Json());
        // The desk is polled only while the page has no live connection. Acting on changes alone
        // lets repeated messages pass without effect.
        if (connected.is_boolean() && connected.get<bool>() != m_connected) {
            m_connected = connected.get<bool>();
            if (m_connected)
                stopInbox();
            else
                scheduleInbox();
        }
    } else if (type == Json("tokens")) {
        const Json visitor = message.value("visitorToken", Json());
        const Json sessionToken = message.value("sessionToken", Json());
        if (m_session->isGuest() || !visitor.is_string() || !sessionToken.is_string() || !m_payload)
            return;
        QString v = QString::fromStdString(visitor.get<std::string>());
        QString s = QString::fromStdString(sessionToken.get<std::string>());
        // In signed mode the page may not bring a session token, and its visitor token must be
        // empty or the one already known. Anything else is ignored without failing the load.
        if (m_payload->isSigned) {
            const QString known = m_payload->tokens ? m_payload->tokens->visitorToken : QString();
            if (!s.isEmpty() || (!v.isEmpty() && v != known))
                return;
        }
        // This catch is for building the token object; saveTokens() handles failures of the saving
        // itself.
        try {
            (void)saveTokens(XBoardSupportTokens(v, s, m_payload->isSigned), generation);
        } catch (const XBoardException&) {
            fail(XBoardSupportFailure::storage);
        }
    } else if (type == Json("unread")) {
        const Json count = message.value("count", Json());
        if (!count.is_number_integer() || count.get<qint64>() < 0)
            return;
        // Tells a poll already under way that its answer is outdated; checkInbox() compares the
        // counter before it applies a result.
        ++m_messageCounter;
        const qint64 n = count.get<qint64>();
        // A positive count is passed over when previews have been dismissed and none is shown, so
        // a count of 1 right after a dismissal does not set the mark again. A count of 0 is always
        // taken.
        if (n == 0 || m_previews.dismissed.empty() || m_previews.shown)
            m_previews.unread = n > 0;
        if (n == 0)
            m_previews.shown.reset();
        notify();
    } else if (type == Json("preview")) {
        auto preview = XBoardSupportPreview::fromMessage(message.value("preview", Json()));
        const Json count = message.value("notificationCount", Json());
        // Stays empty when the count is missing, negative or no integer, which is different from a
        // hint of "nothing unread".
        std::optional<bool> hint;
        if (count.is_number_integer() && count.get<qint64>() >= 0)
            hint = count.get<qint64>() > 0;
        ++m_messageCounter;
        // An open page shows the reply itself, so the preview is dropped, but the unread hint is
        // still passed on.
        if (m_open)
            preview.reset();
        updatePreview(preview, hint);
    } else if (type == Json("close")) {
        if (visible() && m_callbacks.close)
            m_callbacks.close();
    } else if (type == Json("error")) {
        // A recoverable error is only reported to the page's owner and the view lives on; any
        // other one ends the load.
        if (message.value("recoverable", Json()) == Json(true)) {
            if (m_callbacks.failure)
                m_callbacks.failure(XBoardSupportFailure::storage);
        } else {
            fail(XBoardSupportFailure::unavailable);
        }
    } else if (type == Json("download")) {
        (void)saveDownload(message);
    } else if (type == Json("openExternal")) {
        const Json url = message.value("url", Json());
        if (url.is_string())
            if (const auto checked = supportMessageUrl(QString::fromStdString(url.get<std::string>()), false))
                openExternal(*checked);
    } else if (type == Json("image")) {
        const Json url = message.value("url", Json());
        if (url.is_string())
            if (const auto checked = supportMessageUrl(QString::fromStdString(url.get<std::string>()), true);
                checked && visible() && m_callbacks.image)
                m_callbacks.image(*checked);
    }
}

QCoro::Task<void> XBoardLiveSupport::saveTokens(XBoardSupportTokens tokens, int generation)
{
    auto self = shared_from_this();
    const auto session = m_session;
    try {
        co_await session->saveTokens(std::move(tokens));
    } catch (...) {
        // A failure that arrives after the load or session has been replaced says nothing about
        // the new one and is dropped.
        if (self->m_generation == generation && self->m_session == session)
            self->fail(XBoardSupportFailure::storage);
    }
}

void XBoardLiveSupport::openExternal(const QUrl& url)
{
    // m_externalOpen is set while a question is open, so a page cannot stack several
    // confirmations.
    if (!isLive() || !visible() || m_externalOpen || !m_callbacks.confirmExternal || !isSupportWebUrl(url, false))
        return;
    (void)confirmAndOpen(url);
}

QCoro::Task<void> XBoardLiveSupport::confirmAndOpen(QUrl url)
{
    auto self = shared_from_this();
    const int token = ++m_nextExternalToken;
    m_externalOpen = token;
    const int generation = m_generation;
    const auto session = m_session;
    // Copied because close() clears m_callbacks, which may happen while the user is still being
    // asked.
    const auto confirm = m_callbacks.confirmExternal;
    const auto current = [self, token, generation, session] {
        return self->isLive() && self->visible() && self->m_externalOpen == token && self->m_generation == generation
            && self->m_session == session;
    };
    try {
        const bool confirmed = co_await confirm(url);
        // The link is opened only if the page is still visible with the same load and session; a
        // yes given after the page has closed has no effect.
        if (confirmed && current()) {
            const bool opened = self->m_platform.openUrl && self->m_platform.openUrl(url);
            if (!opened && current() && self->m_callbacks.failure)
                self->m_callbacks.failure(XBoardSupportFailure::unavailable);
        }
    } catch (...) {
        if (current() && self->m_callbacks.failure)
            self->m_callbacks.failure(XBoardSupportFailure::unavailable);
    }
    // Leaves the field alone when a newer question has taken it over.
    if (self->m_externalOpen == token)
        self->m_externalOpen.reset();
}

QCoro::Task<void> XBoardLiveSupport::saveDownload(Json message)
{
    auto self = shared_from_this();
    const Json base64 = message.value("base64", Json());
    const Json name = message.value("name", Json());
    // A cheap bound on the text before decoding: 14'680'064 characters decode to at most
    // 11'010'048 bytes. The exact limit of 10'485'760 is applied to the decoded bytes below. A
    // download that arrives while another is being saved is ignored.
    if (!visible() || m_savingDownload || !base64.is_string() || !name.is_string() || base64.get<std::string>().size() > 14'680'064)
        co_return;
    m_savingDownload = true;
    try {
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(base64.get<std::string>()));
        if (bytes.size() <= 10'485'760 && m_platform.saveFile)
            co_await m_platform.saveFile(supportDownloadName(QString::fromStdString(name.get<std::string>())), bytes);
    } catch (...) {
        if (self->isLive() && self->m_callbacks.failure)
            self->m_callbacks.failure(XBoardSupportFailure::storage);
    }
    self->m_savingDownload = false;
}

// ---- the inbox ------------------------------------------------------------------------------------

void XBoardLiveSupport::scheduleInbox()
{
    // Keeps at most one timer or poll, and none while the page is connected. Repeated calls are
    // therefore harmless.
    if (!canPollInbox() || m_connected || m_inboxPoll || m_inboxTimer.isActive())
        return;
    std::weak_ptr<XBoardLiveSupport> weak = shared_from_this();
    m_inboxTimer.start(randomInboxInterval(), [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Needed before polling, because pollInbox() refuses while the timer counts as active.
        self->m_inboxTimer.cancel();
        // Going through startBackground() gives a failed preload its second chance after the poll.
        // If a start is already running, a plain poll is enough.
        if (!self->m_backgroundStart)
            (void)self->startBackground();
        else
            (void)self->pollInbox();
    });
}

void XBoardLiveSupport::stopInbox()
{
    m_inboxTimer.cancel();
    if (auto poll = std::move(m_inboxPoll)) {
        // Moving from an optional leaves it engaged, so it is reset explicitly. This comes before
        // cancel(), so that a check resumed by the cancellation no longer finds itself current and
        // schedules nothing.
        m_inboxPoll.reset();
        poll->cancel->cancel();
        poll->session->dispose();
    }
}

QCoro::Task<void> XBoardLiveSupport::pollInbox()
{
    if (!canPollInbox() || m_connected || m_inboxPoll || m_inboxTimer.isActive())
        co_return;
    auto cancel = std::make_shared<CancelToken>();
    auto session = XBoardSupportSession::create(m_controller, false);
    // Set before the check starts, because the check recognises itself as current by finding its
    // session here.
    m_inboxPoll = InboxPoll{session, cancel};
    auto check = checkInbox(session, cancel);
    auto done = std::make_shared<Completion>();
    // The check is tracked so that shutdown() waits for it, and the completion lets this caller go
    // on when it ends, whether it failed or not.
    track([](QCoro::Task<void> check, std::shared_ptr<Completion> done) -> QCoro::Task<void> {
        try {
            co_await std::move(check);
        } catch (...) {
            // The check schedules its own next poll.
        }
        done->complete();
    }(std::move(check), done));
    co_await Completion::wait(done);
}

QCoro::Task<void> XBoardLiveSupport::checkInbox(std::shared_ptr<XBoardSupportSession> session, std::shared_ptr<CancelToken> cancel)
{
    auto self = shared_from_this();
    // If the page reports news or the user dismisses a preview during the request, the counter has
    // moved and the older answer is not applied.
    const int counter = m_messageCounter;
    const auto current = [self, session] {
        return self->m_inboxPoll && self->m_inboxPoll->session == session && self->canPollInbox() && session->isCurrent();
    };
    bool unauthorized = false;
    try {
        const auto result = co_await requestInbox(session, cancel, current,
            [](std::shared_ptr<XBoardSupportInbox> inbox, QString base, QString inboxId, QString token,
               std::shared_ptr<CancelToken> cancel) -> QCoro::Task<Json> {
                const XBoardSupportInboxFetch fetched = co_await inbox->fetch(base, inboxId, token, cancel);
                co_return Json{{"preview", fetched.preview ? *fetched.preview : Json()}, {"unread", fetched.unread}};
            });
        if (result && current() && self->m_messageCounter == counter)
            self->updatePreview(XBoardSupportPreview::fromMessage((*result)["preview"]), (*result)["unread"].get<bool>());
    } catch (const XBoardException& e) {
        // The remembered mode may be what went wrong, so the next request has to find it out
        // again.
        if (current())
            self->m_signedModeCache.reset();
        unauthorized = e.failure() == XBoardFailure::unauthorized;
    } catch (...) {
        // Desk failures only skip this poll.
    }
    // Worked out while m_inboxPoll still names this session, since current() needs it. The field
    // is then cleared before scheduleInbox(), which refuses while a poll is set. An unauthorized
    // answer schedules no further poll.
    const bool goOn = current() && !unauthorized;
    if (self->m_inboxPoll && self->m_inboxPoll->session == session) {
        self->m_inboxPoll.reset();
        session->dispose();
    }
    if (goOn)
        self->scheduleInbox();
}

// Shared by polls and dismissals: chooses a token, sends the request, tries once more with another
// token if the first has expired, and remembers the one that worked. An empty result means there
// was nothing to ask with or the caller is no longer current; other failures are thrown.
QCoro::Task<std::optional<Json>> XBoardLiveSupport::requestInbox(std::shared_ptr<XBoardSupportSession> session,
    std::shared_ptr<CancelToken> cancel, std::function<bool()> stillCurrent, InboxSend send)
{
    auto self = shared_from_this();
    const auto data = co_await session->readInbox(m_signedModeCache);
    if (!data || !stillCurrent())
        co_return std::nullopt;
    self->m_signedModeCache = data->isSigned;
    if (!data->isSigned && data->token.isEmpty())
        co_return std::nullopt; // nothing to look at yet
    if (!self->m_inbox) {
        self->m_inbox = std::make_shared<XBoardSupportInbox>(self->deskHttpOptions());
    }
    auto inbox = self->m_inbox;
    // Leaves the request from any depth. Its failure kind is not "expired", so the retry below
    // does not catch it.
    const auto cancelled = [] { throw XBoardSupportInboxException(XBoardSupportInboxFailure::cancelled); };
    const auto exchange = [self, session, inbox, data, cancel, stillCurrent, cancelled]() -> QCoro::Task<QString> {
        const QString identity = co_await session->issueIdentity();
        if (!stillCurrent())
            cancelled();
        co_return co_await inbox->exchangeIdentity(data->baseUrl, data->inboxId, identity, cancel);
    };
    bool fromRemembered = false;
    QString token;
    if (data->isSigned) {
        if (self->m_exchangedIdentity) {
            token = *self->m_exchangedIdentity;
            fromRemembered = true;
        } else {
            token = co_await exchange();
        }
    } else {
        token = data->token;
    }
    const auto sendStep = [self, inbox, data, cancel, stillCurrent, send, cancelled](QString token) -> QCoro::Task<Json> {
        if (!stillCurrent())
            cancelled();
        // Without signing, a token other than the stored session token is checked with the desk
        // before it is used.
        if (!data->isSigned && token != data->tokens.sessionToken) {
            co_await inbox->verifyVisitor(data->baseUrl, data->inboxId, token, cancel);
            if (!stillCurrent())
                cancelled();
        }
        co_return co_await send(inbox, data->baseUrl, data->inboxId, token, cancel);
    };
    Json result;
    bool retry = false;
    try {
        result = co_await sendStep(token);
    } catch (const XBoardSupportInboxException& e) {
        // Only an expired token is worth a second try. Without signing, the visitor token takes
        // the place of the session token, unless it is empty or the one just refused. With
        // signing, a remembered identity is exchanged anew, but one obtained in this call is not.
        if (e.failure() != XBoardSupportInboxFailure::expired || !stillCurrent())
            throw;
        if (!data->isSigned) {
            if (data->tokens.visitorToken.isEmpty() || data->tokens.visitorToken == token)
                throw;
            token = data->tokens.visitorToken;
        } else {
            self->m_exchangedIdentity.reset();
            self->m_signedModeCache.reset();
            if (!fromRemembered)
                throw;
        }
        retry = true;
    }
    // The second try stands outside the handler because co_await is not allowed in a catch block.
    // Its own failure goes to the caller, so there is no third try.
    if (retry) {
        if (data->isSigned)
            token = co_await exchange();
        result = co_await sendStep(token);
    }
    if (stillCurrent()) {
        self->m_signedModeCache = data->isSigned;
        if (data->isSigned)
            self->m_exchangedIdentity = token;
        else
            self->m_exchangedIdentity.reset();
        if (!data->isSigned && token != data->tokens.sessionToken) {
            // The answer is already in hand, so failing to store the token does not spoil it.
            // Other failures are passed on.
            try {
                co_await session->saveInboxToken(token, data->tokens, stillCurrent);
            } catch (const XBoardException& e) {
                if (e.failure() != XBoardFailure::storage)
                    throw;
            }
        }
    }
    if (!stillCurrent())
        co_return std::nullopt;
    co_return result;
}

void XBoardLiveSupport::updatePreview(const std::optional<XBoardSupportPreview>& preview, std::optional<bool> unreadHint)
{
    if (m_previews.update(preview, unreadHint))
        notify();
}

// Hides the preview at once and then tells the desk. The result is false only when the desk did
// not take the dismissal and nothing cancelled or outdated it meanwhile; the dismissal is then
// undone. A preview that is no longer shown counts as done.
QCoro::Task<bool> XBoardLiveSupport::dismissPreview(XBoardSupportPreview preview)
{
    auto self = shared_from_this();
    if (!isLive() || !m_previews.shown || !(*m_previews.shown == preview))
        co_return true;
    const bool wasUnread = m_previews.unread;
    m_previews.rememberDismissed(preview);
    ++m_messageCounter;
    m_previews.unread = false;
    m_previews.shown.reset();
    notify();
    // Without a conversation and a key the desk cannot be told, so the dismissal stays local.
    if (!preview.conversation || !preview.key)
        co_return true;
    auto session = XBoardSupportSession::create(m_controller, false);
    auto cancel = std::make_shared<CancelToken>();
    // Registered so that a change of account or a shutdown can cancel the request through
    // cancelDismissals().
    m_dismissals.insert(cancel);
    const auto current = [self, cancel, session] { return self->isLive() && !cancel->isCancelled() && session->isCurrent(); };
    bool accepted = false;
    bool failedCurrent = false;
    try {
        const QString conversation = *preview.conversation;
        const QString key = *preview.key;
        const auto answer = co_await requestInbox(session, cancel, current,
            [conversation, key](std::shared_ptr<XBoardSupportInbox> inbox, QString base, QString inboxId, QString token,
                std::shared_ptr<CancelToken> cancel) -> QCoro::Task<Json> {
                co_await inbox->dismissReplyPreview(base, inboxId, token, cancel, conversation, key);
                co_return Json(true);
            });
        accepted = answer && *answer == Json(true);
        failedCurrent = !accepted && current();
    } catch (...) {
        failedCurrent = current();
    }
    self->m_dismissals.erase(cancel);
    session->dispose();
    if (accepted || !failedCurrent)
        co_return true;
    auto& dismissed = self->m_previews.dismissed;
    for (auto it = dismissed.begin(); it != dismissed.end(); ++it)
        if (*it == preview) {
            dismissed.erase(it);
            break;
        }
    // The preview comes back only while the page is closed and no other preview has taken its
    // place.
    if (!self->m_open && !self->m_previews.shown) {
        self->m_previews.unread = wasUnread;
        self->m_previews.shown = preview;
        self->notify();
    }
    co_return false;
}

void XBoardLiveSupport::openPreviewConversation()
{
    // Copied before the preview is cleared, as the script call below still needs it.
    const auto conversation = m_previews.shown ? m_previews.shown->conversation : std::nullopt;
    m_previews.shown.reset();
    notify();
    if (conversation && m_session && m_session->isCurrent() && m_boundController)
        evaluateQuietly(QStringLiteral("window.KolvenSupport?.openConversation(") + jsonLiteral(conversation->toStdString())
            + QStringLiteral(")"));
}

void XBoardLiveSupport::cancelDismissals()
{
    // Works on a copy: a cancelled dismissal may resume at once and erase its token from
    // m_dismissals, which would invalidate a loop over the set itself.
    const auto tokens = m_dismissals;
    for (const auto& token : tokens)
        token->cancel();
    m_dismissals.clear();
    m_previews.dismissed.clear();
}

} // namespace kolven::xboard
