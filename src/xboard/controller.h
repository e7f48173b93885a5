#pragma once

#include "xboard/api.h"
#include "xboard/completion.h"
#include "xboard/credential_store.h"
#include "xboard/profile_update.h"
#include "xboard/subscription_snapshot.h"
#include "xboard/xboard_config.h"
#include "xboard/xboard_errors.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kolven::xboard {

// The one object through which the application talks to the panel for the signed-in account.
// Long operations (start-up, sign-in, registration, sign-out, refresh) run one at a time under
// a guard that drops a second call and records failures here instead of throwing; requests
// run beside them. changed() announces every state change until dispose(). Made with create();
// UI thread only.
class XBoardController final : public QObject, public std::enable_shared_from_this<XBoardController> {
    Q_OBJECT
public:
    using ClientFactory = std::function<std::shared_ptr<XBoardHttpClient>(const XBoardConfig&)>;

    static constexpr std::int64_t kSettingsCacheMs = 5 * 60 * 1000;

    [[nodiscard]] static std::shared_ptr<XBoardController> create(XBoardConfig config,
        std::shared_ptr<MarvokXBoardProfiles> profiles, std::shared_ptr<SecureXBoardStore> store,
        ClientFactory clientFactory = {});
    ~XBoardController();
    XBoardController(const XBoardController&) = delete;
    XBoardController& operator=(const XBoardController&) = delete;

    // ---- state -----------------------------------------------------------------------------
    [[nodiscard]] const XBoardConfig& config() const { return m_config; }
    [[nodiscard]] const std::shared_ptr<const XBoardSession>& session() const { return m_session; }
    [[nodiscard]] const std::optional<XBoardSubscription>& subscription() const { return m_subscription; }
    [[nodiscard]] std::optional<std::int64_t> subscriptionUpdatedAtMs() const { return m_subscriptionUpdatedAtMs; }
    [[nodiscard]] bool usingSavedNodes() const { return m_usingSavedNodes; }
    [[nodiscard]] bool profileReady() const { return m_profileReady; }
    [[nodiscard]] std::optional<XBoardFailure> error() const { return m_error; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool initializing() const { return m_initializing; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool disposed() const { return m_disposed; }
    [[nodiscard]] bool changingPassword() const { return m_changingPassword; }
    [[nodiscard]] int pendingRequests() const { return m_pendingRequests; }
    [[nodiscard]] bool hasPendingConfig() const { return m_pendingConfig.has_value(); }
    [[nodiscard]] SecureXBoardStore& store() const { return *m_store; }
    [[nodiscard]] MarvokXBoardProfiles& profiles() const { return *m_profiles; }
    // The configuration's API base address, empty when it has none that is valid.
    [[nodiscard]] QString identity() const;

    // ---- the panel controller --------------------------------------------------------------
    [[nodiscard]] QCoro::Task<void> initialize();
    [[nodiscard]] QCoro::Task<void> refresh();
    // The signed-in request: the whole answer object. "user/comm/config" without data is
    // answered from a copy younger than 5 minutes.
    [[nodiscard]] QCoro::Task<Json> request(QString path, std::optional<Json> data = std::nullopt,
        std::optional<Json> query = std::nullopt, bool replaySafe = false);
    // Whether the configuration is now the current one; it waits while work is in flight.
    bool applyRemoteConfig(XBoardConfig next);
    void finishInitialization(std::optional<XBoardFailure> error = std::nullopt);
    [[nodiscard]] std::optional<XBoardReminderDismissals> reminderDismissals();
    void saveReminderDismissals(const std::shared_ptr<const XBoardSession>& session,
        const std::optional<XBoardReminderDismissals>& value);
    // "Don't remind me again": silences the expiry reminder for that expiry (milliseconds since
    // 1970) and, with traffic, the traffic reminder, for the signed-in account. Held in memory at
    // once; the stored record follows, and its failure is only logged.
    void dismissSubscriptionReminders(std::optional<std::int64_t> expiryMs, bool traffic);

    // ---- sign-in and credentials -----------------------------------------------------------
    [[nodiscard]] QCoro::Task<XBoardAuthSettings> authSettings();
    [[nodiscard]] QCoro::Task<void> sendEmailCode(QString email);
    [[nodiscard]] QCoro::Task<void> resetPassword(QString email, QString emailCode, QString password);
    [[nodiscard]] QCoro::Task<void> registerAccount(QString email, QString emailCode, QString inviteCode, QString password);
    [[nodiscard]] QCoro::Task<void> login(QString email, QString password, bool remember);
    [[nodiscard]] QCoro::Task<void> logout();
    [[nodiscard]] QCoro::Task<void> changePassword(QString newPassword, QString currentPassword);
    [[nodiscard]] QCoro::Task<std::optional<XBoardRememberedLogin>> readRememberedLogin();
    [[nodiscard]] QCoro::Task<void> forgetRememberedLogin();
    // The panel's support-sync answer for the signed-in account: its configuration (identity
    // false; kept 60 s when it enables signed identity) or a signed identity. Calls with the same
    // configuration, session and kind share one request. XBoardException(unauthorized) without a
    // session or once the session changed.
    [[nodiscard]] QCoro::Task<std::optional<Json>> requestSupportSync(bool identity);
    // Closes the client (failing everything in flight) and stops all further work.
    void dispose();

    // ---- building blocks for the panel's other services --------------------------------------
    // The guarded run: dropped while busy or disposed; failures are recorded, never thrown.
    [[nodiscard]] QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    // Runs the step after every earlier storage step; its own failure reaches the caller.
    [[nodiscard]] QCoro::Task<void> storage(std::function<QCoro::Task<void>()> step);
    // Resolves once every storage step queued so far has ended.
    [[nodiscard]] QCoro::Task<void> storageSettled();
    // The subscription refresh without the guard.
    [[nodiscard]] QCoro::Task<void> refreshStep();
    [[nodiscard]] QCoro::Task<void> clearSession();
    [[nodiscard]] std::shared_ptr<XBoardHttpApi> client();

signals:
    void changed();

private:
    XBoardController(XBoardConfig config, std::shared_ptr<MarvokXBoardProfiles> profiles,
        std::shared_ptr<SecureXBoardStore> store, ClientFactory clientFactory);

    void notify();
    void applyPendingRemoteConfig();
    [[nodiscard]] bool stillServes(const std::shared_ptr<const XBoardSession>& session) const
    {
        return !m_disposed && m_session == session;
    }
    [[nodiscard]] QCoro::Task<Json> guestRequest(std::function<QCoro::Task<Json>(std::shared_ptr<XBoardHttpApi>)> call);
    [[nodiscard]] QCoro::Task<void> acceptSession(QString email, QString authorization);
    void rearmReminders(const std::shared_ptr<const XBoardSession>& session, const XBoardSubscription& subscription);
    void saveSubscription(const std::shared_ptr<const XBoardSession>& session, const XBoardSubscription& subscription);
    [[nodiscard]] QCoro::Task<void> updateRememberedPassword(std::shared_ptr<const XBoardSession> session, QString password);

    XBoardConfig m_config;
    std::shared_ptr<MarvokXBoardProfiles> m_profiles;
    std::shared_ptr<SecureXBoardStore> m_store;
    ClientFactory m_clientFactory;
    std::shared_ptr<XBoardHttpApi> m_client;

    std::shared_ptr<const XBoardSession> m_session;
    std::optional<XBoardSubscription> m_subscription;
    std::optional<std::int64_t> m_subscriptionUpdatedAtMs;
    bool m_usingSavedNodes = false;
    bool m_profileReady = false;
    std::optional<XBoardFailure> m_error;
    std::optional<QString> m_errorMessage;
    bool m_initializing = true;
    bool m_busy = false;
    bool m_disposed = false;
    bool m_changingPassword = false;
    int m_pendingRequests = 0;

    std::shared_ptr<Completion> m_syncInFlight;
    SerialQueue m_storageQueue;
    std::optional<XBoardConfig> m_pendingConfig;
    struct SettingsCache {
        std::int64_t atMs = 0;
        Json response;
    };
    std::optional<SettingsCache> m_settingsCache;
    struct DismissalsCache {
        std::shared_ptr<const XBoardSession> session;
        std::optional<XBoardReminderDismissals> value;
    };
    std::optional<DismissalsCache> m_dismissals;

    struct SupportSyncCache {
        XBoardConfig config;
        std::shared_ptr<const XBoardSession> session;
        std::int64_t atMs = 0;
        Json answer;
    };
    std::optional<SupportSyncCache> m_supportSyncCache;
    struct SupportSyncFlight {
        XBoardConfig config;
        std::shared_ptr<const XBoardSession> session;
        bool identity = false;
        std::shared_ptr<Completion> done;
        std::shared_ptr<std::optional<Json>> answer;
    };
    std::vector<std::shared_ptr<SupportSyncFlight>> m_supportSyncFlights;
};

} // namespace kolven::xboard
