#pragma once

#include "xboard/support_tokens.h"
#include "xboard/xboard_config.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::xboard {

class XBoardController;

// Which support desk and inbox serve the panel, from the configuration's "liveSupport" and
// "supportApi" extensions. Values are kept as given, so that a change of type is a change.
struct XBoardSupportSettings {
    Json baseUrl;
    Json enabled;
    Json inboxId;
    Json timezone;
    bool operator==(const XBoardSupportSettings&) const = default;
    [[nodiscard]] bool isEnabled() const { return enabled == Json(true); }
    // Enabled with a desk named: worth offering the user.
    [[nodiscard]] bool offersSupport() const
    {
        return isEnabled() && baseUrl.is_string() && !baseUrl.get<std::string>().empty() && inboxId.is_string();
    }
};

// What the support page of one load needs.
struct XBoardSupportPayload {
    QString baseUrl; // the desk's origin
    QString hostUri; // the panel address with the path "/kolven-support/"
    QString inboxId;
    QString timezone;
    std::optional<XBoardSupportTokens> tokens;
    // {"email", "contact_custom_attributes"} for an unsigned user, else empty.
    Json profile = Json::object();
    bool isSigned = false;
};

// What one inbox request needs.
struct XBoardSupportInboxData {
    QString baseUrl;
    QString inboxId;
    bool isSigned = false;
    QString token; // empty in signed mode
    XBoardSupportTokens tokens;
};

// Control characters to spaces, at most 256 UTF-8 bytes, "--" when nothing is left.
[[nodiscard]] QString supportPlanName(const std::optional<QString>& name);

// The support context of one load of the live-support client or of one inbox request: the
// desk, the account, the stored chat tokens and whether the panel vouches for the user. It is
// bound to the account and configuration current at its creation and fails every later step
// with XBoardException(unauthorized) once they change. Made with create(); UI thread only.
class XBoardSupportSession final : public QObject, public std::enable_shared_from_this<XBoardSupportSession> {
    Q_OBJECT
public:
    [[nodiscard]] static std::shared_ptr<XBoardSupportSession> create(std::shared_ptr<XBoardController> controller,
                                                                      bool guest = false);
    ~XBoardSupportSession();
    XBoardSupportSession(const XBoardSupportSession&) = delete;
    XBoardSupportSession& operator=(const XBoardSupportSession&) = delete;

    [[nodiscard]] static XBoardSupportSettings settingsOf(const XBoardConfig& config);

    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] bool isGuest() const { return m_guest; }
    void dispose();

    [[nodiscard]] QCoro::Task<XBoardSupportPayload> load();
    // None for a guest and for an unsigned user with no conversation to continue.
    [[nodiscard]] QCoro::Task<std::optional<XBoardSupportPayload>> restore();
    [[nodiscard]] QCoro::Task<QString> issueIdentity();
    [[nodiscard]] QCoro::Task<void> saveTokens(XBoardSupportTokens tokens);
    [[nodiscard]] QCoro::Task<std::optional<XBoardSupportInboxData>> readInbox(std::optional<bool> knownSigned);
    // Keeps a visitor token the inbox accepted as the session token, unless storage changed.
    [[nodiscard]] QCoro::Task<void> saveInboxToken(QString used, XBoardSupportTokens read, std::function<bool()> stillCurrent);

private:
    struct Endpoint {
        QString baseUrl;
        QString hostUri;
        QString inboxId;
        QString timezone;
    };
    struct ScopeRead {
        QString email;
        QString hostUri;
        XBoardSupportScope scope;
        QString timezone;
        std::optional<XBoardSupportTokens> tokens;
    };

    XBoardSupportSession(std::shared_ptr<XBoardController> controller, bool guest);
    void checkCurrent(std::optional<int> counter = std::nullopt) const;
    [[nodiscard]] Endpoint readEndpoint() const;
    [[nodiscard]] QCoro::Task<ScopeRead> readScope(int counter);
    [[nodiscard]] QCoro::Task<bool> usesSignedIdentity(XBoardSupportScope scope, int counter);
    [[nodiscard]] QCoro::Task<std::optional<XBoardSupportPayload>> loadPayload(bool restoring);

    std::shared_ptr<XBoardController> m_controller;
    std::shared_ptr<const XBoardSession> m_account;
    XBoardConfig m_config;
    XBoardSupportSettings m_settings;
    bool m_guest = false;
    std::optional<XBoardSupportScope> m_scope;
    bool m_signed = false;
    bool m_disposed = false;
    bool m_stale = false;
    int m_loadCounter = 0;
};

} // namespace kolven::xboard
