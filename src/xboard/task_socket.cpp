/*
 * Turns the callback-driven WebSocket of a separately loaded module into a socket whose open() can
 * be awaited. The first open() loads the module and creates the connection. open() then waits on a
 * Completion held in m_opening, which the connected or disconnected callback settles. Once
 * m_opening is empty, a disconnect is passed on as onClosed, unless close() or the destructor came
 * first. The module object is shared by the whole process, so a path must be set before the first
 * open() loads it.
 */
#include "xboard/task_socket.h"

#include "xboard/completion.h"
#include "xboard/web_socket_module.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/side_module.h"
#include "platform/secure/crypto_library.h"

#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <stdexcept>

namespace kolven::xboard {

namespace {

runtime::SideModule& webSocketModule()
{
    static runtime::SideModule module(QStringLiteral("kolven_web_socket.so"), KOLVEN_WEB_SOCKET_ENTRY);
    return module;
}

class QtTaskSocket final : public XBoardTaskSocket {
public:
    QtTaskSocket()
    {
        // Ours to load before Qt's TLS backend does (see keepCryptoForTls).
        secure::keepCryptoForTls();
    }
    ~QtTaskSocket() override
    {
        m_closing = true;
        // Ends the connection while the timers and m_opening, which its callbacks reach through
        // this, still exist.
        m_socket.reset();
    }

    QCoro::Task<void> open(QUrl url, QByteArray clientKey, QByteArray trustedCaPem, std::chrono::milliseconds connectTimeout) override
    {
        // The connection is kept for later calls. When loading fails, m_socket stays null, so the
        // next open() tries the module again.
        if (!m_socket) {
            runtime::SideModule::Failure failure;
            const auto make = webSocketModule().entry<KolvenWebSocketEntry>(&failure);
            if (!make) {
                const l10n::AppLocalizations t = l10n::currentAppLocalizations();
                throw std::runtime_error((failure.missing() ? t.webSocketModuleMissing(failure.path)
                                                            : t.webSocketModuleUnloadable(failure.loaderError))
                                             .toStdString());
            }
            m_socket.reset(make(events()));
        }
        QNetworkRequest request(url);
        // A null key leaves the header out; an empty key that is not null is still passed on.
        if (!clientKey.isNull())
            request.setRawHeader("X-Client-Key", clientKey);
        // The same trust as the panel's HTTP client: system roots and its own PEM, not the core's bundle.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!trustedCaPem.trimmed().isEmpty())
            ssl.addCaCertificates(QSslCertificate::fromData(trustedCaPem, QSsl::Pem));
        // The local copy keeps the Completion alive for the wait below, because the callbacks
        // reset m_opening.
        auto opening = std::make_shared<Completion>();
        m_opening = opening;
        // The timeout only aborts; settling the wait is left to the disconnected callback. That
        // callback does not stop this timer, so the m_opening check makes a late timeout do
        // nothing after a failed opening.
        m_connectTimer.start(connectTimeout, [this] {
            if (m_opening)
                m_socket->abort();
        });
        m_socket->open(request, ssl);
        co_await Completion::wait(opening);
    }
    void sendText(const QString& text) override
    {
        if (m_socket)
            m_socket->sendText(text);
    }
    void setPingInterval(std::chrono::milliseconds interval) override
    {
        m_pingTimer.startPeriodic(interval, [this] {
            if (m_socket)
                m_socket->ping();
        });
    }
    void close() override
    {
        m_closing = true;
        m_pingTimer.cancel();
        m_connectTimer.cancel();
        if (m_socket)
            m_socket->abort();
    }

private:
    WebSocketConnection::Events events()
    {
        WebSocketConnection::Events e;
        e.text = [this](const QString& text) {
            if (onText)
                onText(text);
        };
        e.binary = [this] {
            if (onBinary)
                onBinary();
        };
        e.disconnected = [this] {
            m_pingTimer.cancel();
            // A disconnect during the opening makes open() throw the socket's error text, and
            // onClosed is not called.
            if (m_opening) {
                m_opening->fail(std::make_exception_ptr(std::runtime_error(m_socket->errorString().toStdString())));
                m_opening.reset();
                return;
            }
            if (onClosed && !m_closing)
                onClosed();
        };
        e.connected = [this] {
            m_connectTimer.cancel();
            if (m_opening) {
                // Moved out first, so whatever complete() sets running already finds no opening
                // pending.
                auto opening = std::move(m_opening);
                m_opening.reset();
                opening->complete();
            }
        };
        return e;
    }

    std::unique_ptr<WebSocketConnection> m_socket;
    std::shared_ptr<Completion> m_opening;
    runtime::Timer m_connectTimer;
    runtime::Timer m_pingTimer;
    // Never set back to false: after close() this object reports no further onClosed.
    bool m_closing = false;
};

} // namespace

std::shared_ptr<XBoardTaskSocket> makeXBoardWebSocket()
{
    return std::make_shared<QtTaskSocket>();
}

bool setWebSocketModule(QString path)
{
    return webSocketModule().setPath(std::move(path));
}

} // namespace kolven::xboard
