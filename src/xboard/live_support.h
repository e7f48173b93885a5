#pragma once

#include "xboard/completion.h"
#include "xboard/support_host_page.h"
#include "xboard/support_inbox.h"
#include "xboard/support_preview.h"
#include "xboard/support_session.h"
#include "xboard/support_transport.h"

#include "platform/runtime/scheduler.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

namespace kolven::xboard {

class XBoardController;

enum class XBoardSupportFailure { unavailable, runtime, session, storage };

// The live-support client of one panel controller: when a support load exists, which host
// page and bridge key belong to it, whether its web view runs for the support page or hidden
// in the background, when the support inbox is polled while the page is closed, and how agent
// replies become the unread badge and one preview card. Every asynchronous step compares the
// generation it started in; a change of account, the window going to the background and
// shutdown each start a new one. Made with create(); UI thread only.
class XBoardLiveSupport final : public QObject, public std::enable_shared_from_this<XBoardLiveSupport> {
    Q_OBJECT
public:
    struct Platform {
        // The web view of a load (the embedded web engine in the application).
        XBoardSupportTransport::Factory webViews;
        // "assets/support/client.js" and its siblings, as text.
        std::function<QCoro::Task<QString>(QString path)> readAsset;
        // Opens an address in the default browser; false when nothing opened it.
        std::function<bool(const QUrl& url)> openUrl;
        // Saves bytes under a suggested file name (a save dialog); fails when it could not.
        std::function<QCoro::Task<void>(QString name, QByteArray bytes)> saveFile;
        XBoardHttpClient::Options inboxOptions = XBoardSupportInbox::defaultOptions();
    };
    // Installed by the support page while it is shown.
    struct PageCallbacks {
        std::function<void()> close;
        std::function<void(XBoardSupportFailure)> failure;
        std::function<void(const QUrl&)> image;
        std::function<QCoro::Task<bool>(const QUrl&)> confirmExternal;
    };

    static constexpr runtime::Millis kStartupLimit{30000};

    [[nodiscard]] static std::shared_ptr<XBoardLiveSupport> create(std::shared_ptr<XBoardController> controller,
                                                                   Platform platform, bool appVisible = true);
    ~XBoardLiveSupport();
    XBoardLiveSupport(const XBoardLiveSupport&) = delete;
    XBoardLiveSupport& operator=(const XBoardLiveSupport&) = delete;

    // ---- what the page and the background host read ------------------------------------------
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] std::optional<XBoardSupportFailure> failure() const { return m_failure; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] bool hiddenBackgroundView() const { return m_hiddenBackgroundView; }
    [[nodiscard]] bool visible() const { return m_open && foreground() && !m_hiddenBackgroundView; }
    [[nodiscard]] bool unread() const { return m_previews.unread; }
    [[nodiscard]] const std::optional<XBoardSupportPreview>& preview() const { return m_previews.shown; }
    [[nodiscard]] const std::optional<XBoardSupportPayload>& payload() const { return m_payload; }
    [[nodiscard]] const std::shared_ptr<XBoardSupportTransport>& transport() const { return m_transport; }
    [[nodiscard]] const XBoardSupportHostPage& hostPage() const { return m_page; }
    [[nodiscard]] const QString& bridgeKey() const { return m_bridgeKey; }
    [[nodiscard]] bool polling() const { return m_inboxTimer.isActive() || m_inboxPoll.has_value(); }
    // The next poll waits on its timer, with no request out.
    [[nodiscard]] bool pollDue() const { return m_inboxTimer.isActive() && !m_inboxPoll.has_value(); }
    [[nodiscard]] bool isLive() const { return !m_disposed && !m_shutdown; }
    [[nodiscard]] const std::shared_ptr<XBoardController>& controller() const { return m_controller; }
    // The trust the desk's own requests use (the chat's images too).
    [[nodiscard]] XBoardHttpClient::Options deskHttpOptions() const;

    // ---- inputs -------------------------------------------------------------------------------
    void open(PageCallbacks callbacks);
    void close();
    void refresh();
    // The background host is shown (or its client changed): poll, and maybe preload hidden.
    QCoro::Task<void> startBackground();
    void setWindowVisible(bool visible);
    void setApplicationVisible(bool visible);
    // False only when the desk refused or could not be reached and the card came back.
    [[nodiscard]] QCoro::Task<bool> dismissPreview(XBoardSupportPreview preview);
    // A reply as the desk would announce it (the gallery pictures the card with it).
    void showPreviewForTesting(const XBoardSupportPreview& preview) { updatePreview(preview, true); }
    void openPreviewConversation();
    void openExternal(const QUrl& url);
    [[nodiscard]] QCoro::Task<void> shutdown();
    void dispose();
    // Shuts every live client down and waits for all (the orderly exit).
    [[nodiscard]] static QCoro::Task<void> shutdownAll();
    // The clients not yet shut down.
    [[nodiscard]] static std::size_t liveCount();

signals:
    // Anything the page and the background host read changed.
    void changed();

private:
    struct InboxPoll {
        std::shared_ptr<XBoardSupportSession> session;
        std::shared_ptr<CancelToken> cancel;
    };
    using InboxSend = std::function<QCoro::Task<Json>(std::shared_ptr<XBoardSupportInbox> inbox, QString base,
                                                      QString inboxId, QString token, std::shared_ptr<CancelToken> cancel)>;

    XBoardLiveSupport(std::shared_ptr<XBoardController> controller, Platform platform, bool appVisible);
    [[nodiscard]] bool foreground() const { return m_appVisible && m_windowVisible; }
    [[nodiscard]] bool canPollInbox() const;
    void notify();
    void track(QCoro::Task<void> task);
    [[nodiscard]] QCoro::Task<void> waitTracked();

    // ---- loads ------------------------------------------------------------------------------------
    void runRefresh(bool background);
    [[nodiscard]] QCoro::Task<void> refreshLoad(bool background);
    [[nodiscard]] bool loadIsCurrent(int generation, const std::shared_ptr<XBoardSupportSession>& session) const;
    std::shared_ptr<Completion> release(bool clearPreview = true);
    void fail(XBoardSupportFailure kind, bool retry = true);
    void watchStartup(int generation);
    void markLoaded();
    void foregroundChanged(bool wasForeground);
    void accountChanged();

    // ---- the page ---------------------------------------------------------------------------------
    [[nodiscard]] XBoardSupportWebController::Callbacks callbacksFor(int generation);
    [[nodiscard]] bool ownsView(const XBoardSupportWebController* controller, int generation) const;
    [[nodiscard]] bool ownsHost(const QUrl& url) const;
    [[nodiscard]] QUrl hostUrl() const;
    void bound(std::shared_ptr<XBoardSupportWebController> controller, int generation);
    void syncBoundView();
    void syncVisibility();
    void evaluateQuietly(const QString& script);
    [[nodiscard]] QCoro::Task<void> initialize(std::shared_ptr<XBoardSupportWebController> controller);
    void handleMessage(const Json& arguments, int generation);
    [[nodiscard]] QCoro::Task<void> deliverIdentity(std::shared_ptr<XBoardSupportWebController> controller, int generation);
    void startIdentityRequest();
    [[nodiscard]] QCoro::Task<void> saveTokens(XBoardSupportTokens tokens, int generation);
    [[nodiscard]] QCoro::Task<void> confirmAndOpen(QUrl url);
    [[nodiscard]] QCoro::Task<void> saveDownload(Json message);

    // ---- the inbox --------------------------------------------------------------------------------
    void scheduleInbox();
    void stopInbox();
    [[nodiscard]] QCoro::Task<void> pollInbox();
    [[nodiscard]] QCoro::Task<void> checkInbox(std::shared_ptr<XBoardSupportSession> session, std::shared_ptr<CancelToken> cancel);
    [[nodiscard]] QCoro::Task<std::optional<Json>> requestInbox(std::shared_ptr<XBoardSupportSession> session,
        std::shared_ptr<CancelToken> cancel, std::function<bool()> stillCurrent, InboxSend send);
    [[nodiscard]] QCoro::Task<void> runBackgroundStart(int generation);
    void updatePreview(const std::optional<XBoardSupportPreview>& preview, std::optional<bool> unreadHint);
    void cancelDismissals();

    std::shared_ptr<XBoardController> m_controller;
    Platform m_platform;
    std::shared_ptr<const XBoardSession> m_account;
    XBoardSupportSettings m_settings;

    std::shared_ptr<XBoardSupportSession> m_session;
    std::optional<XBoardSupportPayload> m_payload;
    std::shared_ptr<XBoardSupportTransport> m_transport;
    std::shared_ptr<Completion> m_releaseChain;
    struct AssetsLoad {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        std::array<QString, 3> texts;
    };
    std::shared_ptr<AssetsLoad> m_assets;
    // The one load of the page's three texts, shared by every refresh; a failed one is forgotten.
    std::shared_ptr<AssetsLoad> prepareAssets();

    int m_generation = 0;
    std::optional<int> m_backgroundGeneration;
    std::optional<XBoardSupportFailure> m_failure;
    bool m_loading = true;
    bool m_open = false;
    bool m_hiddenBackgroundView = false;
    bool m_backgroundStarted = false;
    std::shared_ptr<Completion> m_backgroundStart;
    bool m_backgroundPreloaded = false;
    bool m_backgroundRetryUsed = false;
    runtime::Timer m_startupWatchdog;
    bool m_appVisible = true;
    bool m_windowVisible = true;
    bool m_disposed = false;
    bool m_shutdown = false;
    std::shared_ptr<Completion> m_shutdownDone;
    int m_tracked = 0;
    std::vector<std::shared_ptr<Completion>> m_trackedIdle;

    // The page of the current load.
    QString m_bridgeKey;
    XBoardSupportHostPage m_page;
    std::shared_ptr<XBoardSupportWebController> m_boundController;
    bool m_pageLoadIssued = false;
    bool m_expectingOwnNavigation = false;
    struct IdentityRequest {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        std::optional<QString> token;
    };
    std::shared_ptr<IdentityRequest> m_identityRequest;
    std::optional<std::pair<int, const XBoardSupportWebController*>> m_identityDelivery;
    int m_nextDeliveryToken = 0;
    bool m_connected = false;
    int m_messageCounter = 0;
    std::optional<int> m_externalOpen;
    int m_nextExternalToken = 0;
    bool m_savingDownload = false;
    PageCallbacks m_callbacks;

    // Previews and the inbox.
    XBoardSupportPreviewState m_previews;
    std::set<std::shared_ptr<CancelToken>> m_dismissals;
    std::shared_ptr<XBoardSupportInbox> m_inbox;
    runtime::Timer m_inboxTimer;
    std::optional<InboxPoll> m_inboxPoll;
    std::optional<bool> m_signedModeCache;
    std::optional<QString> m_exchangedIdentity;
};

[[nodiscard]] QString supportFailureName(XBoardSupportFailure failure);

} // namespace kolven::xboard
