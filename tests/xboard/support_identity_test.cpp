// Signed identity on the simulated panel and support desk: the panel signs a token for its
// signed-in user with the key both share, the desk signs that user in by it (in the answer the
// client reads), and a forged, stale or foreign token gets nobody in.
#include "demo_desk.h"
#include "demo_panel.h"
#include "support_identity.h"

#include "xboard/support_inbox.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kolven::panelsim {
namespace {

// Only configuration text here: the panel hands it out as the desk's address, while the tests
// reach the desk by calling handle() directly.
constexpr const char* kDesk = "https://127.0.0.1:2";

// A null body leaves the request without one, and an empty authorization leaves the header out,
// which is how the tests ask as nobody. The header name is written in lower case.
SimRequest call(const char* method, const QString& path, const Json& body = nullptr, const QByteArray& authorization = {})
{
    SimRequest request;
    request.method = method;
    request.path = path;
    if (!body.is_null())
        request.body = QByteArray::fromStdString(body.dump());
    if (!authorization.isEmpty())
        request.headers["authorization"] = authorization;
    return request;
}

// An answer without "data" gives null here, so the comparison in the test fails; a body that is
// not JSON throws.
Json data(const SimReply& reply)
{
    return Json::parse(reply.body.toStdString())["data"];
}

// A panel and a desk that share one key and one adjustable clock. A test goes through signIn(),
// identity() and exchange() in that order, each taking what the step before returned.
struct SignedWorld {
    SignedWorld()
    {
        panel.signSupportIdentity(key, QString::fromLatin1(kDesk), QString::fromLatin1(DemoDesk::kInboxId));
        desk.acceptIdentities(key);
    }
    // The returned auth_data is used unchanged as the Authorization header of later panel
    // requests.
    QByteArray signIn(const char* email)
    {
        const SimReply reply = panel.handle(call("POST", QStringLiteral("/api/v1/passport/auth/login"),
            Json{{"email", email}, {"password", DemoPanel::kDemoPassword}}));
        return QByteArray::fromStdString(data(reply)["auth_data"].get<std::string>());
    }
    QByteArray identity(const QByteArray& authorization)
    {
        const SimReply reply = panel.handle(call("GET", QStringLiteral("/api/v1/support-sync-lite/identity"), nullptr, authorization));
        EXPECT_EQ(reply.status, 200);
        return QByteArray::fromStdString(data(reply)["jwt"].get<std::string>());
    }
    // Returns the whole reply without checking its status, because the forged tokens are expected
    // to fail here.
    SimReply exchange(const QByteArray& jwt)
    {
        return desk.handle(call("POST", QStringLiteral("/api/v1/widget/chat/auth/exchange"), Json{{"jwt", jwt.toStdString()}}));
    }

    // Declared first because the key and the panel's state file are placed in it; members are
    // initialised in this order and destroyed in reverse, so the folder outlives both.
    QTemporaryDir dir;
    // In seconds. Both simulators read it through their lambdas, so raising it ages tokens that
    // were already issued.
    std::int64_t now = 1'800'000'000;
    QByteArray key = SupportIdentity::keyFromFile(dir.path() + QStringLiteral("/support-identity.key"));
    DemoPanel panel{dir.path() + QStringLiteral("/state.json"), QStringLiteral("https://127.0.0.1:1"), [this] { return now; }};
    // The desk counts in milliseconds, so 1'800'000'000 seconds reach it as 1'800'000'000'000.
    DemoDesk desk{[this] { return now * 1000; }};
};

TEST(SupportIdentity, ThePanelVouchesForItsUserAndTheDeskSignsThemInByIt)
{
    SignedWorld w;
    // The configuration is readable without signing in; the identity request below is not.
    const SimReply config = w.panel.handle(call("GET", QStringLiteral("/api/v1/support-sync-lite/config")));
    ASSERT_EQ(config.status, 200);
    EXPECT_EQ(data(config), (Json{{"identityEnabled", true}, {"baseURL", kDesk}, {"inboxID", DemoDesk::kInboxId}}));
    EXPECT_EQ(w.panel.handle(call("GET", QStringLiteral("/api/v1/support-sync-lite/identity"))).status, 403)
        << "nobody signed in, nobody vouched for";

    const QByteArray jwt = w.identity(w.signIn(DemoPanel::kDemoEmail));
    // Three base64url parts joined by dots and without padding, the compact form of a JWT.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+$"))
                    .match(QString::fromLatin1(jwt)).hasMatch());
    const SimReply exchanged = w.exchange(jwt);
    ASSERT_EQ(exchanged.status, 200) << exchanged.body.toStdString();
    // The answer the client's inbox reads.
    const QString session = xboard::decodeSupportIdentity(exchanged.body);
    EXPECT_FALSE(session.isEmpty());
    // A second sign-in and a second exchange still lead to the same session token, while the other
    // demo user below gets a different one.
    EXPECT_EQ(xboard::decodeSupportIdentity(w.exchange(w.identity(w.signIn(DemoPanel::kDemoEmail))).body), session)
        << "the same user, the same conversation";
    EXPECT_NE(xboard::decodeSupportIdentity(w.exchange(w.identity(w.signIn(DemoPanel::kEndingEmail))).body), session);

    // The session token from the exchange works as a bearer token at the desk, which now sees a
    // signed-in user and not a visitor.
    const QByteArray bearer = "Bearer " + session.toLatin1();
    EXPECT_EQ(data(w.desk.handle(call("GET", QStringLiteral("/api/v1/widget/chat/auth/me"), nullptr, bearer))),
              (Json{{"is_visitor", false}}));
    EXPECT_EQ(data(w.desk.handle(call("GET", QStringLiteral("/api/v1/widget/chat/conversations"), nullptr, bearer))).size(), 1u);
}

TEST(SupportIdentity, AForgedStaleOrForeignTokenGetsNobodyIn)
{
    SignedWorld w;
    // A valid token is the starting point, so that each forgery below can be wrong in its own way.
    const QByteArray jwt = w.identity(w.signIn(DemoPanel::kDemoEmail));
    const QList<QByteArray> parts = jwt.split('.');
    // JWT parts use the URL alphabet without trailing equals signs. With padding, a forgery could
    // be refused for its form and not for its signature.
    const auto encoded = [](const Json& value) {
        return QByteArray::fromStdString(value.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    auto claims = Json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
    // Only the subject changes; the old signature is put back under the new claims below.
    claims["sub"] = "someone-else@kolven.test";
    // The right length with other bytes, so it is the signature that cannot match.
    const SupportIdentity stranger(QByteArray(32, 'k'));
    // The tokens from another key and for another inbox are otherwise well made, with the current
    // time and a known user. The one without an algorithm keeps the genuine claims and has an
    // empty signature, so accepting it would mean trusting the token's own header.
    const std::pair<const char*, QByteArray> forged[] = {
        {"claims changed under the signature", parts[0] + '.' + encoded(claims) + '.' + parts[2]},
        {"signed with another key", stranger.sign(QString::fromLatin1(DemoPanel::kDemoEmail),
                                                  QString::fromLatin1(DemoDesk::kInboxId), w.now).toLatin1()},
        {"for another inbox", SupportIdentity(w.key).sign(QString::fromLatin1(DemoPanel::kDemoEmail),
                                                          QStringLiteral("00000000-0000-4000-8000-000000000000"), w.now).toLatin1()},
        {"no algorithm", encoded(Json{{"alg", "none"}}) + '.' + parts[1] + '.'},
        {"not a token", "garbage"},
    };
    for (const auto& [why, token] : forged)
        EXPECT_EQ(w.exchange(token).status, 401) << why;

    // Moves the clock by exactly one lifetime: a token is refused from that second on, not one
    // second later.
    w.now += SupportIdentity::kLifetimeSeconds;
    EXPECT_EQ(w.exchange(jwt).status, 401) << "expired";

    DemoDesk unsignedDesk;
    EXPECT_EQ(unsignedDesk.handle(call("POST", QStringLiteral("/api/v1/widget/chat/auth/exchange"),
                                       Json{{"jwt", jwt.toStdString()}})).status, 401)
        << "a desk that shares no key trusts no token";
}

TEST(SupportIdentity, TheKeyIsASettingInAFileOnlyItsOwnerReads)
{
    QTemporaryDir dir;
    // The keys folder does not exist yet, so keyFromFile() has to create it along with the file.
    const QString path = dir.path() + QStringLiteral("/keys/support-identity.key");
    const QByteArray made = SupportIdentity::keyFromFile(path);
    EXPECT_EQ(made.size(), 32);
    // The mask picks out the read and write bits of group and others; none of them may be set.
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                           | QFileDevice::WriteOther), QFileDevice::Permissions());
    EXPECT_EQ(SupportIdentity::keyFromFile(path), made) << "the same key at every start";

    QFile shortKey(dir.path() + QStringLiteral("/short.key"));
    ASSERT_TRUE(shortKey.open(QIODevice::WriteOnly));
    // Four characters are too few for a key. The call has to throw, not put a new key in place of
    // what the file holds.
    shortKey.write("abcd\n");
    shortKey.close();
    EXPECT_THROW((void)SupportIdentity::keyFromFile(shortKey.fileName()), std::runtime_error);
}

} // namespace
} // namespace kolven::panelsim
