/*
 * Carries byte messages between callers and named handlers, with each delivery posted through the
 * scheduler instead of run inside the caller. send() posts a task that looks up the handler; the
 * answer is moved to the main thread, checked against a once-only flag and posted again before
 * onReply gets it. sendEvent() posts a signal in the same way. instance() finds the registry
 * through properties of the application object, where an override wins over the published default.
 */
#include "platform/engine/channel_registry.h"

#include "platform/engine/standard_codec.h"
#include "platform/runtime/scheduler.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>

#include <vector>

namespace kolven::engine {

namespace {

constexpr const char* kInstanceProperty = "_kolven_channel_registry";
constexpr const char* kOverrideProperty = "_kolven_channel_registry_override";

// Decides the override only while there is no application object; with one, the property on that
// object decides.
ChannelRegistry*& overrideSlot()
{
    static ChannelRegistry* slot = nullptr;
    return slot;
}

bool onMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to compare with, so the caller counts as
    // being on the main thread and onMain() runs fn directly.
    return !app || QThread::currentThread() == app->thread();
}

// Runs fn on the main thread: at once when already there, else queued to the application object.
void onMain(std::function<void()> fn)
{
    if (onMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace

ChannelRegistry::ChannelRegistry() = default;

ChannelRegistry::~ChannelRegistry() = default;

ChannelRegistry& ChannelRegistry::instance()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        static ChannelRegistry fallback;
        return overrideSlot() ? *overrideSlot() : fallback;
    }
    // Checked before the published registry, so an override takes effect even when the default one
    // already exists.
    QVariant installed = app->property(kOverrideProperty);
    if (installed.isValid())
        return *reinterpret_cast<ChannelRegistry*>(installed.value<quintptr>());
    QVariant published = app->property(kInstanceProperty);
    if (published.isValid())
        return *reinterpret_cast<ChannelRegistry*>(published.value<quintptr>());
    // Lives as long as the application object; the first linked copy that asks creates it.
    auto* r = new ChannelRegistry();
    // The property holds only an address and owns nothing; this connection is what frees the
    // registry.
    QObject::connect(app, &QObject::destroyed, [r] { delete r; });
    app->setProperty(kInstanceProperty, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
    return *r;
}

ChannelRegistry* ChannelRegistry::setInstance(ChannelRegistry* r)
{
    ChannelRegistry* previous = overrideSlot();
    overrideSlot() = r;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QVariant before = app->property(kOverrideProperty);
        // Null when no override was installed, so handing the result back to setInstance() later
        // restores the default registry.
        previous = before.isValid() ? reinterpret_cast<ChannelRegistry*>(before.value<quintptr>()) : nullptr;
        // Setting an invalid QVariant removes a dynamic property, so after a null r the validity
        // test in instance() fails and the default registry is used.
        app->setProperty(kOverrideProperty, r ? QVariant::fromValue(reinterpret_cast<quintptr>(r)) : QVariant());
    }
    return previous;
}

void ChannelRegistry::post(std::function<void()> fn)
{
    runtime::Scheduler::instance().singleShot(runtime::Millis(0), m_scope.bind(std::move(fn)));
}

void ChannelRegistry::setHandler(const QString& channel, BinaryHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::make_shared<BinaryHandler>(std::move(handler)));
    else
        m_handlers.remove(channel);
}

bool ChannelRegistry::hasHandler(const QString& channel) const
{
    return m_handlers.contains(channel);
}

void ChannelRegistry::sendEvent(const QString& channel, QByteArray message)
{
    post([this, channel, message = std::move(message)] { emit eventArrived(channel, message); });
}

void ChannelRegistry::send(const QString& channel, QByteArray message, BinaryReply onReply)
{
    post([this, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
        // Shared by all copies of reply, so the first answer wins. If a handler answers and then
        // throws, the failure sent from the catch block is dropped.
        auto answered = std::make_shared<bool>(false);
        // The handler may answer from any thread, and after the registry went.
        BinaryReply reply = [this, scope = m_scope.ref(), answered, onReply = std::move(onReply)](QByteArray answer) mutable {
            // The flag is read and set only inside this closure on the main thread, so it needs no
            // lock. Binding to the scope guards the captured this.
            onMain(scope.bind([this, answered, onReply, answer = std::move(answer)]() mutable {
                if (*answered)
                    return;
                *answered = true;
                // Posted once more even when already on the main thread, so onReply does not run
                // inside a handler that answers at once.
                post([onReply, answer = std::move(answer)] { onReply(answer); });
            }));
        };
        // Looked up when the task runs, not when send() is called, so a handler registered in
        // between still gets the message.
        auto it = m_handlers.constFind(channel);
        if (it == m_handlers.constEnd()) {
            reply(QByteArray());
            return;
        }
        // This copy keeps the callable alive while it runs, even if the handler removes or
        // replaces itself through setHandler().
        std::shared_ptr<BinaryHandler> handler = it.value();
        try {
            (*handler)(message, reply);
        } catch (const std::exception& e) {
            // A throwing handler answers as a failure instead of unwinding into the event loop.
            reply(codec::encodeOutcome(MethodOutcome::failure(QStringLiteral("error"), QString::fromUtf8(e.what()))));
        } catch (...) {
            reply(codec::encodeOutcome(MethodOutcome::failure(QStringLiteral("error"))));
        }
    });
}

} // namespace kolven::engine
