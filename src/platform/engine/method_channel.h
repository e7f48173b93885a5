#pragma once

#include "platform/runtime/error.h"

#include "platform/engine/channel_registry.h"
#include "platform/engine/channel_value.h"
#include "platform/engine/standard_codec.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kolven::engine {

// The host answered a method call with an error: its code, message and details.
class ChannelException : public runtime::Error {
public:
    ChannelException(QString code, QString message, Value details);
    [[nodiscard]] const Value& details() const noexcept { return m_details; }

private:
    Value m_details;
};

// The host has no handler for the channel or does not know the method.
class ChannelNotImplemented : public runtime::Error {
public:
    ChannelNotImplemented(const QString& channel, const QString& method);
    [[nodiscard]] const QString& channel() const noexcept { return m_channel; }
    [[nodiscard]] const QString& method() const noexcept { return m_method; }

private:
    QString m_channel;
    QString m_method;
};

// The host's answer to one method call. Copies share one answer: the first of success(),
// error() or notImplemented() is sent, later ones are ignored.
class MethodResult final {
public:
    explicit MethodResult(BinaryReply reply);
    void success(Value value = {}) const;
    void error(QString code, QString message = {}, Value details = {}) const;
    void notImplemented() const;
    void answer(const MethodOutcome& outcome) const;

private:
    struct State {
        BinaryReply reply;
        bool answered = false;
    };
    std::shared_ptr<State> m_state;
};

using MethodHandler = std::function<void(const MethodCall& call, MethodResult result)>;
using EventListener = std::function<void(const MethodCall& event)>;

// A named channel speaking the standard codec on top of a registry (the process one by default).
// Cheap to copy; holds no state of its own beyond the name. Main thread only.
class MethodChannel final {
public:
    explicit MethodChannel(QString name, ChannelRegistry* registry = nullptr);

    [[nodiscard]] const QString& name() const { return m_name; }

    // Host side: answers calls; a null handler unregisters the channel.
    void setMethodCallHandler(MethodHandler handler) const;
    // Host side: sends an event (method and arguments) to the library's listeners.
    void sendEvent(const QString& method, Value arguments = {}) const;

    // Library side: the host's value, or ChannelException / ChannelNotImplemented. The awaiting
    // coroutine must stay alive until the answer arrives.
    [[nodiscard]] QCoro::Task<Value> invokeMethod(QString method, Value arguments = {}) const;
    // Library side, for a method the host may lack: the host's outcome as it came, an error or
    // "not implemented" included, without throwing.
    [[nodiscard]] QCoro::Task<MethodOutcome> call(QString method, Value arguments = {}) const;
    // Library side, callback form: done gets the outcome on a later turn.
    void invokeMethod(const QString& method, Value arguments, std::function<void(MethodOutcome)> done) const;
    // Library side: events the host sends on this channel, heard while context lives, in the
    // order of listening. A listener's failure is dropped: the others still hear the event.
    QMetaObject::Connection listen(const QObject* context, EventListener listener) const;

private:
    [[nodiscard]] ChannelRegistry& registry() const;

    QString m_name;
    ChannelRegistry* m_registry;
};

} // namespace kolven::engine
