#pragma once

#include "xboard/auth_settings.h"
#include "xboard/subscription_snapshot.h"
#include "xboard/transport.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kolven::xboard {

// A copy of an object value as a text-keyed map; XBoardException(response) for anything else.
[[nodiscard]] Json xboardMap(const Json& value);

struct XBoardSubscriptionInspection {
    QStringList groups;
    int nodes = 0;
};
// Checks that a downloaded subscription is a Clash document with nodes or providers.
[[nodiscard]] XBoardSubscriptionInspection inspectXBoardSubscription(const QByteArray& document);

struct XBoardCall {
    std::optional<QString> authorization;
    std::optional<Json> query;
    bool replaySafe = false;
};

// The panel's call convention over one transport: answers are objects with "data", and every
// failure becomes one XBoardException kind. UI thread only.
class XBoardHttpApi final {
public:
    explicit XBoardHttpApi(XBoardConfig config, std::shared_ptr<XBoardHttpClient> client = nullptr);

    // POST with a body, else GET; the checked answer object.
    [[nodiscard]] QCoro::Task<Json> request(QString path, std::optional<Json> body, XBoardCall call = {});
    // The answer's "data" object; replay-safe exactly when there is no body.
    [[nodiscard]] QCoro::Task<Json> dataRequest(QString path, std::optional<QString> authorization,
                                                std::optional<Json> data = std::nullopt);
    // The account's subscription from "user/getSubscribe".
    [[nodiscard]] QCoro::Task<XBoardSubscription> subscription(QString authorization);
    // The panel's support-sync service: its configuration without an authorization, a signed
    // identity with one; none when the panel offers no support sync (404 to the configuration).
    [[nodiscard]] QCoro::Task<std::optional<Json>> requestSupportSync(std::optional<QString> authorization);

    // Calls before sign-in; the POSTs go once, to the active server.
    [[nodiscard]] QCoro::Task<XBoardAuthSettings> authSettings();
    [[nodiscard]] QCoro::Task<void> sendEmailCode(QString email);
    [[nodiscard]] QCoro::Task<void> resetPassword(QString email, QString emailCode, QString password);
    [[nodiscard]] QCoro::Task<QString> registerAccount(QString email, QString emailCode, QString inviteCode, QString password);
    // Picks the server anew before signing in.
    [[nodiscard]] QCoro::Task<QString> login(QString email, QString password);

    [[nodiscard]] const std::shared_ptr<XBoardTransport>& transport() const { return m_transport; }
    void close() { m_transport->close(); }

private:
    std::shared_ptr<XBoardTransport> m_transport;
};

} // namespace kolven::xboard
