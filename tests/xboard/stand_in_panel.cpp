/*
 * Runs a small HTTPS server on loopback, with certificates made on demand by the openssl
 * command-line tool. Each connection gathers bytes until one whole request is there, logs it and
 * chooses a reply from the handler, then the path table, then a 404. The reply is written at once
 * and the connection closed, or the socket is parked until answerHeld runs or the client hangs up.
 * All of this is driven by Qt signals, so the thread's event loop must turn for the panel to
 * answer.
 */
#include "stand_in_panel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QUrl>

#include <stdexcept>

namespace kolven::xboard::testing {

namespace {

// Runs in dir, so the relative file names in args land there. Blocks for up to 30 seconds; a tool
// that cannot start, runs too long or exits with an error throws with its error output.
void openssl(const QString& dir, const QStringList& args)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Each call works in its own numbered directory, ca0, ca1 and so on, so authorities never share
// files. The static parent directory lives until the process ends.
TestAuthority makeAuthority()
{
    static QTemporaryDir dir;
    static int serial = 0;
    const QString d = dir.path() + QStringLiteral("/ca") + QString::number(serial++);
    QDir().mkpath(d);
    // "-nodes" leaves the key unencrypted; otherwise openssl would ask for a passphrase and hang
    // until the timeout.
    openssl(d, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                   "-subj", "/CN=Stand-in Test CA", "-keyout", "ca.key", "-out", "ca.pem"});
    QFile ext(d + "/ext.cnf");
    ext.open(QIODevice::WriteOnly);
    // Clients match the host against subjectAltName, so the address used by origin() must be
    // listed here as an IP entry.
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
    // Flushes the text to disk before openssl reads it.
    ext.close();
    openssl(d, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
                   "-keyout", "server.key", "-out", "server.csr"});
    openssl(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
                   "-extfile", "ext.cnf", "-out", "server.pem"});
    return TestAuthority{readFile(d + "/ca.pem"), readFile(d + "/server.pem"), readFile(d + "/server.key")};
}

} // namespace

const TestAuthority& TestAuthority::get(int index)
{
    // Map nodes do not move when others are added, so references returned earlier stay valid.
    static std::map<int, TestAuthority> made;
    auto it = made.find(index);
    if (it == made.end())
        it = made.emplace(index, makeAuthority()).first;
    return it->second;
}

// Content-Length is computed from the body, so a fixture need not supply it. disconnectFromHost
// closes only after the pending bytes are written.
void writeStandInReply(QTcpSocket* socket, const Reply& reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stand-in\r\nContent-Length: "
        + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    socket->write(out + "\r\n" + reply.body);
    socket->disconnectFromHost();
}

StandInPanel::StandInPanel(const TestAuthority& authority)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(authority.serverCertPem, QSsl::Pem));
    ssl.setPrivateKey(QSslKey(authority.serverKeyPem, QSsl::Ec, QSsl::Pem));
    // The server asks clients for no certificate; the client's own check of the server is not
    // affected.
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(ssl);
    QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] { accept(); });
    // No port is given, so the system picks a free one, which origin() reports; several panels can
    // run side by side.
    if (!m_server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("stand-in panel cannot listen");
}

StandInPanel::~StandInPanel() = default;

QString StandInPanel::origin() const
{
    return QStringLiteral("https://127.0.0.1:") + QString::number(m_server.serverPort());
}

int StandInPanel::count(const QString& path) const
{
    int n = 0;
    for (const auto& entry : m_log)
        n += entry.path == path ? 1 : 0;
    return n;
}

void StandInPanel::accept()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // The buffer and the held flag outlive this call: the socket's lambdas share ownership of
        // them.
        auto buffer = std::make_shared<QByteArray>();
        auto held = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, held] {
            // Counts only a client that left a held request. Without the "answered" mark, the
            // panel's own close after answerHeld would count too.
            if (*held && !socket->property("answered").toBool())
                ++m_abandoned;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, held] {
            *buffer += socket->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            LoggedRequest request;
            // Lines are split at the line feed, so trimming removes the carriage return. "GET
            // /a?x=1 HTTP/1.1" gives the method "GET" and the target "/a?x=1".
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            // The dummy host makes a full URL, so QUrl can split the target into "/a" and "x=1".
            const QUrl target(QStringLiteral("http://x") + QString::fromLatin1(first.value(1)));
            request.path = target.path();
            request.query = target.query(QUrl::FullyDecoded);
            qsizetype length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = lines[i].left(colon).trimmed().toLower();
                const QByteArray value = lines[i].mid(colon + 1).trimmed();
                request.headers[name] = value;
                if (name == "content-length")
                    length = value.toLongLong();
            }
            // With the head ending at 50 and a length of 10, 64 bytes are needed: 50, the 4 of the
            // blank line, and 10. Until then nothing is logged, so a request in pieces is logged
            // once.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            m_log.push_back(request);

            std::optional<Reply> reply = m_handler ? m_handler(request) : std::nullopt;
            if (!reply) {
                auto it = m_replies.find(request.path);
                reply = it != m_replies.end() ? it->second : Reply::json(R"({"message":"not found"})", 404);
            }
            if (reply->hold) {
                *held = true;
                // The request is already in the log by now. The QPointer turns null when the
                // socket is deleted.
                m_held.emplace_back(socket);
                return;
            }
            writeStandInReply(socket, *reply);
        });
    }
}

int StandInPanel::heldCount() const
{
    int n = 0;
    // Entries of clients that left stay in the list, so each is checked for a live, connected
    // socket.
    for (const auto& socket : m_held)
        n += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

void StandInPanel::answerHeld(const Reply& reply)
{
    // Takes the list out first, so a request held during the loop goes into a fresh list and does
    // not disturb the iteration.
    auto held = std::move(m_held);
    m_held.clear();
    for (const auto& socket : held)
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            // Must be set before the reply, because writing it starts the close that the
            // disconnect handler judges.
            socket->setProperty("answered", true);
            writeStandInReply(socket, reply);
        }
}

} // namespace kolven::xboard::testing
