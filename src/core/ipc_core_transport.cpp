/*
 * Turns the events of a bound IPC server into transport events and frames, and keeps a replaceable
 * transport behind one lasting pair of streams. Server signals enter through handleEvent(), which
 * updates the state and then announces the change, so a listener that asks for the state already
 * sees the new one. Opening and closing each run once and share their outcome with later callers.
 * Failed and closed are end states for incoming server events, and a fresh start needs a new
 * transport, which the binding swaps in through replace().
 */
#include "core/ipc_core_transport.h"

#include "platform/runtime/common_print.h"
#include "core/core_errors.h"
#include "core/prepared_frame.h"

namespace kolven::core {

namespace {
std::exception_ptr stateError(const QString& message)
{
    return std::make_exception_ptr(StateError(message));
}
} // namespace

void settleOnConnection(TransportStreams& events, Completer<TransportConnected> result, const QString& closedMessage,
    const QObject& listener)
{
    // streamsClosed is emitted only once, so a listener that arrives after it would wait without
    // end. Such a caller is failed at once.
    if (events.streamsAreClosed()) {
        result.fail(stateError(closedMessage));
        return;
    }
    // The listener is the context object of both connections: destroying it removes them, and the
    // lambdas with their copies of result go too.
    QObject::connect(&events, &TransportStreams::transportEvent, &listener, [result](const DesktopTransportEvent& e) mutable {
        if (auto* c = std::get_if<TransportConnected>(&e))
            result.complete(*c);
        else if (auto* f = std::get_if<TransportFailed>(&e))
            result.fail(f->error);
    });
    QObject::connect(&events, &TransportStreams::streamsClosed, &listener,
        [result, closedMessage]() mutable { result.fail(stateError(closedMessage)); });
}

IpcCoreTransport::IpcCoreTransport(QString socketPath, IpcBindFn bind)
    : m_path(std::move(socketPath)), m_bind(std::move(bind))
{
}

IpcCoreTransport::~IpcCoreTransport() = default;

QCoro::Task<void> IpcCoreTransport::open()
{
    if (m_state == DesktopTransportState::closed)
        throw StateError(QString::fromUtf8("IPC transport is closed"));
    if (m_state == DesktopTransportState::failed)
        std::rethrow_exception(m_failure->error);
    // The first call starts the work and later calls wait for the same run, so the socket is bound
    // once. A failed run is kept too and is not retried.
    if (!m_openFuture)
        m_openFuture = shareVoid(doOpen());
    // A local copy, so that this coroutine does not depend on the member while it is suspended.
    auto f = *m_openFuture;
    co_await f.future();
}

QCoro::Task<void> IpcCoreTransport::doOpen()
{
    // Keeps the transport alive across the awaits, even if its last outside owner lets go
    // meanwhile.
    auto self = shared_from_this();
    try {
        m_state = DesktopTransportState::starting;
        auto server = co_await m_bind(m_path);
        // close() may have run while the bind was pending. It found no server to close then, so
        // the new one has to be closed here. The throw below passes through fail(), which leaves a
        // closed state as it is.
        if (m_state == DesktopTransportState::closed) {
            co_await server->close();
            throw StateError(QString::fromUtf8("IPC transport is closed"));
        }
        m_server = std::move(server);
        // Process ids allowed before the server existed were only stored, so they are handed over
        // now.
        for (auto pid : m_allowedPids)
            m_server->allowPeerPid(pid);
        m_state = DesktopTransportState::ready;
        runtime::logInfo(QString::fromUtf8("IPC Ready"));
        // Announced before the server's signals are connected, so listeners hear of readiness
        // ahead of any connection.
        addEvent(TransportReady{});
        // Locked for the call: a slot may let go of the last owner of this transport.
        std::weak_ptr<IpcCoreTransport> weak = self;
        connect(m_server.get(), &CoreIpcServer::received, this, [weak](const velkar::IpcEvent& e) {
            if (auto t = weak.lock())
                t->handleEvent(e);
        });
        connect(m_server.get(), &CoreIpcServer::ended, this, [weak] {
            if (auto t = weak.lock())
                t->fail(stateError(QString::fromUtf8("IPC server stopped unexpectedly")), {});
        });
    } catch (...) {
        auto error = std::current_exception();
        fail(error, {});
        std::rethrow_exception(error);
    }
}

void IpcCoreTransport::send(const QByteArray& bytes)
{
    if (m_state == DesktopTransportState::closed)
        throw StateError(QString::fromUtf8("IPC transport is closed"));
    // Only a bound server is required, not a connected peer: the bytes go to the server whether or
    // not m_connection is set.
    if (!m_server)
        throw StateError(QString::fromUtf8("IPC transport is not open"));
    m_server->send(bytes);
}

QCoro::Task<TransportConnected> IpcCoreTransport::waitUntilConnected(runtime::Millis timeout)
{
    if (m_connection)
        co_return std::as_const(*m_connection); // kept for later callers: a copy
    if (m_state == DesktopTransportState::failed)
        std::rethrow_exception(m_failure->error);
    auto self = shared_from_this();
    Completer<TransportConnected> result;
    // Belongs to this one wait. Resetting it afterwards drops the connections, so each wait leaves
    // no listener behind, whether it was settled or timed out.
    auto listener = std::make_unique<QObject>();
    settleOnConnection(*this, result, QString::fromUtf8("IPC transport is closed"), *listener);
    const bool done = co_await result.waitFor(timeout);
    listener.reset();
    if (!done)
        throw TimeoutError(QString::fromUtf8("Core connection timed out"), timeout);
    co_return result.get();
}

QCoro::Task<void> IpcCoreTransport::close()
{
    if (!m_closeFuture)
        m_closeFuture = shareVoid(doClose());
    auto f = *m_closeFuture;
    co_await f.future();
}

QCoro::Task<void> IpcCoreTransport::doClose()
{
    auto self = shared_from_this();
    // Set before the first await: from here on handleEvent() and fail() ignore the server, so an
    // ended signal caused by this close is not reported as a failure.
    m_state = DesktopTransportState::closed;
    m_connection.reset();
    std::exception_ptr closeError;
    if (m_server) {
        try {
            co_await m_server->close();
        } catch (...) {
            // Held back so that the disconnect and closeStreams() still happen when closing the
            // server fails. It is rethrown as the last step.
            closeError = std::current_exception();
        }
    }
    if (m_server)
        m_server->disconnect(this);
    // Also fails the callers still waiting in waitUntilConnected().
    closeStreams();
    if (closeError)
        std::rethrow_exception(closeError);
}

void IpcCoreTransport::allowPeerPid(std::int64_t pid)
{
    // Stored as well as forwarded, because doOpen() passes the list on when the server is bound
    // later.
    m_allowedPids.push_back(pid);
    if (m_server)
        m_server->allowPeerPid(pid);
}

void IpcCoreTransport::handleEvent(const velkar::IpcEvent& e)
{
    if (m_state == DesktopTransportState::failed || m_state == DesktopTransportState::closed)
        return;
    switch (e.kind) {
    case velkar::IpcEventKind::connected:
        connectStep(e.peerId);
        break;
    case velkar::IpcEventKind::message:
        // The cast gives null when the prepared object is of another type. The raw bytes travel
        // along in either case.
        addFrame(TransportFrame{e.data, e.prepared ? std::dynamic_pointer_cast<PreparedFrame>(e.prepared) : nullptr});
        break;
    case velkar::IpcEventKind::disconnected:
        disconnectStep(e.error);
        break;
    case velkar::IpcEventKind::failed:
        fail(stateError(QString::fromUtf8("IPC error: ") + e.error.value_or(QString())), {});
        break;
    }
}

void IpcCoreTransport::connectStep(std::optional<std::uint32_t> peerId)
{
    runtime::logInfo(peerId ? QString::fromUtf8("IPC Connected: %1").arg(*peerId) : QString::fromUtf8("IPC Connected"));
    // Counts up for the life of this transport and is not reset on a disconnect: the first
    // connection is 1, and the one after a reconnect is 2.
    ++m_generation;
    m_connection = TransportConnected{m_generation};
    m_state = DesktopTransportState::connected;
    addEvent(*m_connection);
}

void IpcCoreTransport::disconnectStep(const std::optional<QString>& error)
{
    // A disconnect without a known connection, such as a second one in a row, is dropped, so
    // listeners get no unmatched event.
    if (!m_connection)
        return;
    if (error)
        runtime::logWarning(QString::fromUtf8("IPC Disconnected: ") + *error);
    else
        runtime::logInfo(QString::fromUtf8("IPC Disconnected"));
    // Read before the reset, because the event must name the connection that ended. If connection
    // 1 drops, the event carries 1 and the next connection is announced as 2.
    const auto generation = m_connection->generation;
    m_connection.reset();
    m_state = DesktopTransportState::ready;
    TransportDisconnected ev{generation, std::nullopt};
    if (error)
        ev.error = QString::fromUtf8("IPC error: ") + *error;
    addEvent(ev);
}

void IpcCoreTransport::fail(std::exception_ptr error, QString stackTrace)
{
    // The first failure wins. Later ones, and those that come after closing, are neither stored
    // nor announced.
    if (m_state == DesktopTransportState::failed || m_state == DesktopTransportState::closed)
        return;
    runtime::logDebug(QString::fromUtf8("IPC error: ") + runtime::errorText(error));
    // Must be filled whenever the state is failed, since open() and waitUntilConnected() read it
    // then without a check.
    m_failure = TransportFailed{error, std::move(stackTrace)};
    m_connection.reset();
    m_state = DesktopTransportState::failed;
    addEvent(*m_failure);
}

// ---- binding

DesktopCoreTransportBinding::DesktopCoreTransportBinding(std::shared_ptr<IpcCoreTransport> first)
    : m_current(std::move(first))
{
    bindTo(m_current);
}

DesktopCoreTransportBinding::~DesktopCoreTransportBinding() = default;

void DesktopCoreTransportBinding::bindTo(const std::shared_ptr<IpcCoreTransport>& t)
{
    connect(t.get(), &TransportStreams::transportEvent, this, [this](const DesktopTransportEvent& e) { addEvent(e); });
    connect(t.get(), &TransportStreams::frameReceived, this, [this](const TransportFrame& f) { addFrame(f); });
}

void DesktopCoreTransportBinding::unbind()
{
    m_current->disconnect(this);
}

QCoro::Task<void> DesktopCoreTransportBinding::replace(const std::shared_ptr<IpcCoreTransport>& fresh)
{
    // The parameter is a reference that may not outlive the await below, so the pointer is copied
    // first.
    auto next = fresh;
    if (m_closeFuture)
        throw StateError(QString::fromUtf8("IPC transport binding is closed"));
    // Sent while the old transport is still current. Listeners hear that their connection is gone,
    // which the old transport can no longer tell them after unbind().
    if (m_current->state() == DesktopTransportState::connected)
        addEvent(TransportFailed{stateError(QString::fromUtf8("Connected IPC transport was replaced")), {}});
    unbind();
    auto old = m_current;
    std::exception_ptr closeError;
    try {
        co_await old->close();
    } catch (...) {
        closeError = std::current_exception();
    }
    // The new transport takes over even when closing the old one failed. A caller that catches the
    // error rethrown below therefore already works with the new one.
    m_current = std::move(next);
    bindTo(m_current);
    if (closeError)
        std::rethrow_exception(closeError);
}

QCoro::Task<void> DesktopCoreTransportBinding::close()
{
    if (!m_closeFuture)
        m_closeFuture = shareVoid(doClose());
    auto f = *m_closeFuture;
    co_await f.future();
}

QCoro::Task<void> DesktopCoreTransportBinding::doClose()
{
    // Done first, so nothing the transport announces while closing is passed on. The binding's own
    // listeners learn of the end from closeStreams().
    unbind();
    std::exception_ptr closeError;
    try {
        co_await m_current->close();
    } catch (...) {
        closeError = std::current_exception();
    }
    closeStreams();
    if (closeError)
        std::rethrow_exception(closeError);
}

} // namespace kolven::core

