/*
 * Fetches icons through the shared icon cache from a TLS server on the loopback address and checks
 * what arrives, what is stored and how many requests get through. The first test makes a temporary
 * certificate authority with the openssl tool, starts the server with a certificate it signed, and
 * fetches one address before and after that authority is loaded as the HTTP client's root bundle.
 * The second test passes addresses with other schemes and expects an error and no stored file. The
 * cache is a shared instance, so a scope guard puts its directory back even when an assertion ends
 * a test early.
 */
#include "icon_test_support.h"
#include "config/http_client.h"
#include "ui/icon_cache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kolven::config::HttpClient;
using kolven::ui::IconFileCache;

QByteArray downloadTestPng()
{
    return kolven::ui_test::solidPng(8, 8, QColor(30, 120, 200));
}

// A certificate authority made for this run and a loopback server certificate it signed.
struct IconTestAuthority {
    QByteArray caPem;
    QByteArray serverCertPem;
    QByteArray serverKeyPem;
    QString failure;

    explicit IconTestAuthority(const QString& dir)
    {
        // Runs one openssl step and records its failure. Once failure is set, later calls return
        // at once, so the steps below can follow one another without a check after each and the
        // first error is the one reported.
        const auto run = [&](const QStringList& args) {
            if (!failure.isEmpty())
                return;
            QProcess process;
            process.setWorkingDirectory(dir);
            process.start(QStringLiteral("openssl"), args);
            // The wait also returns false when openssl could not be started, so a machine without
            // the tool ends in failure too, not just a step that ran badly or took over 30
            // seconds.
            if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
                failure = QStringLiteral("openssl %1: %2").arg(args.value(0), QString::fromLocal8Bit(process.readAllStandardError()));
        };
        QFile ext(dir + QStringLiteral("/ext.cnf"));
        if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n") < 0) {
            failure = QStringLiteral("cannot write ext.cnf");
            return;
        }
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        ext.close();
        // The order matters: the third step signs server.csr from the second with ca.pem and
        // ca.key from the first. The keys are written unencrypted by -nodes, so openssl never
        // stops to ask for a passphrase.
        run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
            "/CN=Icon Test CA", "-keyout", "ca.key", "-out", "ca.pem"});
        run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr"});
        run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
            "-extfile", "ext.cnf", "-out", "server.pem"});
        caPem = read(dir + QStringLiteral("/ca.pem"));
        serverCertPem = read(dir + QStringLiteral("/server.pem"));
        serverKeyPem = read(dir + QStringLiteral("/server.key"));
    }

private:
    // After an earlier failure the file is not opened and the result is empty, so a missing output
    // file does not replace the openssl message that explains it.
    QByteArray read(const QString& path)
    {
        QFile file(path);
        if (failure.isEmpty() && !file.open(QIODevice::ReadOnly))
            failure = QStringLiteral("cannot read ") + path;
        return failure.isEmpty() ? file.readAll() : QByteArray();
    }
};

// Answers every GET with the picture over TLS; counts the requests that got through the handshake.
class TlsIconServer final : public QObject {
public:
    explicit TlsIconServer(const IconTestAuthority& authority)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(QSslCertificate(authority.serverCertPem, QSsl::Pem));
        // The algorithm named here has to match the key type that openssl was asked for above.
        ssl.setPrivateKey(QSslKey(authority.serverKeyPem, QSsl::Ec, QSsl::Pem));
        // Concerns client certificates only: the server asks for none. The client's check of the
        // server's certificate, which the test is about, is not affected.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(ssl);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // A request header may arrive in several reads, so the bytes gather in a buffer of
                // the connection's own. The handler holds it and frees it together with the
                // socket.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // A blank line ends the header, and a GET has no body, so this is the whole
                    // request.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    buffer->clear();
                    ++requests;
                    const QByteArray body = downloadTestPng();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // The socket closes after the queued answer has been sent, and its
                    // disconnected signal then deletes it.
                    socket->disconnectFromHost();
                });
            }
        });
        // No port is given, so the system picks a free one and url() reads it back. Test runs side
        // by side do not collide.
        listening = m_server.listen(QHostAddress::LocalHost);
    }
    [[nodiscard]] QString url(const char* path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }
    bool listening = false;
    int requests = 0;

private:
    QSslServer m_server;
};

// What one fetch reported. If done is still false, onDone did not arrive within the wait and the
// other fields say nothing about the outcome.
struct IconDownload {
    QByteArray bytes;
    QString error;
    bool done = false;
};

// One fetch through its own network manager, so no TLS session carries over between fetches.
IconDownload downloadIcon(const QString& url)
{
    QNetworkAccessManager network;
    // The shared cache now points at a local object, so the pointer is taken back before this
    // function returns.
    IconFileCache::instance().setNetworkAccessManager(&network);
    QObject context;
    IconDownload result;
    IconFileCache::Callbacks callbacks;
    callbacks.onBytes = [&](QByteArray bytes) { result.bytes = std::move(bytes); };
    callbacks.onError = [&](QString error) { result.error = std::move(error); };
    callbacks.onDone = [&] { result.done = true; };
    // The callbacks write into the local result by reference while the wait below runs the event
    // loop for up to ten seconds.
    IconFileCache::instance().fetch(url, &context, std::move(callbacks));
    (void)QTest::qWaitFor([&] { return result.done; }, 10000);
    IconFileCache::instance().setNetworkAccessManager(nullptr);
    return result;
}

TEST(IconDownloadTest, TrustsTheCoreRootBundleAsTheApplicationsClientDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const IconTestAuthority authority(dir.path());
    ASSERT_TRUE(authority.failure.isEmpty()) << authority.failure.toStdString();
    TlsIconServer server(authority);
    ASSERT_TRUE(server.listening);

    IconFileCache& cache = IconFileCache::instance();
    const QString previousDirectory = cache.directory();
    cache.setDirectory(dir.filePath(QStringLiteral("icons")));
    // Declared after dir, so it runs first and the cache has left the temporary directory before
    // that is removed.
    const auto restore = qScopeGuard([&] {
        HttpClient::setRootCertificates({});
        cache.setDirectory(previousDirectory);
    });
    const QString url = server.url("/flag.png");
    const QString stored = cache.filePathOf(url);

    // Without the bundle the test authority is unknown: the handshake fails and nothing is kept.
    HttpClient::setRootCertificates({});
    const IconDownload refused = downloadIcon(url);
    ASSERT_TRUE(refused.done);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(refused.bytes.isEmpty());
    EXPECT_FALSE(QFile::exists(stored));
    EXPECT_EQ(server.requests, 0);

    const QString bundle = dir.filePath(QStringLiteral("ca-certificates.crt"));
    QFile file(bundle);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(authority.caPem), authority.caPem.size());
    // The bundle has to be on disk before the client loads it by path.
    file.close();
    ASSERT_TRUE(HttpClient::loadRootCertificates(bundle));

    // The same address again: the refusal before must not be remembered as a lasting failure.
    const IconDownload trusted = downloadIcon(url);
    ASSERT_TRUE(trusted.done);
    EXPECT_TRUE(trusted.error.isEmpty()) << trusted.error.toStdString();
    EXPECT_EQ(trusted.bytes, downloadTestPng());
    EXPECT_EQ(server.requests, 1);
    QFile kept(stored);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), downloadTestPng());
}

// An icon address comes from a profile or a panel: a local file, or any scheme but the web's, is
// never read, and nothing is stored for it.
TEST(IconDownloadTest, OnlyWebAddressesAreFetched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real, readable picture, so an error for its file address cannot come from a missing file
    // or bad image data.
    const QString secret = dir.filePath(QStringLiteral("secret.png"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(downloadTestPng()), downloadTestPng().size());
    file.close();
    IconFileCache& cache = IconFileCache::instance();
    const QString previousDirectory = cache.directory();
    cache.setDirectory(dir.filePath(QStringLiteral("icons")));
    const auto restore = qScopeGuard([&] { cache.setDirectory(previousDirectory); });
    for (const QString& address : {QUrl::fromLocalFile(secret).toString(), QStringLiteral("qrc:/logo.png"),
                                   QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("ftp://127.0.0.1/x.png")}) {
        SCOPED_TRACE(address.toStdString());
        const IconDownload result = downloadIcon(address);
        // A refused address still has to report onDone; otherwise a caller would wait for an end
        // that does not come.
        EXPECT_TRUE(result.done);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.bytes.isEmpty());
        EXPECT_FALSE(QFile::exists(cache.filePathOf(address)));
    }
}

} // namespace
