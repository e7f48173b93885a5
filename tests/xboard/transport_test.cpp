#include "stand_in_panel.h"

#include "xboard/api.h"
#include "xboard/transport.h"
#include "xboard/xboard_errors.h"

#include "config/request.h"
#include "l10n/app_localizations.h"

#include "platform/runtime/task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::LoggedRequest;
using testing::Reply;
using testing::StandInPanel;
using testing::TestAuthority;

// A usable answer to the guest/comm/config probe; a server that gives it can win the race.
const QByteArray kConfigAnswer = R"({"data": {"is_email_verify": 0}})";

// Builds a config whose servers are trusted through the default test authority. The caller's
// objects are extended last, so extra keys such as UserAgent pass through, but RemoteHosts,
// extensions and trustedCaPem are overwritten. Tests that need another authority, or none,
// therefore call fromJson themselves.
XBoardConfig configFor(const std::vector<QString>& servers, Json extensions = Json::object(), Json document = Json::object())
{
    Json hosts = Json::array();
    for (const auto& s : servers)
        hosts.push_back(s.toStdString());
    extensions["trustedCaPem"] = TestAuthority::get().caPem.toStdString();
    document["RemoteHosts"] = hosts;
    document["extensions"] = extensions;
    return XBoardConfig::fromJson(document);
}

// The listener picks a free port and is closed by its destructor on return, after the string has
// been built. Connecting to the origin is then refused at once instead of timing out.
QString closedPortOrigin()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("https://127.0.0.1:") + QString::number(server.serverPort());
}

// Returns the failure carried by the task's XBoardException, or nullopt if the task succeeds.
// Other exception types pass through and fail the calling test. The message is written only on
// failure and may itself be nullopt, when the failure has no text to show.
std::optional<XBoardFailure> failureOf(QCoro::Task<Json> task, std::optional<QString>* message = nullptr)
{
    try {
        (void)blockOn(std::move(task));
    } catch (const XBoardException& e) {
        if (message)
            *message = e.message();
        return e.failure();
    }
    return std::nullopt;
}

TEST(XBoardTransport, OneServerGoesStraightToItWithThePanelHeaders)
{
    StandInPanel panel;
    panel.on("/api/v1/user/info", Reply::json(R"({"data": {"email": "a@b.c"}})"));
    auto transport = XBoardTransport::create(configFor({panel.origin()}));
    XBoardTransport::RequestOptions options;
    options.authorization = QStringLiteral("Bearer token-1");
    // The entries must keep the order they are written in: page comes before kind in the expected
    // query, while sorting by key would reverse them. The number 2 is sent as plain text.
    options.query = Json{{"page", 2}, {"kind", "all"}};
    const Json answer = blockOn(transport->request(QStringLiteral("user/info"), options));
    EXPECT_EQ(answer["data"]["email"], "a@b.c");
    ASSERT_EQ(panel.log().size(), 1u); // no race for a single server
    const auto& seen = panel.log().front();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.header("accept"), "application/json");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    EXPECT_EQ(seen.header("user-agent"), "KOLVEN");
    EXPECT_EQ(seen.header("authorization"), "Bearer token-1");
    EXPECT_EQ(seen.query, "page=2&kind=all");

    // The same server is asked again with a configured agent and no authorization, so the last log
    // entry shows the replaced header and no token left over from the first request.
    auto agent = XBoardTransport::create(configFor({panel.origin()}, Json::object(), Json{{"UserAgent", "Panel/7"}}));
    (void)blockOn(agent->request(QStringLiteral("user/info"), {}));
    EXPECT_EQ(panel.log().back().header("user-agent"), "Panel/7");
    EXPECT_EQ(panel.log().back().header("authorization"), "");
}

TEST(XBoardTransport, RaceWithASlowAndAFailingServerPicksTheFastOne)
{
    // The winner stands between the two losers in the server list, so neither taking the first
    // entry nor taking the last would pass.
    StandInPanel failing, fast, slow;
    failing.on("/api/v1/guest/comm/config", Reply::json(R"({"message": "down"})", 500));
    slow.on("/api/v1/guest/comm/config", Reply{.hold = true});
    fast.on("/api/v1/guest/comm/config", Reply::json(kConfigAnswer));
    fast.on("/api/v1/user/info", Reply::json(R"({"data": {}})"));
    auto transport = XBoardTransport::create(configFor({failing.origin(), fast.origin(), slow.origin()}));
    // The race runs on the guest/comm/config probe alone. The 500 disqualifies one server and the
    // held reply never finishes, which leaves one possible winner.
    blockOn(transport->prepare());
    EXPECT_EQ(transport->activeServer(), fast.origin());
    EXPECT_TRUE(transport->isPrepared());
    (void)blockOn(transport->request(QStringLiteral("user/info"), {}));
    // After the race the real request goes to the winner only.
    EXPECT_EQ(fast.count("/api/v1/user/info"), 1);
    EXPECT_EQ(failing.count("/api/v1/user/info"), 0);
    // The slow probe was abandoned, not waited for.
    // processEvents returns at once when nothing is pending, so the wait is by the clock.
    for (QDeadlineTimer deadline(3000); slow.abandoned() == 0 && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(slow.abandoned(), 1);
}

TEST(XBoardTransport, ReplaySafeGetFailsOverOnGatewayStatusesAndRacesAgain)
{
    StandInPanel first, second, third;
    // Two servers hold their probes, so the second is certain to win although it is not first in
    // the list.
    for (auto* p : {&first, &third})
        p->on("/api/v1/guest/comm/config", Reply{.hold = true});
    second.on("/api/v1/guest/comm/config", Reply::json(kConfigAnswer));
    second.on("/api/v1/user/info", Reply::json("{}", 503));
    first.on("/api/v1/user/info", Reply::json("{}", 502));
    third.on("/api/v1/user/info", Reply::json("{}", 504));
    auto transport = XBoardTransport::create(configFor({first.origin(), second.origin(), third.origin()}));
    XBoardTransport::RequestOptions safe;
    safe.replaySafe = true;
    // The request meets 503 on the second server, then 502 on the first and 504 on the third. With
    // no server left to try, the error reaches the caller.
    EXPECT_THROW((void)blockOn(transport->request(QStringLiteral("user/info"), safe)), XBoardHttpError);
    // The raced server first, then the others in order.
    EXPECT_EQ(second.count("/api/v1/user/info"), 1);
    EXPECT_EQ(first.count("/api/v1/user/info"), 1);
    EXPECT_EQ(third.count("/api/v1/user/info"), 1);
    // A round in which the servers all fail also drops the raced choice, so the next request
    // starts with a new race.
    EXPECT_FALSE(transport->isPrepared());

    // The second server wins the new race and answers 503 again, the first answers 502, and the
    // third now succeeds. That makes two requests on the third server in total.
    third.on("/api/v1/user/info", Reply::json(R"({"data": {}})"));
    EXPECT_NO_THROW((void)blockOn(transport->request(QStringLiteral("user/info"), safe)));
    EXPECT_EQ(second.count("/api/v1/guest/comm/config"), 2); // raced again
    EXPECT_EQ(third.count("/api/v1/user/info"), 2);
}

TEST(XBoardTransport, PostAndUnsafeGetNeverFailOver)
{
    // The second server would answer both calls successfully, so a wrong failover would show as a
    // missing failure as well as in its count.
    StandInPanel first, second;
    first.on("/api/v1/guest/comm/config", Reply::json(kConfigAnswer));
    second.on("/api/v1/guest/comm/config", Reply{.hold = true});
    first.on("/api/v1/user/order/save", Reply::json("{}", 503));
    second.on("/api/v1/user/order/save", Reply::json(R"({"data": true})"));
    first.on("/api/v1/user/info", Reply::json("{}", 503));
    second.on("/api/v1/user/info", Reply::json(R"({"data": {}})"));
    XBoardHttpApi api(configFor({first.origin(), second.origin()}));
    XBoardCall signedIn;
    signedIn.authorization = QStringLiteral("auth");
    // A signed-in POST that fails with 503 may still have been carried out, so it is reported as
    // uncertain. The same POST without authorization is an ordinary response failure.
    EXPECT_EQ(failureOf(api.request(QStringLiteral("user/order/save"), Json{{"plan_id", 1}}, signedIn)),
        XBoardFailure::uncertain);
    EXPECT_EQ(failureOf(api.request(QStringLiteral("user/order/save"), Json{{"plan_id", 1}})), XBoardFailure::response);
    EXPECT_EQ(second.count("/api/v1/user/order/save"), 0);
    // The last request logged is the second POST; its body is compact JSON without spaces.
    EXPECT_EQ(first.log().back().body, R"({"plan_id":1})");
    // A GET not marked replay-safe stays on its server too.
    EXPECT_EQ(failureOf(api.request(QStringLiteral("user/info"), std::nullopt, signedIn)), XBoardFailure::response);
    EXPECT_EQ(second.count("/api/v1/user/info"), 0);
}

TEST(XBoardHttpApi, StatusAndMessageMapping)
{
    StandInPanel panel;
    const QString long241 = QString(241, QLatin1Char('m'));
    // Each row gives a server answer and the kind of call, then the failure and text the caller
    // must get. The same status can map differently: 500 is a response failure for a signed-in GET
    // but uncertain for a signed-in POST, and 403 means an expired session only with one of the
    // two known texts, the second of which also shows that surrounding spaces are ignored.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        bool authorized;
        bool post;
        XBoardFailure failure;
        // The server's text when it may be shown. It is nullopt when the answer has none or when
        // the text is withheld, as for a 401, a session text, an overlong message or one with a
        // link; the failure kind is still reported then.
        std::optional<QString> message;
    } cases[] = {
        {"401 at sign-in", 401, R"({"message": "bad"})", false, true, XBoardFailure::credentials, std::nullopt},
        {"401 with a session", 401, R"({"message": "bad"})", true, false, XBoardFailure::unauthorized, std::nullopt},
        {"403 first session text", 403, R"({"message": "未登录或登陆已过期"})", true, false, XBoardFailure::unauthorized, std::nullopt},
        {"403 second session text", 403, R"({"message": "  未登录或登录已过期 "})", true, false, XBoardFailure::unauthorized, std::nullopt},
        {"403 other text", 403, R"({"message": "Plan expired"})", true, false, XBoardFailure::response, "Plan expired"},
        {"403 at sign-in", 403, R"({"message": "Verify first"})", false, true, XBoardFailure::credentials, "Verify first"},
        {"400 at sign-in", 400, R"({"message": "Wrong password"})", false, true, XBoardFailure::credentials, "Wrong password"},
        {"422 at sign-in", 422, R"({"message": "Email required"})", false, true, XBoardFailure::credentials, "Email required"},
        {"500 signed-in GET", 500, R"({"message": "boom"})", true, false, XBoardFailure::response, "boom"},
        {"500 signed-in POST", 500, R"({"message": "boom"})", true, true, XBoardFailure::uncertain, "boom"},
        {"long message dropped", 400, "{\"message\": \"" + long241.toUtf8() + "\"}", false, true, XBoardFailure::credentials,
            std::nullopt},
        {"message with a link dropped", 404, R"({"message": "see https://x.example"})", true, false, XBoardFailure::response,
            std::nullopt},
        {"status false", 200, R"({"status": false, "data": {}})", true, false, XBoardFailure::response, std::nullopt},
        {"no data", 200, R"({"status": "success"})", true, false, XBoardFailure::response, std::nullopt},
        {"not JSON", 200, "<html>", true, false, XBoardFailure::response, std::nullopt},
    };
    XBoardHttpApi api(configFor({panel.origin()}));
    for (const auto& c : cases) {
        // Replaces the previous row's reply on the same path, so one server and one api object
        // serve the whole table.
        panel.on("/api/v1/case", Reply::json(c.body, c.status));
        XBoardCall call;
        if (c.authorized)
            call.authorization = QStringLiteral("auth");
        std::optional<QString> message;
        // A body makes the call a POST and nullopt makes it a GET. Even an empty object counts as
        // a body.
        const auto failure = failureOf(
            api.request(QStringLiteral("case"), c.post ? std::optional<Json>(Json::object()) : std::nullopt, call), &message);
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }

    // The plain request only needs the data key to be present, so null passes here while the "no
    // data" row fails. dataRequest is stricter and needs an actual object.
    panel.on("/api/v1/case", Reply::json(R"({"data": null})"));
    EXPECT_NO_THROW((void)blockOn(api.request(QStringLiteral("case"), std::nullopt)));
    try {
        (void)blockOn(api.dataRequest(QStringLiteral("case"), QStringLiteral("auth")));
        ADD_FAILURE() << "a null data object passed";
    } catch (const XBoardException& e) {
        EXPECT_EQ(e.failure(), XBoardFailure::response);
    }

    // With no listener there is no HTTP status to map, so the kind of call alone decides between
    // network and uncertain.
    XBoardHttpApi unreachable(configFor({closedPortOrigin()}));
    XBoardCall signedIn;
    signedIn.authorization = QStringLiteral("auth");
    EXPECT_EQ(failureOf(unreachable.request(QStringLiteral("user/info"), std::nullopt, signedIn)), XBoardFailure::network);
    EXPECT_EQ(failureOf(unreachable.request(QStringLiteral("user/save"), Json::object(), signedIn)), XBoardFailure::uncertain);
    // This call has no body either, yet it must be uncertain, unlike user/info above: a missing
    // body does not by itself mean that repeating the call is harmless.
    EXPECT_EQ(failureOf(unreachable.request(QStringLiteral("user/invite/save"), std::nullopt, signedIn)),
        XBoardFailure::uncertain);
}

TEST(XBoardTransport, ObfuscationPrefixIsRemovedEverywhere)
{
    StandInPanel panel;
    // The prefix stands before the document, before the inner object and after the number. Only
    // removing all three leaves valid JSON, {"data": {"n": 1}}; stripping just the leading one
    // would still fail to parse.
    panel.on("/api/v1/user/info", Reply::json(R"(#!{"data": #!{"n": 1#!}})"));
    auto transport = XBoardTransport::create(configFor({panel.origin()}, Json{{"obfuscationPrefix", "#!"}}));
    EXPECT_EQ(blockOn(transport->request(QStringLiteral("user/info"), {}))["data"]["n"], 1);
}

// An answer nested far deeper than any panel writes is refused as malformed before a tree is
// built: its readers copy subtrees recursively.
TEST(XBoardTransport, AnAnswerNestedWithoutBoundIsMalformed)
{
    StandInPanel panel;
    // The brackets are balanced, 100000 of each, so the text is valid JSON and its depth is the
    // only reason to refuse it.
    const QByteArray deep = "{\"data\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    panel.on("/api/v1/user/info", Reply::json(deep));
    auto transport = XBoardTransport::create(configFor({panel.origin()}));
    EXPECT_THROW((void)blockOn(transport->request(QStringLiteral("user/info"), {})), FormatError);
}

TEST(XBoardTransport, UntrustedAuthorityIsRefused)
{
    // This server's certificate comes from a different test authority than the one configFor puts
    // into trustedCaPem.
    StandInPanel stranger(TestAuthority::get(1));
    stranger.on("/api/v1/user/info", Reply::json(R"({"data": {}})"));
    auto transport = XBoardTransport::create(configFor({stranger.origin()}));
    try {
        (void)blockOn(transport->request(QStringLiteral("user/info"), {}));
        ADD_FAILURE() << "a server of another authority was trusted";
    } catch (const XBoardHttpError& e) {
        // The refusal happens during the TLS handshake, so the error has a certificate kind and no
        // response, and the server's log stays empty: no request, and so no token, was sent.
        EXPECT_EQ(e.kind(), HttpErrorKind::badCertificate);
        EXPECT_FALSE(e.hasResponse());
    }
    EXPECT_TRUE(stranger.log().empty());

    // Trusting that authority makes the same server usable.
    Json extensions{{"trustedCaPem", TestAuthority::get(1).caPem.toStdString()}};
    // The config is built directly because configFor would replace this authority with the default
    // one.
    auto trusting = XBoardTransport::create(
        XBoardConfig::fromJson(Json{{"RemoteHosts", {stranger.origin().toStdString()}}, {"extensions", extensions}}));
    EXPECT_NO_THROW((void)blockOn(trusting->request(QStringLiteral("user/info"), {})));
}

// The core's root bundle is trusted by the application's own downloads only: the panel client
// trusts the system roots and its configured "trustedCaPem", nothing the process adds.
TEST(XBoardTransport, CoreRootBundleIsNotPanelTrust)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("ca-certificates.crt"));
    QFile file(bundle);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TestAuthority::get(1).caPem);
    // Closing flushes the certificate to disk before the bundle is loaded from its path.
    file.close();
    ASSERT_TRUE(config::HttpClient::loadRootCertificates(bundle));
    // The loaded roots are shared by the whole process. The guard removes them even when an ASSERT
    // leaves the test early, so they cannot change the outcome of later tests.
    const auto forget = qScopeGuard([] { config::HttpClient::setRootCertificates({}); });

    StandInPanel panel(TestAuthority::get(1));
    panel.on("/api/v1/user/info", Reply::json(R"({"data": {}})"));

    // The bundle does reach the application's own client.
    config::HttpClient own(config::HttpClient::Config{[] { return QStringLiteral("test"); },
        [](const QUrl&) { return QStringLiteral("DIRECT"); }, [] { return false; }, {}, {}});
    // This download proves that the bundle was loaded and fits the server's certificate. Without
    // it, the refusal below could just as well come from a broken bundle.
    EXPECT_EQ(blockOn(own.get(QUrl(panel.origin() + "/api/v1/user/info"), {})).status, 200);
    ASSERT_EQ(panel.log().size(), 1u);

    // No trustedCaPem is given here, which leaves the process-wide bundle as the only thing that
    // could make this server acceptable.
    auto transport = XBoardTransport::create(
        XBoardConfig::fromJson(Json{{"RemoteHosts", {panel.origin().toStdString()}}}));
    try {
        (void)blockOn(transport->request(QStringLiteral("user/info"), {}));
        ADD_FAILURE() << "the panel client trusted the core's bundle";
    } catch (const XBoardHttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::badCertificate);
        EXPECT_FALSE(e.message().trimmed().isEmpty());
    }
    // The count is still the one request of the download: the refused handshake added nothing.
    EXPECT_EQ(panel.log().size(), 1u);

    // The panel client's own setting is what trusts that authority.
    auto trusting = XBoardTransport::create(XBoardConfig::fromJson(Json{{"RemoteHosts", {panel.origin().toStdString()}},
        {"extensions", {{"trustedCaPem", TestAuthority::get(1).caPem.toStdString()}}}}));
    EXPECT_NO_THROW((void)blockOn(trusting->request(QStringLiteral("user/info"), {})));
    EXPECT_EQ(panel.log().size(), 2u);
}

// Whether the application's download of url succeeds while the downloads trust what config's
// panel trusts on its own origin; false for a refused certificate.
bool downloadTrusted(const XBoardConfig& config, const QString& url)
{
    config::Request request;
    // The callback is asked with an address and answers for that address's origin, so a redirect
    // target can be judged apart from the URL first asked for. The config is captured by value and
    // stays valid for as long as the request keeps the callback.
    request.setOriginTrust([config](const QUrl& address) { return xboardOriginTrust(config, address); });
    try {
        return blockOn(request.getFileResponseForUrl(url)).status == 200;
    } catch (...) {
        // A failure counts as distrust only if it is classified as a TLS failure. Anything else,
        // such as a lost connection, is recorded as a test error, so it cannot pass for an
        // expected refusal.
        const auto failure = config::classifyNetworkFailure(std::current_exception());
        EXPECT_TRUE(failure && failure->kind == l10n::NetworkFailure::Kind::tls) << url.toStdString();
        return false;
    }
}

// A subscription on the panel's own origin (Update all on Profiles) meets the certificate the
// panel connection trusts; the same certificate on any other origin keeps the system's trust.
TEST(XBoardOriginTrust, OnlyThePanelsOwnOriginGetsItsAuthority)
{
    StandInPanel panel;
    StandInPanel other; // another port, a certificate of the same authority
    for (StandInPanel* server : {&panel, &other})
        server->handle([&other](const LoggedRequest& r) -> std::optional<Reply> {
            // Both servers share this handler: /away redirects to the other server's port, and any
            // other path returns a small document with status 200.
            if (r.path == "/away")
                return Reply{302, {}, {{"Location", (other.origin() + "/sub").toUtf8()}}};
            return Reply{200, "proxies: []", {}};
        });
    const QString port = panel.origin().section(QLatin1Char(':'), -1);
    const QString sub = panel.origin() + "/api/v1/client/subscribe?token=t";
    struct Case {
        const char* name;
        XBoardConfig config;
        QString url;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"the panel's origin", configFor({panel.origin()}), sub, true},
        {"the origin with a path on the server", configFor({panel.origin() + "/panel/"}), sub, true},
        {"the panel's second server", configFor({QStringLiteral("https://panel.invalid"), panel.origin()}), sub, true},
        {"another host with the same certificate", configFor({"https://localhost:" + port}), sub, false},
        {"another port of the same host", configFor({panel.origin()}), other.origin() + "/sub", false},
        {"a redirect to another port", configFor({panel.origin()}), panel.origin() + "/away", false},
        {"the panel's origin without trustedCaPem",
             XBoardConfig::fromJson(Json{{"RemoteHosts", {panel.origin().toStdString()}}}), sub, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(downloadTrusted(c.config, c.url), c.trusted) << c.name;
    // The function is asked directly because plain http involves no certificate a download could
    // test. An empty answer means that no extra authority is granted.
    EXPECT_TRUE(xboardOriginTrust(configFor({panel.origin()}), QUrl("http://127.0.0.1:" + port + "/")).isEmpty())
        << "another scheme is another origin";
}

TEST(XBoardTransport, ServerListLimits)
{
    Json nine = Json::array();
    // Adds eight hosts, s0 to s7; the baseUrl set below is the ninth server.
    for (int i = 0; i < 8; ++i)
        nine.push_back("https://s" + std::to_string(i) + ".example");
    XBoardConfig config = XBoardConfig::fromJson(Json{{"RemoteHosts", nine}});
    // With replaceApiUrls off, the base address counts along with the eight hosts, and nine
    // servers are refused. With it on, the hosts take the place of the base address, and eight are
    // accepted.
    config.extensions["replaceApiUrls"] = false;
    config.baseUrl = QStringLiteral("https://base.example");
    EXPECT_THROW((void)XBoardTransport::create(config), FormatError);
    config.extensions["replaceApiUrls"] = true;
    EXPECT_EQ(XBoardTransport::create(config)->servers().size(), 8u);
}

TEST(XBoardSubscriptionInspection, ClashDocuments)
{
    // An empty proxies list is accepted here because a provider can supply the nodes, so the count
    // is 0. Of the three groups only Auto is listed: the name 3 is a number, and x is not a map.
    const auto inspection = inspectXBoardSubscription(
        "proxies: []\nproxy-providers:\n  p: {type: http}\nproxy-groups:\n  - {name: Auto}\n  - {name: 3}\n  - x\n");
    EXPECT_EQ(inspection.nodes, 0);
    EXPECT_EQ(inspection.groups, QStringList{"Auto"});
    EXPECT_EQ(inspectXBoardSubscription("proxies:\n  - {name: a}\n  - {name: b}\n").nodes, 2);
    // Refused are a document whose root is a list, one with neither proxies nor providers, and one
    // whose provider map is empty too.
    for (const char* bad : {"- a\n- b\n", "proxies: []\n", "proxies: []\nproxy-providers: {}\n"})
        EXPECT_THROW((void)inspectXBoardSubscription(bad), FormatError) << bad;
}

// Each failure's name (which the exception's text carries) and its English message: a table
// read out of order would show one failure with another's message.
TEST(XBoardFailureTexts, EachFailureHasItsOwnNameAndMessage)
{
    const struct {
        XBoardFailure failure;
        const char* name;
        const char* message;
    } cases[] = {
        {XBoardFailure::credentials, "credentials",
         "Sign-in failed. Check your email, password and website verification requirements."},
        {XBoardFailure::unauthorized, "unauthorized", "Your session has expired. Sign in again."},
        {XBoardFailure::network, "network", "Cannot reach the service. Check your connection and retry."},
        {XBoardFailure::response, "response", "Unexpected service response. Check the address and XBoard version."},
        {XBoardFailure::storage, "storage", "Could not read or save account data. Please retry."},
        {XBoardFailure::profile, "profile", "Subscription could not be imported. Check its format and retry."},
        {XBoardFailure::uncertain, "uncertain",
         "The request may have succeeded. Refresh your orders before trying again."},
    };
    // The expected messages are English, so English must be the current language when this test
    // runs.
    const l10n::AppLocalizations l10n = l10n::currentAppLocalizations();
    for (const auto& c : cases) {
        EXPECT_EQ(xboardFailureName(c.failure), QString::fromLatin1(c.name));
        EXPECT_EQ(xboardFailureLabel(l10n, c.failure), QString::fromLatin1(c.message)) << c.name;
    }
    // The exception's text carries the failure name in parentheses, not the translated message.
    EXPECT_NE(QString::fromStdString(XBoardException(XBoardFailure::storage).what()).indexOf(u"(storage)"), -1);
    // A value outside the enumeration reads as the general failure, never past the table.
    const auto outside = static_cast<XBoardFailure>(7);
    EXPECT_EQ(xboardFailureName(outside), QStringLiteral("response"));
    EXPECT_EQ(xboardFailureLabel(l10n, outside),
              QStringLiteral("Unexpected service response. Check the address and XBoard version."));
}

} // namespace
} // namespace kolven::xboard
