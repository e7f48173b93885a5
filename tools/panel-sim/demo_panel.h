#pragma once

#include "sim_https_server.h"
#include "support_identity.h"

#include <nlohmann/json.hpp>

#include <QRandomGenerator>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kolven::panelsim {

using Json = nlohmann::ordered_json;

// The demo panel behind the simulated server: accounts, sessions, plans, orders, notices and
// subscriptions, in the answers an XBoard panel gives. Its state lives in one JSON file in the
// folder it is given, written after every change, so a session survives a restart of both the
// panel and the application. UI thread only.
class DemoPanel final {
public:
    static constexpr const char* kDemoEmail = "demo@kolven.test";
    static constexpr const char* kDemoPassword = "kolven-demo";
    // An account without a plan, one whose plan ends in two days with its traffic nearly used, one
    // whose plan has ended and one whose traffic is used up; all take the demo password.
    static constexpr const char* kFreshEmail = "fresh@kolven.test";
    static constexpr const char* kEndingEmail = "ending@kolven.test";
    static constexpr const char* kExpiredEmail = "expired@kolven.test";
    static constexpr const char* kUsedUpEmail = "used-up@kolven.test";
    // Shoppers without a plan: one with a history of thirteen past orders, one with none.
    static constexpr const char* kShopperEmail = "shopper@kolven.test";
    static constexpr const char* kBuyerEmail = "buyer@kolven.test";
    // Detail polls of a checked-out order before it counts as paid.
    static constexpr int kPollsUntilPaid = 3;

    // `origin` is the server's own "https://127.0.0.1:<port>"; `now` gives seconds since 1970;
    // `seed` makes its tokens and codes the same on every run (pictures), else they are random.
    DemoPanel(QString stateFile, QString origin, std::function<std::int64_t()> now = {},
              std::optional<quint32> seed = std::nullopt);

    // The client document that points a build at a panel at `origin` whose certificates come
    // from the authority `caPem` ("RemoteHosts" becomes the client's "apiUrls").
    [[nodiscard]] static Json clientDocument(const QString& origin, const QByteArray& caPem);

    [[nodiscard]] SimReply handle(const SimRequest& request);
    // The payment pages it sends people to stand at this origin instead of its own (pictures: the
    // same address whatever port the server got).
    void setPageOrigin(QString origin) { m_pageOrigin = std::move(origin); }

    // Picks up as a panel seeded with seed would, with the next order numbered nextOrder: one
    // picture then makes the same codes and order numbers whatever was made before it.
    void restartCounters(quint32 seed, int nextOrder);

    // Every session ends: the next signed-in request is answered as not signed in.
    void expireSessions();
    // The panel staff's hand on an order: marks it processing (1), cancelled (2), completed (3)
    // or discounted (4), with the amount taken off it. False when there is no such order.
    bool setOrderStatus(const QString& tradeNo, int status, std::int64_t discount = 0);
    // The panel vouches for its users at the support desk of that origin and inbox: its support
    // configuration turns signed identity on and it signs identity tokens with the key.
    void signSupportIdentity(QByteArray key, QString deskOrigin, QString inboxId);
    // A new notice at the top of the list.
    void publishNotice(const QString& title, const QString& content);
    [[nodiscard]] const Json& state() const { return m_state; }
    // The e-mail code last sent to an address (the panel's mail, for a developer to read).
    [[nodiscard]] std::optional<QString> lastCode(const QString& email) const;

private:
    [[nodiscard]] SimReply api(const QString& path, const SimRequest& request, const Json& body);
    [[nodiscard]] SimReply user(const QString& path, const SimRequest& request, const Json& body, Json& account);
    [[nodiscard]] SimReply subscriptionBody(const QString& token);
    [[nodiscard]] Json* accountOfToken(const QByteArray& authorization);
    [[nodiscard]] Json* accountOf(const QString& email);
    [[nodiscard]] Json subscribeOf(const Json& account) const;
    [[nodiscard]] Json planOf(const Json& id) const;
    [[nodiscard]] QString startSession(const QString& email);
    [[nodiscard]] QRandomGenerator& random();
    void seed();
    void seedShoppers();
    void load();
    void save() const;

    QString m_stateFile;
    QString m_origin;
    std::function<std::int64_t()> m_now;
    std::optional<QRandomGenerator> m_random;
    QString m_pageOrigin;
    Json m_state;
    struct SupportSigning {
        SupportIdentity identity;
        QString deskOrigin;
        QString inboxId;
    };
    std::optional<SupportSigning> m_support;
};

} // namespace kolven::panelsim
