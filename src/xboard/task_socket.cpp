#include "xboard/task_socket.h"

#include "xboard/completion.h"

#include "platform/runtime/scheduler.h"
#include "platform/secure/crypto_library.h"

#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QWebSocket>

#include <stdexcept>

namespace kolven::xboard {

namespace {

class QtTaskSocket final : public XBoardTaskSocket {
public:
    QtTaskSocket()
    {
        // Ours to load before Qt's TLS backend does (see keepCryptoUntilProcessEnd).
        secure::keepCryptoUntilProcessEnd();
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString& text) {
            if (onText)
                onText(text);
        });
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket, [this](const QByteArray&) {
            if (onBinary)
                onBinary();
        });
        QObject::connect(&m_socket, &QWebSocket::disconnected, &m_socket, [this] {
            m_pingTimer.cancel();
            if (m_opening) {
                m_opening->fail(std::make_exception_ptr(std::runtime_error(m_socket.errorString().toStdString())));
                m_opening.reset();
                return;
            }
            if (onClosed && !m_closing)
                onClosed();
        });
        QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this] {
            m_connectTimer.cancel();
            if (m_opening) {
                auto opening = std::move(m_opening);
                m_opening.reset();
                opening->complete();
            }
        });
    }
    ~QtTaskSocket() override
    {
        m_closing = true;
        QObject::disconnect(&m_socket, nullptr, nullptr, nullptr);
        m_socket.abort();
    }

    QCoro::Task<void> open(QUrl url, QByteArray clientKey, QByteArray trustedCaPem, std::chrono::milliseconds connectTimeout) override
    {
        QNetworkRequest request(url);
        if (!clientKey.isNull())
            request.setRawHeader("X-Client-Key", clientKey);
        // The same trust as the panel's HTTP client: system roots and its own PEM, not the core's bundle.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!trustedCaPem.trimmed().isEmpty())
            ssl.addCaCertificates(QSslCertificate::fromData(trustedCaPem, QSsl::Pem));
        m_socket.setSslConfiguration(ssl);
        auto opening = std::make_shared<Completion>();
        m_opening = opening;
        m_connectTimer.start(connectTimeout, [this] {
            if (m_opening)
                m_socket.abort();
        });
        m_socket.open(request);
        co_await Completion::wait(opening);
    }
    void sendText(const QString& text) override { m_socket.sendTextMessage(text); }
    void setPingInterval(std::chrono::milliseconds interval) override
    {
        m_pingTimer.startPeriodic(interval, [this] { m_socket.ping(); });
    }
    void close() override
    {
        m_closing = true;
        m_pingTimer.cancel();
        m_connectTimer.cancel();
        m_socket.abort();
    }

private:
    QWebSocket m_socket;
    std::shared_ptr<Completion> m_opening;
    runtime::Timer m_connectTimer;
    runtime::Timer m_pingTimer;
    bool m_closing = false;
};

} // namespace

std::shared_ptr<XBoardTaskSocket> makeXBoardWebSocket()
{
    return std::make_shared<QtTaskSocket>();
}

} // namespace kolven::xboard
