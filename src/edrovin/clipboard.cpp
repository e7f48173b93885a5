/*
 * Reads and writes clipboard text through a replaceable port, with the system clipboard as the
 * default. Small writes go straight to the port; large ones are encoded as JSON in a worker and
 * sent as a message. While a large write is under way, later writes queue behind it, each waiting
 * on the latch of the one before, and a read waits for the last write queued when it starts. The
 * queue's tail is a global without a lock, so calls must come from one thread.
 */
#include "edrovin/clipboard.h"

#include "edrovin/latch.h"

#include "platform/runtime/task.h"
#include "edrovin/editor_errors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace kolven::edrovin {

namespace {

// The system clipboard behind the port; the channel side answers the same JSON calls.
class SystemClipboard final : public ClipboardPort {
public:
    QCoro::Task<void> setPlainText(QString text) override
    {
        QGuiApplication::clipboard()->setText(text);
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> send(QByteArray message) override
    {
        // A message that is not a JSON object yields an empty method and so ends in nullopt, the
        // answer for an unknown call.
        const QJsonObject call = QJsonDocument::fromJson(message).object();
        const QString method = call.value(QStringLiteral("method")).toString();
        if (method == QLatin1String("Clipboard.setData")) {
            QGuiApplication::clipboard()->setText(call.value(QStringLiteral("args")).toObject().value(QStringLiteral("text")).toString());
            co_return encodeClipboardSuccess(QJsonValue::Null);
        }
        if (method == QLatin1String("Clipboard.getData"))
            co_return encodeClipboardSuccess(QJsonObject{{QStringLiteral("text"), QGuiApplication::clipboard()->text()}});
        co_return std::nullopt;
    }
};

// Not owned: whoever sets a port keeps it alive until it is replaced.
ClipboardPort* g_port = nullptr;

// The large write in progress, or none.
std::shared_ptr<Latch> g_pendingWrite;

// The length tells the outcome: [{"text":"hi"}] returns the object, ["denied","no access",null]
// throws with that code and message. Unreadable JSON parses to an empty array and throws as
// malformed. The result is never empty, so callers may dereference it.
std::optional<QJsonValue> decodeEnvelope(const QByteArray& reply, const QString& method)
{
    const QJsonArray envelope = QJsonDocument::fromJson(reply).array();
    if (envelope.size() == 1)
        return envelope.at(0);
    if (envelope.size() >= 2)
        throw ClipboardPlatformError(envelope.at(0).toString(), envelope.at(1).toString());
    throw ClipboardPlatformError(QStringLiteral("error"), QStringLiteral("Malformed reply to ") + method);
}

QCoro::Task<void> sendLargeWrite(QString text)
{
    QByteArray message = co_await runtime::runInWorker([text = std::move(text)] {
        return encodeClipboardCall(QStringLiteral("Clipboard.setData"), QJsonObject{{QStringLiteral("text"), text}});
    });
    const std::optional<QByteArray> reply = co_await ClipboardPort::instance().send(std::move(message));
    if (!reply)
        throw ClipboardMissingImplementation(QStringLiteral("Clipboard.setData"));
    // Called only for its throw on an error reply.
    decodeEnvelope(*reply, QStringLiteral("Clipboard.setData"));
}

// The first write in the queue has a null previous. Size is tested again because small texts also
// land here when a write is pending.
QCoro::Task<void> runQueuedWrite(std::shared_ptr<Latch> previous, QString text)
{
    co_await LatchAwaiter{std::move(previous)};
    if (text.size() > kLargeClipboardText - 1)
        co_await sendLargeWrite(std::move(text));
    else
        co_await ClipboardPort::instance().setPlainText(std::move(text));
}

QCoro::Task<void> writeText(QString text)
{
    // A small text may skip the queue only when nothing is pending, or an older large write could
    // finish later and overwrite it.
    if (!g_pendingWrite && text.size() < kLargeClipboardText) {
        co_await ClipboardPort::instance().setPlainText(std::move(text));
        co_return;
    }
    auto signal = std::make_shared<Latch>();
    // This write becomes the tail and waits on the former one: with A, B and C, B waits for A and
    // C for B. Nothing suspends between the test above and this exchange, so no other write slips
    // in.
    std::shared_ptr<Latch> previous = std::exchange(g_pendingWrite, signal);
    std::exception_ptr failure;
    try {
        co_await runQueuedWrite(std::move(previous), std::move(text));
    } catch (...) {
        failure = std::current_exception();
    }
    // Completed normally even after a failure, so the writes and reads behind it go on.
    if (g_pendingWrite == signal)
        g_pendingWrite.reset();
    // The tail is updated first, so whoever wakes here finds either no pending write or a later
    // one.
    signal->complete();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

ClipboardPort& ClipboardPort::instance()
{
    static SystemClipboard system;
    return g_port != nullptr ? *g_port : system;
}

ClipboardPort* ClipboardPort::setInstance(ClipboardPort* p)
{
    // Returns the former port so that the caller can put it back; null restores the system
    // clipboard.
    return std::exchange(g_port, p);
}

QByteArray encodeClipboardCall(const QString& method, const QJsonValue& arguments)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("args"), arguments}})
        .toJson(QJsonDocument::Compact);
}

QByteArray encodeClipboardSuccess(const QJsonValue& result)
{
    return QJsonDocument(QJsonArray{result}).toJson(QJsonDocument::Compact);
}

QByteArray encodeClipboardError(const QString& code, const QString& message)
{
    // Three elements, against one for success, which is how decodeEnvelope tells them apart.
    return QJsonDocument(QJsonArray{code, message, QJsonValue::Null}).toJson(QJsonDocument::Compact);
}

// The error must not be null. Handlers are tried in order, so the programming errors have to stand
// before std::exception, which would otherwise catch std::logic_error as well.
bool isClipboardFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error&) {
        return false;
    } catch (const EditorStateError&) {
        return false;
    } catch (const EditorRangeError&) {
        return false;
    } catch (const std::exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> setClipboardText(QString text)
{
    try {
        co_await writeText(std::move(text));
    } catch (...) {
        // Only clipboard failures become false; programming errors still reach the caller.
        if (!isClipboardFailure(std::current_exception()))
            throw;
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> getClipboardText()
{
    co_await LatchAwaiter{g_pendingWrite};
    const QString method = QStringLiteral("Clipboard.getData");
    const std::optional<QByteArray> reply
        = co_await ClipboardPort::instance().send(encodeClipboardCall(method, QStringLiteral("text/plain")));
    if (!reply)
        throw ClipboardMissingImplementation(method);
    QJsonValue result;
    // A large reply is parsed in a worker to keep the calling thread free.
    if (reply->size() < kLargeClipboardText)
        result = *decodeEnvelope(*reply, method);
    else
        result = co_await runtime::runInWorker([bytes = *reply, method] { return *decodeEnvelope(bytes, method); });
    // A null result or a missing text gives nullopt, while {"text":""} gives an empty string.
    // Unlike setClipboardText, failures are thrown here.
    if (result.isNull() || result.isUndefined())
        co_return std::nullopt;
    if (!result.isObject())
        throw ClipboardPlatformError(QStringLiteral("error"), QStringLiteral("Clipboard data is not a map"));
    const QJsonValue text = result.toObject().value(QStringLiteral("text"));
    if (!text.isString())
        co_return std::nullopt;
    co_return text.toString();
}

} // namespace kolven::edrovin
