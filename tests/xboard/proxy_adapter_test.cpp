#include "support/setup_requirement.h"
#include "panel_support.h"

#include "xboard/api.h"
#include "xboard/proxy_adapter.h"
#include "xboard/transport.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::Reply;
using testing::StandInPanel;
using testing::TestAuthority;

struct FakeCore {
    struct Call {
        Json request;
    };
    // The returned function points back at this object, so the core must outlive the adapters that
    // use it.
    XBoardClientRequest bind()
    {
        return [this](Json request) -> QCoro::Task<Json> {
            // Noted before any waiting, so a held request already shows in the list.
            calls.push_back(request);
            const int node = int(calls.size()) - 1;
            // The answer is looked up before the gate, so a held request uses what was set when it
            // arrived, and answers must not be changed while one waits.
            const auto it = answers.find(request["proxy"].dump());
            if (hold)
                co_await Completion::wait(gate);
            // A node without an answer counts as down: it throws, as opposed to a node that
            // answers with an error status.
            if (it == answers.end())
                throw std::runtime_error("node down");
            (void)node;
            co_return it->second;
        };
    }
    static Json answer(int status, const QByteArray& body)
    {
        // The shape a core reply has: each header maps to a list of values, and the body is base64
        // text.
        return Json{{"status", status}, {"headers", {{"content-type", {"application/json"}}}}, {"body", body.toBase64().toStdString()}};
    }
    std::vector<Json> calls;
    // Looked up by the dumped JSON, so a string node's key includes its quotes; tests use
    // nodes[i].dump().
    std::map<std::string, Json> answers; // by the node's JSON text
    // When set, requests stop at the gate until it is completed, which keeps them in flight for as
    // long as a test needs.
    bool hold = false;
    std::shared_ptr<Completion> gate = std::make_shared<Completion>();
};

XBoardConfig adapterConfig(const QString& origin, Json proxy)
{
    // The nodes go in as document entries, where panelConfig leaves them alone and adds the origin
    // and the test authority.
    return testing::panelConfig(origin, Json::object(), Json{{"BuiltInProxyMode", proxy["mode"]}, {"BuiltInProxies", proxy["nodes"]}});
}

Json links(int n)
{
    Json out = Json::array();
    for (int i = 0; i < n; ++i)
        out.push_back("trojan://pw@node" + std::to_string(i) + ".example:443");
    return out;
}

// The start index fixes the first node, so the expected order is known. Each call without a cache
// gets a fresh one, so adapters share remembered routes only when a test passes the same cache.
std::shared_ptr<XBoardProxyAdapter> makeAdapter(const XBoardConfig& config, FakeCore& core, int start = 0,
    std::shared_ptr<XBoardFallbackCache> cache = std::make_shared<XBoardFallbackCache>())
{
    XBoardHttpClient::Options options;
    // The direct route makes its own TLS connection, so it needs the authority from the
    // configuration; requests through a node carry it in the request instead.
    options.trustedCaPem = config.extensionText("trustedCaPem").toUtf8();
    return std::make_shared<XBoardProxyAdapter>(config, config.builtInProxy(), options, core.bind(), std::move(cache), start);
}

XBoardHttpRequest get(const QString& url)
{
    XBoardHttpRequest r;
    r.url = QUrl(url);
    return r;
}

TEST(XBoardProxyAdapterRoutes, TheOrderOfRoutes)
{
    runtime::FakeScheduler clock;
    FakeCore core;
    const auto config = adapterConfig("https://p.example", Json{{"mode", "fallback"}, {"nodes", links(3)}});
    auto adapter = makeAdapter(config, core, 1);
    // Starts at node 1, wraps round to 0 and ends with -1, the direct route.
    EXPECT_EQ(adapter->routeOrder(false, "GET"), (std::vector<int>{1, 2, 0, -1}));
    // A POST gets a single route: a failed attempt may still have reached the panel, and a second
    // one could repeat its effect.
    EXPECT_EQ(adapter->routeOrder(false, "POST"), (std::vector<int>{1}));
    auto fromZero = makeAdapter(config, core, 0);
    // With the first argument true, for a remembered direct route, -1 moves to the front. HEAD
    // gets the full list just as GET does.
    EXPECT_EQ(fromZero->routeOrder(true, "HEAD"), (std::vector<int>{-1, 0, 1, 2}));
    const auto only = adapterConfig("https://p.example", Json{{"mode", "proxy-only"}, {"nodes", links(2)}});
    EXPECT_EQ(makeAdapter(only, core)->routeOrder(true, "GET"), (std::vector<int>{-1, 0, 1})); // a remembered entry never exists there
    // In proxy-only mode the direct route is absent, so a request fails when the nodes do.
    EXPECT_EQ(makeAdapter(only, core)->routeOrder(false, "GET"), (std::vector<int>{0, 1}));
    EXPECT_EQ(adapter->routeKey().size(), 64);
    // The key depends on the configuration, so a direct route remembered for one setup is not used
    // for another.
    EXPECT_NE(adapter->routeKey(), makeAdapter(only, core)->routeKey());
}

TEST(XBoardProxyAdapterRoutes, NodesThenDirectAgainstTheStandIn)
{
    StandInPanel panel;
    panel.on("/api/v1/user/info", Reply::json(R"({"data": {"direct": true}})"));
    FakeCore core;
    const Json nodes = links(3);
    const auto config = adapterConfig(panel.origin(), Json{{"mode", "fallback"}, {"nodes", nodes}});
    // Node 1 is left without an answer on purpose, so the three nodes show the three cases: an
    // error status, a failure and a success.
    core.answers[nodes[2].dump()] = FakeCore::answer(200, R"({"data": {"via": 2}})");
    core.answers[nodes[0].dump()] = FakeCore::answer(503, "{}");
    // Created here and passed in, so the test can look at what the adapter remembered.
    auto cache = std::make_shared<XBoardFallbackCache>();
    auto adapter = makeAdapter(config, core, 0, cache);
    const QString url = panel.origin() + "/api/v1/user/info";

    // Node 0 answers 503, node 1 fails, node 2 answers: it becomes the last good node.
    auto first = blockOn(adapter->send(get(url)));
    EXPECT_EQ(first.body, R"({"data": {"via": 2}})");
    ASSERT_EQ(core.calls.size(), 3u);
    EXPECT_EQ(core.calls[0]["proxy"], nodes[0]);
    EXPECT_EQ(core.calls[0]["url"], url.toStdString());
    EXPECT_EQ(core.calls[0]["timeoutMs"], 5000);
    EXPECT_EQ(core.calls[0]["trustedCaPem"], TestAuthority::get().caPem.toStdString());
    EXPECT_EQ(core.calls[0]["body"], "");
    EXPECT_EQ(adapter->lastGood(), 2);
    // The last good node now leads and the wrap-round goes on from it: 2, 0, 1, then direct.
    EXPECT_EQ(adapter->routeOrder(false, "GET"), (std::vector<int>{2, 0, 1, -1}));

    // Every node fails: direct answers and is remembered for the key.
    core.answers.clear();
    auto direct = blockOn(adapter->send(get(url)));
    EXPECT_EQ(direct.body, R"({"data": {"direct": true}})");
    // Once direct has answered, no node counts as good any longer.
    EXPECT_EQ(adapter->lastGood(), std::nullopt);
    EXPECT_TRUE(cache->route(adapter->routeKey()));
    EXPECT_EQ(panel.count("/api/v1/user/info"), 1);
    // Next time direct goes first.
    const std::size_t calls = core.calls.size();
    (void)blockOn(adapter->send(get(url)));
    // An unchanged count shows that no node was asked, so the answer came directly.
    EXPECT_EQ(core.calls.size(), calls);

    // A POST goes on its first route only, even when it answers 503.
    panel.on("/api/v1/user/save", Reply::json("{}", 503));
    XBoardHttpRequest post = get(panel.origin() + "/api/v1/user/save");
    post.method = "POST";
    post.body = QByteArray("{}");
    try {
        (void)blockOn(adapter->send(post));
        // A 503 has to arrive as an exception here; without this line an accepted one would pass
        // unnoticed.
        ADD_FAILURE() << "503 accepted";
    } catch (const XBoardHttpError& e) {
        EXPECT_EQ(e.status(), 503);
    }
    // Direct is still remembered at this point, so the POST's only route is the panel itself and
    // the nodes see nothing.
    EXPECT_EQ(core.calls.size(), calls);
    EXPECT_EQ(panel.count("/api/v1/user/save"), 1);
    EXPECT_FALSE(cache->route(adapter->routeKey())); // an unavailable direct answer forgets it
}

TEST(XBoardProxyAdapterRoutes, LimitsProbesAndTheLastAnswer)
{
    runtime::FakeScheduler clock;
    FakeCore core;
    const Json nodes = links(2);
    // Proxy-only keeps the direct route out, so nothing here tries to reach the made-up host.
    const auto config = adapterConfig("https://p.example", Json{{"mode", "proxy-only"}, {"nodes", nodes}});
    auto adapter = makeAdapter(config, core);
    const QString url = "https://p.example/api/v1/x";

    core.answers[nodes[0].dump()] = FakeCore::answer(200, QByteArray(16, 'a'));
    core.answers[nodes[1].dump()] = FakeCore::answer(200, QByteArray(16, 'b'));
    XBoardHttpRequest limited = get(url);
    limited.maxBytes = 16;
    // The limit is inclusive: 16 bytes pass at maxBytes 16, and the same body fails at 15. Both
    // nodes hold 16 bytes, so neither of them could satisfy the smaller limit.
    EXPECT_EQ(blockOn(adapter->send(limited)).body.size(), 16);
    limited.maxBytes = 15;
    EXPECT_THROW((void)blockOn(adapter->send(limited)), FormatError);

    // A probe needs a panel answer: {"data": []} moves on, {"data": {}} counts.
    core.answers[nodes[0].dump()] = FakeCore::answer(200, R"({"data": []})");
    core.answers[nodes[1].dump()] = FakeCore::answer(200, R"({"data": {}})");
    XBoardHttpRequest probe = get(url);
    probe.probe = true;
    // Emptied so that the count below covers the probe alone.
    core.calls.clear();
    EXPECT_EQ(blockOn(adapter->send(probe)).body, R"({"data": {}})");
    // Node 0 was asked first and its empty list did not count, so the probe went on to node 1.
    EXPECT_EQ(core.calls.size(), 2u);

    EXPECT_EQ(adapter->lastGood(), 1);

    // The last route's 503 is the answer.
    core.answers[nodes[0].dump()] = FakeCore::answer(503, "a");
    core.answers[nodes[1].dump()] = FakeCore::answer(503, "b");
    XBoardHttpRequest any = get(url);
    // Accepting every status makes the final 503 come back as an answer; otherwise it would be
    // thrown.
    any.acceptStatus = [](int) { return true; };
    // A new adapter starts at node 0 again and ends at node 1, whose body is "b". The old one has
    // node 1 as its last good node and would go the other way round.
    const auto last = blockOn(makeAdapter(config, core)->send(any));
    EXPECT_EQ(last.status, 503);
    EXPECT_EQ(last.body, "b");

    core.answers.clear();
    try {
        (void)blockOn(adapter->send(get(url)));
        ADD_FAILURE();
    } catch (const XBoardHttpError& e) {
        // With no route left the caller gets one general message and a connection error, not the
        // text of the node that failed last.
        EXPECT_EQ(e.message(), "Built-in proxy request failed");
        EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
    }
    // A plain http address ends in FormatError, not in the connection error above, although no
    // node has an answer here either: it is refused for its form and not for a failed route.
    EXPECT_THROW((void)blockOn(adapter->send(get("http://p.example/x"))), FormatError);
}

TEST(XBoardProxyAdapterRoutes, ClosingFailsEveryRequestInFlight)
{
    runtime::FakeScheduler clock;
    FakeCore core;
    // Both sends run up to the closed gate and wait there, so close() finds two requests in
    // flight.
    core.hold = true;
    const auto config = adapterConfig("https://p.example", Json{{"mode", "proxy-only"}, {"nodes", links(1)}});
    auto adapter = makeAdapter(config, core);
    auto a = adapter->send(get("https://p.example/api/v1/a"));
    auto b = adapter->send(get("https://p.example/api/v1/b"));
    adapter->close();
    // Tasks can only be moved, so the loop goes over pointers. Both have to end while the gate is
    // still closed, which shows that close() does not wait for the core.
    for (auto* task : {&a, &b}) {
        try {
            (void)blockOn(std::move(*task));
            ADD_FAILURE();
        } catch (const XBoardHttpError& e) {
            EXPECT_EQ(e.kind(), HttpErrorKind::cancel);
            EXPECT_EQ(e.message(), "Request cancelled");
        }
    }
    // Lets the held calls run to their end while the core they refer to still exists.
    core.gate->complete();
    EXPECT_THROW((void)blockOn(adapter->send(get("https://p.example/api/v1/c"))), XBoardHttpError);
}

TEST(XBoardFallbackCacheRules, ThreeHoursFromTheFirstSuccessAndThirtyTwoKeys)
{
    // The cache is never handed this clock, yet its expiry follows it, so the fake scheduler has
    // to be alive before the first remember.
    runtime::FakeScheduler clock;
    XBoardFallbackCache cache;
    cache.remember("k", std::nullopt);
    const auto first = cache.route("k");
    ASSERT_TRUE(first);
    clock.advance(std::chrono::hours(2));
    // Passing the entry that was read marks this as a repeated success, which keeps the first
    // expiry.
    cache.remember("k", first);
    EXPECT_EQ(cache.route("k")->expiresAtMs, first->expiresAtMs); // working again does not extend it
    clock.advance(std::chrono::hours(1));
    // 2 + 1 hours is exactly the limit, and at that moment the entry is already gone.
    EXPECT_FALSE(cache.route("k"));

    // The keys "0" to "32" are one more than fits, so adding the last pushes out the oldest, "0".
    for (int i = 0; i < 33; ++i)
        cache.remember(QString::number(i), std::nullopt);
    EXPECT_EQ(cache.size(), 32u);
    EXPECT_FALSE(cache.route("0"));
    EXPECT_TRUE(cache.route("32"));
    const auto seen = cache.route("5");
    cache.remember("5", seen); // a newer revision
    // The entry has been replaced since it was read, so this forget does nothing. A late failure
    // therefore cannot wipe out a newer success.
    cache.forget("5", seen);
    EXPECT_TRUE(cache.route("5")); // only the entry that was read is forgotten
}

TEST(XBoardHttpApiSubscription, ReadsTheStatusAnswer)
{
    StandInPanel panel;
    panel.on("/api/v1/user/getSubscribe",
        Reply::json(R"({"data": {"plan_id": 3, "u": "5", "d": 6, "transfer_enable": 100, "expired_at": null, "subscribe_url": "https://s.example/x"}})"));
    XBoardHttpApi api(testing::panelConfig(panel.origin()));
    const XBoardSubscription s = blockOn(api.subscription("Bearer a"));
    EXPECT_EQ(s.planId, 3);
    // The panel sent this number as the string "5", which is read as a number too.
    EXPECT_EQ(s.upload, 5);
    EXPECT_EQ(s.subscribeUrl, QString("https://s.example/x"));
    // The token goes out exactly as given; the caller supplies the "Bearer" prefix.
    EXPECT_EQ(panel.log().back().header("authorization"), "Bearer a");
    // A negative traffic count makes the whole answer invalid, though its other fields can be
    // read.
    panel.on("/api/v1/user/getSubscribe", Reply::json(R"({"data": {"u": -1, "d": 0, "transfer_enable": 1, "expired_at": null}})"));
    try {
        (void)blockOn(api.subscription("Bearer a"));
        ADD_FAILURE();
    } catch (const XBoardException& e) {
        EXPECT_EQ(e.failure(), XBoardFailure::response);
    }
}

// The simulating core on a socket of our own: frames are a 4-byte big-endian length and JSON.
class SimCore {
public:
    SimCore()
    {
        const QString path = m_dir.path() + "/sim.sock";
        // Listening comes before the start, so the socket exists by the time the new process tries
        // to connect.
        m_server.listen(path);
        // The core is looked for in the bin folder beside the test program's own folder and gets
        // the socket path as its only argument.
        m_process.start(QCoreApplication::applicationDirPath() + "/../bin/KOLVENCore", {path});
    }
    ~SimCore()
    {
        // The process is ended and waited for before the members go, so it is not left running
        // against a socket and a folder that have disappeared.
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool ready() { return m_process.state() != QProcess::NotRunning || m_process.waitForStarted(3000); }

    XBoardClientRequest bind()
    {
        // Written as a coroutine but never suspended: call() runs the event loop itself until the
        // answer is there.
        return [this](Json request) -> QCoro::Task<Json> { co_return call("client.request", request); };
    }
    // Sends one request and blocks until the answer with its id arrives. The core's error code is
    // thrown as the exception's text, and a core that does not connect or stays silent throws as
    // well.
    Json call(const std::string& method, const Json& arguments)
    {
        // The connection is taken up on first use, so the constructor does not block. Later calls
        // keep the same socket, which belongs to the server.
        if (!m_socket) {
            if (!testing::pumpUntil([this] { return m_server.hasPendingConnections(); }, 5000))
                throw std::runtime_error("the simulating core did not connect");
            m_socket = m_server.nextPendingConnection();
        }
        const std::string id = std::to_string(++m_id);
        const QByteArray payload = QByteArray::fromStdString(Json{{"id", id}, {"method", method}, {"arguments", arguments}}.dump());
        QByteArray frame(4, '\0');
        qToBigEndian<quint32>(quint32(payload.size()), frame.data());
        m_socket->write(frame + payload);
        m_socket->flush();
        for (;;) {
            if (!testing::pumpUntil([this] { return m_buffer.size() >= 4 || m_socket->bytesAvailable() > 0; }, 15000))
                throw std::runtime_error("the simulating core did not answer");
            m_buffer += m_socket->readAll();
            // One read can bring several frames, so the buffer is worked through frame by frame.
            while (m_buffer.size() >= 4) {
                const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
                // The length does not count its own four bytes: a 10-byte message takes 14 in the
                // buffer.
                if (quint32(m_buffer.size()) < 4 + length)
                    break;
                const Json message = Json::parse(m_buffer.mid(4, int(length)).toStdString());
                // Removed before the id is looked at, so messages that are not the answer do not
                // pile up in front of it.
                m_buffer.remove(0, int(4 + length));
                if (message.value("id", Json()) == Json(id)) {
                    // An "error" entry that is null still means success.
                    if (message.contains("error") && !message["error"].is_null())
                        throw std::runtime_error(message["error"]["code"].get<std::string>());
                    return message["result"];
                }
            }
        }
    }

private:
    QTemporaryDir m_dir;
    QLocalServer m_server;
    QProcess m_process;
    QLocalSocket* m_socket = nullptr;
    // Kept between calls, because bytes that follow an answer belong to later messages.
    QByteArray m_buffer;
    int m_id = 0;
};

std::string simErrorOf(SimCore& core, const Json& request)
{
    try {
        (void)core.call("client.request", request);
    } catch (const std::exception& e) {
        // For a refusal by the core this is the bare code, such as "tls"; a core that never
        // answered gives call()'s own sentence, so the two cannot be confused.
        return e.what();
    }
    return "ok";
}

TEST(XBoardSimulatedCore, ClientRequestsGoOutForReal)
{
    SimCore core;
    if (!core.ready())
        KOLVEN_SKIP_WITHOUT_SETUP("the simulating core is not built");
    StandInPanel panel;
    panel.on("/api/v1/user/info", Reply::json(R"({"data": {"routed": true}})"));
    panel.on("/slow", Reply{200, {}, {}, true});
    const std::string ca = TestAuthority::get().caPem.toStdString();
    const std::string url = (panel.origin() + "/api/v1/user/info").toStdString();

    // The body is base64 inside the frame only. The panel must receive the decoded bytes, as the
    // check of its log shows.
    const Json answer = core.call("client.request", Json{{"url", url}, {"method", "POST"}, {"headers", {{"X-Test", "1"}}},
        {"body", QByteArray("{\"a\":1}").toBase64().toStdString()}, {"proxy", "trojan://pw@n.example:443"},
        {"trustedCaPem", ca}, {"timeoutMs", 5000}});
    EXPECT_EQ(answer["status"], 200);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(answer["body"].get<std::string>())), R"({"data": {"routed": true}})");
    // Header names come back in lower case, each with a list of values.
    EXPECT_EQ(answer["headers"]["content-type"], Json::array({"application/json"}));
    EXPECT_EQ(panel.log().back().method, "POST");
    EXPECT_EQ(panel.log().back().body, "{\"a\":1}");
    EXPECT_EQ(panel.log().back().header("x-test"), "1");

    // Error kinds: an authority it was not given, a closed port, a name that does not resolve,
    // a server that never answers, and a peer that speaks no HTTP.
    EXPECT_EQ(simErrorOf(core, Json{{"url", url}, {"timeoutMs", 5000}}), "tls");
    // The second test authority did not sign the panel's certificate, so giving a wrong authority
    // fails just like giving none.
    EXPECT_EQ(simErrorOf(core, Json{{"url", url}, {"trustedCaPem", TestAuthority::get(1).caPem.toStdString()}}), "tls");
    QTcpServer closed;
    // Listening for a moment and closing again yields a port that was free just now, so the
    // connection is refused.
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_EQ(simErrorOf(core, Json{{"url", "https://127.0.0.1:" + std::to_string(port) + "/"}, {"timeoutMs", 2000}}), "connection");
    // The .invalid ending is reserved and never resolves, so the result does not depend on the
    // network the test runs in.
    EXPECT_EQ(simErrorOf(core, Json{{"url", "https://no-such-host.invalid/"}, {"timeoutMs", 2000}}), "dns");
    // The authority is given here, so the handshake succeeds and only the missing answer is left
    // to fail. The short limit keeps the test quick.
    EXPECT_EQ(simErrorOf(core, Json{{"url", (panel.origin() + "/slow").toStdString()}, {"trustedCaPem", ca}, {"timeoutMs", 300}}),
        "timeout");
    QTcpServer garbage;
    garbage.listen(QHostAddress::LocalHost);
    // Replies as soon as the first bytes arrive, with a line that is no HTTP status line, and then
    // hangs up.
    QObject::connect(&garbage, &QTcpServer::newConnection, &garbage, [&garbage] {
        QTcpSocket* s = garbage.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->write("SSH-2.0-not-http\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    // Plain http, because with https the same peer would already fail in the handshake and report
    // another kind.
    EXPECT_EQ(simErrorOf(core, Json{{"url", "http://127.0.0.1:" + std::to_string(garbage.serverPort()) + "/"}, {"timeoutMs", 2000}}),
        "bad_response");
}

TEST(XBoardSimulatedCore, ThePanelTransportRoutesThroughTheCore)
{
    SimCore core;
    if (!core.ready())
        KOLVEN_SKIP_WITHOUT_SETUP("the simulating core is not built");
    StandInPanel panel;
    panel.on("/api/v1/guest/comm/config", Reply::json(R"({"data": {"is_email_verify": 1}})"));
    // This setting is shared by the whole process and points at the local core, so it is installed
    // before the api is used and cleared again while the core still exists.
    setXBoardClientRequest(core.bind());
    // Proxy-only with a single node leaves no direct route, so whatever the panel logs must have
    // come through the core.
    const auto config = adapterConfig(panel.origin(), Json{{"mode", "proxy-only"}, {"nodes", links(1)}});
    XBoardHttpApi api(config);
    const XBoardAuthSettings settings = blockOn(api.authSettings());
    setXBoardClientRequest({});
    EXPECT_TRUE(settings.emailVerify);
    // The race probe and the call both went through the core, with the panel's headers.
    EXPECT_EQ(panel.count("/api/v1/guest/comm/config"), 2);
    EXPECT_EQ(panel.log().back().header("accept"), "application/json");
    EXPECT_EQ(panel.log().back().header("user-agent"), "KOLVEN");
}

} // namespace
} // namespace kolven::xboard
