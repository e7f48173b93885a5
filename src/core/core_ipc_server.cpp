/*
 * Wraps the native velkar socket server as a CoreIpcServer and works out the process's socket
 * path. Binding is a coroutine that yields a wrapper once the native server is up; from then on
 * sends and closes pass down to that server, and its signals pass up unchanged.
 */
#include "core/core_ipc_server.h"

#include "core/core_errors.h"
#include "core/prepared_frame.h"
#include "util/private_runtime_dir.h"

#include <QDir>
#include <QObject>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kolven::core {

namespace {

class NativeServer final : public CoreIpcServer {
public:
    explicit NativeServer(std::shared_ptr<velkar::IpcServer> s) : m_server(std::move(s))
    {
        m_server->setDiagnostics([](const QString& line) { runtime::logWarning(line); });
        // Frames are parsed and their events read on the socket's thread; the UI thread only
        // hands them on, so a flood of events cannot stall it.
        m_server->setFramePreparer([](const QByteArray& frame) -> std::shared_ptr<velkar::IpcPrepared> {
            // A frame at or above the limit gets no prepared form, so its parsing is not done in
            // this callback.
            if (frame.size() >= kPrepareFrameLimit)
                return nullptr;
            return prepareFrame(frame);
        });
        connect(m_server.get(), &velkar::IpcServer::received, this, &CoreIpcServer::received);
        connect(m_server.get(), &velkar::IpcServer::streamEnded, this, &CoreIpcServer::ended);
    }
    ~NativeServer() override = default;

    void send(const QByteArray& bytes) override { m_server->send(bytes); }
    QCoro::Task<void> close() override
    {
        // The coroutine's own reference keeps the native server alive until closing ends, even if
        // this wrapper is destroyed while it waits.
        auto keep = m_server;
        co_await keep->close();
    }
    void allowPeerPid(std::int64_t pid) override { m_server->allowPeerPid(pid); }

private:
    std::shared_ptr<velkar::IpcServer> m_server;
};

} // namespace

IpcBindFn nativeIpcBind()
{
    return [](const QString& socketPath) -> QCoro::Task<std::shared_ptr<CoreIpcServer>> {
        // The parameter is a reference, and the caller's string may be gone once the coroutine has
        // suspended, so it works from a copy.
        const QString path = socketPath;
        auto server = co_await velkar::IpcServer::bind(path);
        co_return std::make_shared<NativeServer>(std::move(server));
    };
}

QString privateSocketDir()
{
    QString error;
    const std::optional<QString> dir = util::privateRuntimeDirectory(QString::fromUtf8("kolven"), &error);
    if (!dir)
        throw StateError(QString::fromUtf8("No private socket directory: ") + error);
    return *dir;
}

QString unixSocketPath()
{
    static const QString path = [] {
        // The bound is exclusive, so n runs from 0 to 9999. If privateSocketDir throws, the static
        // stays unset and the next call tries again.
        const quint32 n = QRandomGenerator::system()->bounded(10000u);
        return privateSocketDir() + QString::fromUtf8("/MarvokSocket_") + QString::number(n) + QString::fromUtf8(".sock");
    }();
    return path;
}

} // namespace kolven::core
