/*
 * Layers method calls, outcomes and events on the registry's raw bytes. On the calling side, the
 * callback invokeMethod() encodes a call and decodes its answer, call() wraps that as a coroutine,
 * and the other invokeMethod() turns the outcome into a value or an exception. On the answering
 * side, setMethodCallHandler() decodes the message and passes the handler a MethodResult that
 * encodes its answer. Events are encoded as method calls too, and listen() filters them by channel
 * name.
 */
#include "platform/engine/method_channel.h"

#include <coroutine>
#include <optional>

namespace kolven::engine {

ChannelException::ChannelException(QString code, QString message, Value details)
    : runtime::Error(std::move(code), std::move(message))
    , m_details(std::move(details))
{
    // Goes through this-> because the parameters hide the accessors and have already been moved
    // from. Code "error" with message "x" gives "error: x"; without a message the code stands
    // alone.
    setWhat(this->message().isEmpty() ? this->code() : this->code() + QStringLiteral(": ") + this->message());
}

// The two-argument arg() fills both places in one pass, so a "%2" inside a method name is not
// replaced by the channel.
ChannelNotImplemented::ChannelNotImplemented(const QString& channel, const QString& method)
    : runtime::Error(QStringLiteral("channel_not_implemented"), QStringLiteral("No implementation for method %1 on channel %2").arg(method, channel))
    , m_channel(channel)
    , m_method(method)
{
}

// Copies of a result share this state, so an answer through one copy uses up the others.
MethodResult::MethodResult(BinaryReply reply) : m_state(std::make_shared<State>())
{
    m_state->reply = std::move(reply);
}

void MethodResult::answer(const MethodOutcome& outcome) const
{
    if (m_state->answered)
        return;
    // Marked as answered, and the callable moved out, before it runs, so a nested call to answer()
    // returns early.
    m_state->answered = true;
    BinaryReply reply = std::move(m_state->reply);
    reply(codec::encodeOutcome(outcome));
}

void MethodResult::success(Value value) const
{
    answer(MethodOutcome::success(std::move(value)));
}

void MethodResult::error(QString code, QString message, Value details) const
{
    answer(MethodOutcome::failure(std::move(code), std::move(message), std::move(details)));
}

void MethodResult::notImplemented() const
{
    answer(MethodOutcome::notImplemented());
}

MethodChannel::MethodChannel(QString name, ChannelRegistry* registry) : m_name(std::move(name)), m_registry(registry) { }

ChannelRegistry& MethodChannel::registry() const
{
    // Without a fixed registry the lookup is made on each use, so a channel created before
    // setInstance() still sends to the new registry.
    return m_registry ? *m_registry : ChannelRegistry::instance();
}

void MethodChannel::setMethodCallHandler(MethodHandler handler) const
{
    // Handled apart because the lambda below is never null: wrapping an empty handler would
    // register the channel instead of removing it.
    if (!handler) {
        registry().setHandler(m_name, nullptr);
        return;
    }
    registry().setHandler(m_name, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
        MethodResult result(std::move(reply));
        MethodCall call;
        try {
            call = codec::decodeMethodCall(message);
        } catch (const CodecError& e) {
            result.error(QStringLiteral("bad_message"), QString::fromUtf8(e.what()));
            return;
        }
        handler(call, result);
    });
}

void MethodChannel::sendEvent(const QString& method, Value arguments) const
{
    registry().sendEvent(m_name, codec::encodeMethodCall({method, std::move(arguments)}));
}

void MethodChannel::invokeMethod(const QString& method, Value arguments, std::function<void(MethodOutcome)> done) const
{
    registry().send(m_name, codec::encodeMethodCall({method, std::move(arguments)}), [done = std::move(done)](QByteArray answer) {
        MethodOutcome outcome;
        try {
            outcome = codec::decodeOutcome(answer);
        } catch (const CodecError& e) {
            // An answer that cannot be decoded still reaches done as a failure, so a caller
            // waiting in call() is resumed.
            outcome = MethodOutcome::failure(QStringLiteral("bad_message"), QString::fromUtf8(e.what()));
        }
        done(std::move(outcome));
    });
}

namespace {

// Suspends until the callback form delivers the outcome. Holds a plain pointer: the coroutine
// keeps the state alive, and co_await temporaries with owning members are unsafe on some compilers.
struct OutcomeAwaiter {
    struct State {
        std::optional<MethodOutcome> outcome;
        std::coroutine_handle<> waiting;
    };
    State* state;

    // True when the outcome came before the await; the coroutine then goes on without suspending.
    bool await_ready() const noexcept { return state->outcome.has_value(); }
    void await_suspend(std::coroutine_handle<> h) const { state->waiting = h; }
    // Moves the outcome out, so a state can be awaited only once.
    MethodOutcome await_resume() const { return std::move(*state->outcome); }
};

} // namespace

QCoro::Task<MethodOutcome> MethodChannel::call(QString method, Value arguments) const
{
    // Held by both the coroutine and the callback. The awaiter has only a raw pointer, so this
    // local must stay until the await ends.
    auto state = std::make_shared<OutcomeAwaiter::State>();
    std::function<void(MethodOutcome)> deliver = [state](MethodOutcome outcome) {
        // Stored before resuming, since await_resume() reads it. The exchange clears the handle so
        // it is resumed at most once; it is null if the await has not begun.
        state->outcome = std::move(outcome);
        if (auto h = std::exchange(state->waiting, nullptr))
            h.resume();
    };
    invokeMethod(method, std::move(arguments), std::move(deliver));
    co_return co_await OutcomeAwaiter{state.get()};
}

QCoro::Task<Value> MethodChannel::invokeMethod(QString method, Value arguments) const
{
    // Copied before the suspension, so the exception below does not read m_name from a channel
    // object that may be gone by then.
    const QString channel = m_name;
    MethodOutcome outcome = co_await call(method, std::move(arguments));
    switch (outcome.kind) {
    case MethodOutcome::Kind::success:
        co_return std::move(outcome.value);
    case MethodOutcome::Kind::error:
        throw ChannelException(outcome.code, outcome.message, outcome.details);
    case MethodOutcome::Kind::notImplemented:
        break;
    }
    throw ChannelNotImplemented(channel, method);
}

QMetaObject::Connection MethodChannel::listen(const QObject* context, EventListener listener) const
{
    // The registry is chosen once, here, so a later setInstance() does not move the listener. The
    // name is copied, so the channel object may go away; the connection ends with context.
    return QObject::connect(&registry(), &ChannelRegistry::eventArrived, context,
        [name = m_name, listener = std::move(listener)](const QString& channel, const QByteArray& message) {
            // The signal is shared by all channels of the registry, so events for other names
            // arrive here too.
            if (channel != name)
                return;
            MethodCall event;
            try {
                event = codec::decodeMethodCall(message);
            } catch (const CodecError&) {
                // A malformed event has no meaning for any listener; drop it.
                return;
            }
            try {
                listener(event);
            } catch (...) {
                // Dropped: a listener's own failure is its own; the others still hear the event.
            }
        });
}

} // namespace kolven::engine
