#pragma once

#include "platform/runtime/lifetime_scope.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kolven::engine {

// Answers one binary message; an empty answer means "not implemented". Call it once, on the
// main thread (an answer from another thread is moved to the main thread first).
using BinaryReply = std::function<void(QByteArray)>;
using BinaryHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// The named channels between the host and the application library. The host registers a
// handler per channel; the library sends messages and gets the answer on a later event-loop
// turn; the host sends events back on the same channel, announced with eventArrived(). Only
// bytes cross, so neither side keeps the other's objects. Main thread only.
//
// One registry serves the whole process: the host executable and the App library each link
// this code, so instance() publishes the registry on the application object, where both find it.
class ChannelRegistry final : public QObject {
    Q_OBJECT
public:
    ChannelRegistry();
    ~ChannelRegistry() override;
    ChannelRegistry(const ChannelRegistry&) = delete;
    ChannelRegistry& operator=(const ChannelRegistry&) = delete;

    [[nodiscard]] static ChannelRegistry& instance();
    // Makes r the process registry (nullptr restores the default one). Returns the previous one.
    static ChannelRegistry* setInstance(ChannelRegistry* r);

    // Host side. A null handler removes the channel's handler.
    void setHandler(const QString& channel, BinaryHandler handler);
    [[nodiscard]] bool hasHandler(const QString& channel) const;
    // Announces message on a later turn.
    void sendEvent(const QString& channel, QByteArray message);

    // Library side. onReply runs on a later turn; a channel without handler answers empty.
    void send(const QString& channel, QByteArray message, BinaryReply onReply);

signals:
    // An event of the host on channel. A slot that throws costs the other slots nothing only
    // when it catches: MethodChannel::listen() does.
    void eventArrived(const QString& channel, const QByteArray& message);

private:
    void post(std::function<void()> fn);

    QHash<QString, std::shared_ptr<BinaryHandler>> m_handlers;
    // Work already posted is bound to it, so it never runs into a destroyed registry.
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::engine
