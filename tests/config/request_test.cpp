/*
 * Exercises the HTTP client and the download helpers around it: redirects, proxy choice, size and
 * time limits, cancelling, error classification, decompression, file names and digests. Requests
 * go to local servers whose handlers run on the test's own thread, while blockOn or processEvents
 * turns the event loop. LoopbackServer records each request head, so a test can check both what
 * the client received and what it sent. Failed requests pass through failureOf as an
 * exception_ptr, which kindOf and classifyNetworkFailure then read. Root certificates are static
 * in HttpClient, so the test that sets them clears them at its end.
 */
#include "config/http_client.h"
#include "platform/runtime/error.h"
#include "config/request.h"

#include "core/core_errors.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "http_test_support.h"
#include "support/case_names.h"
#include "support/exit_helper_runs.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace kolven;
using namespace kolven::config;
using Kind = l10n::NetworkFailure::Kind;

namespace {

// A loopback HTTP server: each request's head is recorded and answered by the handler; an
// empty answer leaves the client waiting.
class LoopbackServer {
public:
    using Handler = std::function<QByteArray(const QByteArray& head)>;
    explicit LoopbackServer(Handler handler)
        : m_handler(std::move(handler))
    {
        // No port is given, so the system picks a free one; port() and base() report it.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        // The lambda holds this, and the connection lives as long as m_server, which is a member,
        // so it cannot outlast the object it points to.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                kolven::config::testing::answerRequests(socket, [this](const QByteArray& head) {
                    // The head is stored before the handler runs, so a request counts as arrived
                    // even if the handler answers with nothing. The time-out test waits for
                    // exactly that.
                    heads.push_back(head);
                    return m_handler(head);
                });
            }
        });
    }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    std::vector<QByteArray> heads;

private:
    // Declared before m_server and so destroyed after it: the server and the sockets it owns are
    // gone before the handler they call.
    Handler m_handler;
    QTcpServer m_server;
};

using kolven::config::testing::answer;

// Returns the first header with this name, compared without regard to case, or an empty array if
// there is none. An absent header and an empty one therefore look the same. Trimming also removes
// the carriage return left by the split at line feeds.
QByteArray headerOf(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Each URL gets the choice "DIRECT", so requests reach the loopback servers without a proxy.
HttpClient directClient()
{
    return HttpClient(HttpClient::Config{[] { return QStringLiteral("test-agent"); },
                                         [](const QUrl&) { return QStringLiteral("DIRECT"); }, [] { return false; }});
}

// Takes over the task, runs it to its end and returns the exception, or null if the request
// succeeded.
std::exception_ptr failureOf(QCoro::Task<HttpResponse> task)
{
    try {
        (void)runtime::blockOn(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Needs a non-null pointer. An exception other than HttpRequestError is not caught here and goes
// on to the calling test.
HttpErrorKind kindOf(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const HttpRequestError& error) {
        return error.kind();
    }
}

// The window bits also choose the wrapper: 15 + 16 makes zlib write a gzip header and trailer,
// while plain 15 gives the zlib format.
QByteArray gzip(const QByteArray& data, int windowBits = 15 + 16)
{
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest possible output size, so one deflate call with Z_FINISH is
    // enough; the array is cut to the real length afterwards.
    QByteArray out(int(deflateBound(&s, uLong(data.size()))), '\0');
    // The cast is needed because next_in may be declared without const; deflate only reads from
    // it.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(int(s.total_out));
    deflateEnd(&s);
    return out;
}

} // namespace

TEST(Download, UserInfoBecomesAuthorizationThatStaysWithinTheOrigin)
{
    LoopbackServer other([](const QByteArray&) { return answer(200, "profile"); });
    LoopbackServer origin([&](const QByteArray& head) {
        if (head.startsWith("GET /first"))
            return answer(302, {}, "Location: /second\r\n");
        return answer(302, {}, "Location: " + other.base().toUtf8() + "/third\r\n");
    });
    const DownloadTarget target
        = downloadTarget(QStringLiteral("http://a%20b:c@127.0.0.1:%1/first").arg(origin.port()));
    EXPECT_FALSE(target.url.toString().contains('@'));
    ASSERT_EQ(target.headers.size(), 1u);
    // The user name "a%20b" is decoded to "a b" before the pair is encoded for the header.
    EXPECT_EQ(target.headers[0].second, "Basic " + QByteArray("a b:c").toBase64());
    // "%zz" is no valid escape, so it stays as written.
    EXPECT_EQ(downloadTarget("http://a%zz:c@host/x").headers[0].second, "Basic " + QByteArray("a%zz:c").toBase64());
    EXPECT_TRUE(downloadTarget("http://host/x").headers.empty());

    auto client = directClient();
    HttpRequestOptions options;
    options.headers = target.headers;
    const HttpResponse response = runtime::blockOn(client.get(target.url, options));
    EXPECT_EQ(response.body, "profile");
    ASSERT_EQ(origin.heads.size(), 2u);
    // The second request, for /second, stays on the same origin and keeps the credentials.
    EXPECT_EQ(headerOf(origin.heads[1], "authorization"), target.headers[0].second);
    EXPECT_EQ(headerOf(origin.heads[1], "user-agent"), "test-agent");
    ASSERT_EQ(other.heads.size(), 1u);
    // The redirect to the other port must drop them, or they would reach a server they were not
    // meant for.
    EXPECT_TRUE(headerOf(other.heads[0], "authorization").isEmpty());
}

TEST(Download, DeferredRootsAreMadeOnceByTheFirstSecureRequest)
{
    ASSERT_FALSE(kolven::config::testing::loopbackCertificate().certificate.isNull());
    int made = 0;
    // The source holds a reference to the local counter, so it must not stay installed after the
    // test.
    HttpClient::setRootCertificateSource([&made] {
        ++made;
        return QList<QSslCertificate>{kolven::config::testing::loopbackCertificate().certificate};
    });
    LoopbackServer plain([](const QByteArray&) { return answer(200, "plain"); });
    kolven::config::testing::TlsLoopbackServer secure([](const QByteArray&) { return answer(200, "secure"); });
    ASSERT_TRUE(secure.listening());
    auto client = directClient();

    EXPECT_EQ(runtime::blockOn(client.get(QUrl(plain.base() + "/a"), {})).body, "plain");
    // A plain HTTP request needs no roots, so the source has not been called.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(runtime::blockOn(client.get(QUrl(secure.url("/b")), {})).body, "secure");
    EXPECT_EQ(runtime::blockOn(client.get(QUrl(secure.url("/c")), {})).body, "secure");
    // The request for /b made the roots and the one for /c used them again.
    EXPECT_EQ(made, 1);

    // Roots set directly replace a source not yet used.
    HttpClient::setRootCertificateSource([&made] {
        ++made;
        return QList<QSslCertificate>{};
    });
    // Had the second source been used, the counter would be 2 and the empty list would not cover
    // the server's certificate. The request below succeeds with the counter still at 1.
    HttpClient::setRootCertificates({kolven::config::testing::loopbackCertificate().certificate});
    auto fresh = directClient();
    EXPECT_EQ(runtime::blockOn(fresh.get(QUrl(secure.url("/d")), {})).body, "secure");
    EXPECT_EQ(made, 1);
    HttpClient::setRootCertificates({});
}

TEST(Download, RedirectRules)
{
    const QUrl https("https://a.example/x");
    // The four refused targets are a step down from HTTPS to HTTP, a missing location, a blank one
    // and a scheme other than HTTP or HTTPS.
    EXPECT_THROW((void)resolveRedirect(https, QByteArray("http://a.example/y")), HttpRequestError);
    EXPECT_THROW((void)resolveRedirect(https, std::nullopt), HttpRequestError);
    EXPECT_THROW((void)resolveRedirect(https, QByteArray("  ")), HttpRequestError);
    EXPECT_THROW((void)resolveRedirect(https, QByteArray("ftp://a.example/y")), HttpRequestError);
    EXPECT_EQ(resolveRedirect(https, QByteArray("/y")), QUrl("https://a.example/y"));
    // Going up from HTTP to HTTPS is allowed, even to another host.
    EXPECT_EQ(resolveRedirect(QUrl("http://a.example/x"), QByteArray("https://b.example/")), QUrl("https://b.example/"));
    // Port 443 is the default for HTTPS, so writing it out does not make another origin, while
    // 8443 does.
    EXPECT_TRUE(sameOrigin(QUrl("https://a.example/x"), QUrl("https://a.example:443/y")));
    EXPECT_FALSE(sameOrigin(QUrl("https://a.example/x"), QUrl("https://a.example:8443/y")));

    int hops = 0;
    LoopbackServer loop([&](const QByteArray&) {
        ++hops;
        return answer(302, {}, "Location: /again\r\n");
    });
    auto client = directClient();
    EXPECT_EQ(kindOf(failureOf(client.get(QUrl(loop.base() + "/start"), {}))), HttpErrorKind::badRedirect);
    EXPECT_EQ(hops, 6); // the first request and five redirects
}

TEST(Download, ProxyChoicePerRequest)
{
    LoopbackServer proxy([](const QByteArray&) { return answer(200, "via proxy"); });
    LoopbackServer direct([](const QByteArray&) { return answer(200, "direct"); });
    Request request;
    request.setUserAgentProvider([] { return QStringLiteral("kolven/v9"); });
    // Until a choice function is set, requests go direct.
    EXPECT_EQ(request.proxyChoiceFor(QUrl("http://x.example/")), "DIRECT");
    // The choice is made for each URL: the loopback address goes direct and other hosts go through
    // the proxy server above.
    request.setStateProxyChoice([&](const QUrl& url) {
        return url.host() == "127.0.0.1" ? QStringLiteral("DIRECT")
                                         : QStringLiteral("PROXY user:pw@127.0.0.1:%1").arg(proxy.port());
    });
    auto viaProxy = runtime::blockOn(request.getTextResponseForUrl("http://profiles.example/sub"));
    EXPECT_EQ(viaProxy.text, "via proxy");
    ASSERT_EQ(proxy.heads.size(), 1u);
    // A client sends the full URL in the request line when it talks to a proxy. The host name is
    // left to the proxy, so this made-up one needs no lookup.
    EXPECT_TRUE(proxy.heads[0].startsWith("GET http://profiles.example/sub"));
    EXPECT_EQ(headerOf(proxy.heads[0], "user-agent"), "kolven/v9");

    EXPECT_EQ(runtime::blockOn(request.getTextResponseForUrl(direct.base() + "/p")).text, "direct");
    EXPECT_EQ(direct.heads.size(), 1u);
    // The count stays at one, which shows that the second request did not pass through the proxy.
    EXPECT_EQ(proxy.heads.size(), 1u);
}

namespace {

struct ChoiceCredential {
    const char* name;
    std::optional<QString> credential;
    const char* user;
    const char* password;
    friend void PrintTo(const ChoiceCredential& c, std::ostream* os) { *os << c.name; }
};

class ProxyChoiceCredential : public ::testing::TestWithParam<ChoiceCredential> { };

} // namespace

TEST_P(ProxyChoiceCredential, RoundTripsThroughTheChoiceText)
{
    const ChoiceCredential& c = GetParam();
    // The credential is written into the choice text and read back, so both functions must agree
    // on the escaping. The address follows an @ sign there, which is why a credential with its own
    // @ signs is a case of its own.
    const QNetworkProxy proxy = proxyFromChoice(proxyChoiceText(c.credential, QStringLiteral("localhost:7890")));
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), "localhost");
    EXPECT_EQ(proxy.port(), 7890);
    EXPECT_EQ(proxy.user(), QString::fromUtf8(c.user));
    EXPECT_EQ(proxy.password(), QString::fromUtf8(c.password));
}

// The user name ends at the first colon: "us@r:p:a@ss" gives "us@r" and "p:a@ss". A percent sign
// in the credential is plain text, so "ç%20d" must not come back with a space.
INSTANTIATE_TEST_SUITE_P(Download, ProxyChoiceCredential,
                         ::testing::Values(ChoiceCredential{"no credential", std::nullopt, "", ""},
                                           ChoiceCredential{"plain", QStringLiteral("user:pw"), "user", "pw"},
                                           ChoiceCredential{"at signs and colons", QStringLiteral("us@r:p:a@ss"), "us@r", "p:a@ss"},
                                           ChoiceCredential{"non-ASCII and a percent", QStringLiteral("ünï:ç%20d"), "ünï", "ç%20d"}),
                         kolven::case_tables::CaseName());

TEST(Download, DirectChoiceIsNoProxy)
{
    EXPECT_EQ(proxyFromChoice(QStringLiteral("DIRECT")).type(), QNetworkProxy::NoProxy);
}

TEST(Download, ResponsesAreBounded)
{
    const QByteArray big(4096, 'x');
    LoopbackServer server([&](const QByteArray& head) {
        // Only two bytes of the body are sent, far below the limit of 1000, so the refusal has to
        // come from the declared length.
        if (head.startsWith("GET /declared"))
            return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\nxx");
        return answer(200, big); // within its declared length, but over the bound
    });
    auto client = directClient();
    HttpRequestOptions options;
    options.maxBytes = 1000;
    EXPECT_EQ(kindOf(failureOf(client.get(QUrl(server.base() + "/body"), options))), HttpErrorKind::tooLarge);
    EXPECT_EQ(kindOf(failureOf(client.get(QUrl(server.base() + "/declared"), options))), HttpErrorKind::tooLarge);
    // The same body of 4096 bytes passes once the limit is above its size.
    options.maxBytes = 8192;
    EXPECT_EQ(runtime::blockOn(client.get(QUrl(server.base() + "/body"), options)).body.size(), 4096);
}

TEST(Download, TimeOutAfterTwentySecondsAndCancel)
{
    // Time moves only through advance, so the test does not wait twenty real seconds. The
    // scheduler has to exist before the request that sets its timer.
    runtime::FakeScheduler fake;
    LoopbackServer silent([](const QByteArray&) { return QByteArray(); });
    auto client = directClient();
    auto task = client.get(QUrl(silent.base() + "/slow"), {});
    // The network is real even though the clock is not, so the loop turns until the server has
    // seen the request.
    while (silent.heads.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    fake.advance(runtime::Millis(19'999));
    // Lets pending events run first, so a time-out that came too early would show up in the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(task.isReady());
    // This millisecond completes 20,000 and triggers the time-out.
    fake.advance(runtime::Millis(1));
    const auto timeout = failureOf(std::move(task));
    EXPECT_EQ(kindOf(timeout), HttpErrorKind::receiveTimeout);
    EXPECT_EQ(classifyNetworkFailure(timeout)->kind, Kind::timeout);

    auto token = std::make_shared<CancelToken>();
    auto cancelled = client.get(QUrl(silent.base() + "/slow"), {}, token);
    // The first request is still counted, so the second one has arrived when the size is 2.
    while (silent.heads.size() < 2)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    token->cancel();
    const auto cancel = failureOf(std::move(cancelled));
    EXPECT_EQ(kindOf(cancel), HttpErrorKind::cancel);
    EXPECT_EQ(classifyNetworkFailure(cancel)->kind, Kind::cancelled);
}

// An application that ends while a TLS request waits for its handshake ends cleanly: the crypto
// library's shared state outlives the network thread that still holds the connection.
TEST(Download, AnExitDuringATlsHandshakeEndsCleanly)
{
    // The check concerns the end of a whole process, so it uses a helper program; ending the
    // application here would also end the tests.
    EXPECT_TRUE(kolven::testing::endsCleanlyEachRun(QStringLiteral(KOLVEN_TLS_EXIT_HELPER), 3, ": the request never reached the server"));
}

TEST(NetworkErrors, ClassifiesClientAndCoreFailures)
{
    LoopbackServer server([](const QByteArray& head) {
        return head.startsWith("GET /gone") ? answer(404, "no") : answer(503, "busy");
    });
    // The probe takes a free port and gives it up at the end of the block. Nothing listens there
    // afterwards, so connecting to it fails.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closedPort = probe.serverPort();
    }
    auto client = directClient();
    EXPECT_EQ(classifyNetworkFailure(failureOf(client.get(QUrl(server.base() + "/gone"), {}))),
              (l10n::NetworkFailure{Kind::httpStatus, 404, {}}));
    EXPECT_EQ(classifyNetworkFailure(failureOf(client.get(QUrl(server.base() + "/busy"), {}))),
              (l10n::NetworkFailure{Kind::httpStatus, 503, {}}));
    EXPECT_EQ(classifyNetworkFailure(failureOf(client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), {})))->kind,
              Kind::connection);

    using core::CoreMethodException;
    auto of = [](CoreMethodException e) { return classifyNetworkFailure(std::make_exception_ptr(e)); };
    // Without further data the status is read from the start of the message.
    EXPECT_EQ(of(CoreMethodException("request_bad_response", "503 Service Unavailable")),
              (l10n::NetworkFailure{Kind::httpStatus, 503, {}}));
    // This message holds no number, so the status comes from the attached data.
    EXPECT_EQ(of(CoreMethodException("request_bad_response", "bad", core::Json{{"statusCode", 429}}))->status, 429);
    EXPECT_EQ(of(CoreMethodException("request_error", "lookup failed", core::Json{{"reason", "dns"}}))->kind,
              Kind::hostLookup);
    // An unknown reason is still a network failure; it becomes the kind other and keeps the
    // message as its text.
    EXPECT_EQ(of(CoreMethodException("request_error", "odd", core::Json{{"reason", "weird"}})),
              (l10n::NetworkFailure{Kind::other, 0, "odd"}));
    // The error code decides first: with a code outside the network ones, the "503" in the message
    // means nothing.
    EXPECT_EQ(of(CoreMethodException("config_rejected", "503 x")), std::nullopt);
    EXPECT_EQ(classifyNetworkFailure(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
}

TEST(DownloadHelpers, DecompressUnlabeled)
{
    const QByteArray yaml = "proxies: []\nrules: []\n";
    // A single byte is too short to hold a compression signature and comes back unchanged.
    EXPECT_EQ(decompressUnlabeled("x"), "x");
    EXPECT_EQ(decompressUnlabeled(yaml), yaml);
    EXPECT_EQ(decompressUnlabeled(gzip(yaml)), yaml);
    EXPECT_EQ(decompressUnlabeled(gzip(yaml, 15)), yaml); // zlib
    // Half a stream still begins like gzip but cannot be unpacked; the input comes back as it was,
    // without an exception.
    QByteArray broken = gzip(yaml);
    broken.truncate(broken.size() / 2);
    EXPECT_EQ(decompressUnlabeled(broken), broken);
    QByteArray corrupt = gzip(yaml);
    // The gzip header written by zlib takes ten bytes, so offsets 12 and 13 lie in the compressed
    // data. The header stays valid and the damage only shows while unpacking.
    corrupt[12] = char(0xFF);
    corrupt[13] = char(0xFF);
    EXPECT_EQ(decompressUnlabeled(corrupt), corrupt);
    // A small bomb: 10 MB of zeros inflate past a 1 MB bound.
    const QByteArray bomb = gzip(QByteArray(10 * 1024 * 1024, '\0'));
    EXPECT_LT(bomb.size(), 64 * 1024);
    // Passing the limit throws, unlike damaged data, which is returned as it is.
    EXPECT_THROW((void)decompressUnlabeled(bomb, 1024 * 1024), DecompressTooLargeError);
}

namespace {

struct DispositionCase {
    const char* name;
    // No value means that the header is absent, which differs from a header that names no file;
    // both expect no name.
    std::optional<QString> value;
    std::optional<QString> expected;
    friend void PrintTo(const DispositionCase& c, std::ostream* os) { *os << c.name; }
};

class DispositionFileName : public ::testing::TestWithParam<DispositionCase> { };

} // namespace

TEST_P(DispositionFileName, IsReadFromTheHeader)
{
    EXPECT_EQ(getFileNameForDisposition(GetParam().value), GetParam().expected);
}

// The filename* form is percent-decoded and preferred over the plain one in the same header.
// Inside quotes a semicolon belongs to the name and does not end it.
INSTANTIATE_TEST_SUITE_P(
    DownloadHelpers, DispositionFileName,
    ::testing::Values(
        DispositionCase{"encoded name wins", QString("attachment; filename*=UTF-8''a%20b.yaml; filename=x.yaml"), QString("a b.yaml")},
        DispositionCase{"plain name", QString("attachment; filename=x.yaml"), QString("x.yaml")},
        DispositionCase{"quoted name with a semicolon", QString("attachment; filename=\"my; file.yaml\""), QString("my; file.yaml")},
        DispositionCase{"no name", QString("attachment"), std::nullopt},
        DispositionCase{"no header", std::nullopt, std::nullopt}),
    kolven::case_tables::CaseName());

TEST(DownloadHelpers, ReleaseNeedsMatchingDigest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("KOLVEN-1.2.pkg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("xar!payload");
    // Closing writes out what is still buffered, so the digest is taken over the complete file.
    file.close();
    const QString digest = QCryptographicHash::hash("xar!payload", QCryptographicHash::Sha256).toHex();
    // The digest matches in upper case too, although toHex gives lower case.
    EXPECT_NO_THROW(verifyReleaseDigest(path, "KOLVEN-1.2.pkg", digest.toUpper()));
    EXPECT_THROW(verifyReleaseDigest(path, "KOLVEN-1.2.pkg", std::nullopt), ReleaseNotVerifiedException);
    // This digest has the right length and valid digits, so it fails only because it differs from
    // the file's.
    EXPECT_THROW(verifyReleaseDigest(path, "KOLVEN-1.2.pkg", QString(64, 'a')), ReleaseNotVerifiedException);
    EXPECT_EQ(ReleaseNotVerifiedException("a.pkg").toString(), "ReleaseNotVerifiedException: a.pkg");
}

TEST(HttpErrorText, LogLinesNameTheKindAndStatus)
{
    using kolven::config::HttpErrorKind;
    using kolven::config::HttpRequestError;
    const HttpRequestError withStatus(HttpErrorKind::badResponse, QStringLiteral("x"), QUrl(), 503);
    const HttpRequestError plain(HttpErrorKind::connectionTimeout, QStringLiteral("x"), QUrl());
    // The log text holds the kind and, if one was given, the status; the message "x" does not
    // appear in it.
    EXPECT_EQ(kolven::runtime::errorText(withStatus), QStringLiteral("HttpRequestError(badResponse, HTTP 503)"));
    EXPECT_EQ(kolven::runtime::errorText(plain), QStringLiteral("HttpRequestError(connectionTimeout)"));
}
