/*
 * Seals configuration bytes with AES-GCM and opens them again, using a key that the host supplies
 * asynchronously. An instance method that needs the key first awaits key(), which answers from the
 * cache or joins the one request in flight, then passes a copy of the key to a worker that runs
 * sealWithKey or openWithKey. Once the worker is done, a timer is started that hands back the
 * crypto library's pages. The cached key is guarded by a mutex, while the pending request is not
 * and relies on staying on one thread.
 */
#include "platform/secure/local_config_encryption.h"

#include "platform/engine/method_channel.h"
#include "platform/runtime/task.h"
#include "platform/secure/aes_gcm.h"
#include "platform/secure/crypto_library.h"
#include "platform/secure/atomic_write.h"

#include <QFile>

#include <coroutine>
#include <vector>

namespace kolven::secure {

namespace {

const QString kKeyChannel = QStringLiteral("com.zuvazaze.marvok/config-key");
constexpr char kMagic[] = "KOLVEN-CONFIG";
// In milliseconds: one second without further cipher work before the pages go.
constexpr runtime::Millis kHandBackDelay{1000};

QByteArray header()
{
    // The length is given because kMagic also ends in a zero byte: 13 characters plus the version
    // byte make the 14 header bytes.
    QByteArray h(kMagic, LocalConfigEncryption::kMagicLength);
    h.append(LocalConfigEncryption::kVersion);
    return h;
}

QString keyUnavailable()
{
    return QStringLiteral("Local configuration key unavailable");
}

QString invalidSealed()
{
    return QStringLiteral("Invalid encrypted local configuration");
}

} // namespace

// One question to the host, shared by each coroutine that asks meanwhile. When done is set, either
// error or key holds the outcome. The loader's callback and the waiting coroutines own it
// together, so it outlives the encryption if need be.
struct LocalConfigEncryption::KeyRequest {
    bool done = false;
    QByteArray key;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

// Holds a plain pointer: the awaiting coroutine keeps the request alive, and awaiters with
// owning members are destroyed twice by some compilers when built as co_await temporaries.
struct LocalConfigEncryption::KeyWait {
    KeyRequest* request;
    // True when the loader answered inside startRequest. The coroutine then goes on at once
    // instead of joining a list that has already been resumed.
    bool await_ready() const noexcept { return request->done; }
    void await_suspend(std::coroutine_handle<> h) const { request->waiters.push_back(h); }
    void await_resume() const noexcept { }
};

LocalConfigEncryption::LocalConfigEncryption(KeyLoader loader)
    : m_loader(std::move(loader))
{
}

LocalConfigEncryption::~LocalConfigEncryption() = default;

LocalConfigEncryption& LocalConfigEncryption::instance()
{
    static LocalConfigEncryption shared(channelKeyLoader());
    return shared;
}

// Turns each kind of channel outcome into one KeyAnswer. A null success leaves both fields empty,
// which startRequest reports as an unavailable key, unlike a failure of the channel itself.
KeyLoader LocalConfigEncryption::channelKeyLoader()
{
    return [](std::function<void(KeyAnswer)> done) {
        engine::MethodChannel(kKeyChannel).invokeMethod(QStringLiteral("getOrCreate"), {}, [done](engine::MethodOutcome o) {
            KeyAnswer answer;
            switch (o.kind) {
            case engine::MethodOutcome::Kind::success:
                if (!o.value.isNull())
                    answer.bytes = o.value.toBytes(); // anything but bytes has the wrong length
                break;
            case engine::MethodOutcome::Kind::error:
                answer.error = std::make_exception_ptr(engine::ChannelException(o.code, o.message, o.details));
                break;
            case engine::MethodOutcome::Kind::notImplemented:
                answer.error = std::make_exception_ptr(engine::ChannelNotImplemented(kKeyChannel, QStringLiteral("getOrCreate")));
                break;
            }
            done(std::move(answer));
        });
    };
}

std::optional<QByteArray> LocalConfigEncryption::cachedKey() const
{
    // The caller gets its own value, so a later setCachedKey cannot change a key already in use.
    QMutexLocker lock(&m_keyMutex);
    return m_key;
}

void LocalConfigEncryption::setCachedKey(const QByteArray& key32)
{
    // An empty key is stored as no key, so cachedKey never returns an empty one. The length is not
    // checked here: sealWithKey and openWithKey throw FormatError for anything but 32 bytes.
    QMutexLocker lock(&m_keyMutex);
    if (key32.isEmpty())
        m_key.reset();
    else
        m_key = key32;
}

void LocalConfigEncryption::startRequest(const std::shared_ptr<KeyRequest>& request)
{
    // The loader may answer after the encryption went: the request still ends for its waiters.
    m_loader([this, scope = m_scope.ref(), request](KeyAnswer answer) {
        // Only the first answer counts; the waiters have already been resumed with it.
        if (request->done)
            return;
        if (answer.error) {
            request->error = answer.error;
        } else if (!answer.bytes) {
            // An answer without bytes is a state problem, while bytes of another length, say 16,
            // are a format problem.
            request->error = std::make_exception_ptr(StateError(keyUnavailable()));
        } else if (answer.bytes->size() != kKeyLength) {
            request->error = std::make_exception_ptr(FormatError(QStringLiteral("Invalid local key")));
        } else {
            request->key = *answer.bytes;
        }
        // Members may be touched only while the encryption exists. The request itself is owned by
        // this callback and is completed either way.
        if (!scope.isGone()) {
            // A failed request is forgotten so the next caller asks the host again.
            if (m_request == request)
                m_request.reset();
            if (!request->error)
                setCachedKey(request->key);
        }
        // The cache is filled and done is set before anyone resumes, so a resumed coroutine that
        // calls key() again finds the key at once.
        request->done = true;
        auto waiters = std::move(request->waiters);
        for (auto h : waiters)
            h.resume();
    });
}

QCoro::Task<QByteArray> LocalConfigEncryption::key()
{
    if (auto cached = cachedKey())
        co_return *cached;
    std::shared_ptr<KeyRequest> request = m_request;
    if (!request) {
        request = std::make_shared<KeyRequest>();
        // Stored before the loader runs: a loader that answers immediately must find this request
        // here to clear it.
        m_request = request;
        startRequest(request);
    }
    co_await KeyWait{request.get()};
    // Each waiter gets the same failure.
    if (request->error)
        std::rethrow_exception(request->error);
    // A copy: this QCoro moves from an lvalue given to co_return, and other waiters share it.
    QByteArray key = request->key;
    co_return key;
}

bool LocalConfigEncryption::isEncrypted(const QByteArray& bytes)
{
    // Looks at the magic alone: 13 matching bytes already count as encrypted, and openWithKey then
    // rejects them as too short.
    return bytes.size() >= kMagicLength && bytes.startsWith(QByteArrayView(kMagic, kMagicLength));
}

QByteArray LocalConfigEncryption::sealWithKey(const QByteArray& plain, const QByteArray& key)
{
    if (key.size() != kKeyLength)
        throw FormatError(QStringLiteral("Invalid local key"));
    const QByteArray head = header();
    // GCM needs a fresh nonce for each message under one key, so sealing the same text twice gives
    // different bytes.
    const QByteArray nonce = secureRandomBytes(kNonceLength);
    aes_gcm::Sealed s = aes_gcm::encrypt(key, nonce, head, plain);
    QByteArray out;
    // The ciphertext is as long as the plain text, so 100 bytes become 14 + 12 + 100 + 16 = 142.
    out.reserve(plain.size() + kOverhead);
    out.append(head).append(nonce).append(s.ciphertext).append(s.tag);
    return out;
}

QByteArray LocalConfigEncryption::openWithKey(const QByteArray& sealed, const QByteArray& key)
{
    // The size test comes first, so the version byte at index 13 exists. Exactly 42 bytes is valid
    // and means an empty text.
    if (sealed.size() < kOverhead || !isEncrypted(sealed) || sealed.at(kMagicLength) != kVersion)
        throw FormatError(invalidSealed());
    if (key.size() != kKeyLength)
        throw FormatError(QStringLiteral("Invalid local key"));
    // In a 142-byte blob the nonce is bytes 14 to 25, the ciphertext 26 to 125 and the tag 126 to
    // 141.
    const QByteArray nonce = sealed.mid(kHeaderLength, kNonceLength);
    const qsizetype cipherLength = sealed.size() - kOverhead;
    const QByteArray ciphertext = sealed.mid(kHeaderLength + kNonceLength, cipherLength);
    const QByteArray tag = sealed.right(kTagLength);
    return aes_gcm::decrypt(key, nonce, header(), ciphertext, tag);
}

void LocalConfigEncryption::handBackAfter(const runtime::ScopeRef& scope)
{
    // The encryption may have gone while the worker ran. A start seals once and then, for a
    // moment longer, still runs some of the network stack that goes back with the library.
    if (!scope.isGone())
        m_handBack.start(kHandBackDelay, m_scope.bind([] { handBackCryptoPages(); }));
}

// Worker functions are named locals, never temporaries inside a co_await expression:
// GCC 12 destroys the captures of such temporaries twice.
QCoro::Task<QByteArray> LocalConfigEncryption::seal(QByteArray plain)
{
    QByteArray k = co_await key();
    auto work = [plain = std::move(plain), k] { return sealWithKey(plain, k); };
    // Taken before the wait, because the encryption may be destroyed while the worker runs.
    const auto scope = m_scope.ref();
    QByteArray sealed = co_await runtime::runInWorker(std::move(work));
    handBackAfter(scope);
    co_return sealed;
}

QCoro::Task<QByteArray> LocalConfigEncryption::open(QByteArray bytes)
{
    // Plain data returns before the key is requested, so reading it works without the host.
    if (!isEncrypted(bytes))
        co_return bytes;
    QByteArray k = co_await key();
    auto work = [bytes = std::move(bytes), k] { return openWithKey(bytes, k); };
    const auto scope = m_scope.ref();
    QByteArray plain = co_await runtime::runInWorker(std::move(work));
    handBackAfter(scope);
    co_return plain;
}

QCoro::Task<bool> LocalConfigEncryption::hasEncryptedFile(QString path)
{
    // Needs no key: it compares the first 14 bytes, version included. A file that cannot be opened
    // or is shorter gives false.
    auto work = [path = std::move(path)] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        return f.read(kHeaderLength) == header();
    };
    bool sealed = co_await runtime::runInWorker(std::move(work));
    co_return sealed;
}

QCoro::Task<void> LocalConfigEncryption::writeYaml(QString path, QString text)
{
    QByteArray k = co_await key();
    auto work = [path = std::move(path), text = std::move(text), k] { writeFileAtomically(path, sealWithKey(text.toUtf8(), k)); };
    const auto scope = m_scope.ref();
    co_await runtime::runInWorker(std::move(work));
    handBackAfter(scope);
}

QCoro::Task<void> LocalConfigEncryption::migratePlaintext(QString path, QByteArray bytes)
{
    // Sealed content is left alone, so repeating the migration does not seal it twice.
    if (isEncrypted(bytes))
        co_return;
    QByteArray k = co_await key();
    auto work = [path = std::move(path), bytes = std::move(bytes), k] {
        QByteArray sealed = sealWithKey(bytes, k);
        // The result is opened again before the plain file is replaced, so a blob that does not
        // give back the same bytes is never written.
        if (openWithKey(sealed, k) != bytes)
            throw FormatError(QStringLiteral("Local configuration verification failed"));
        // Someone may have rewritten the file since it was read: then it is theirs to keep.
        if (readWholeFile(path) == bytes)
            writeFileAtomically(path, sealed);
    };
    const auto scope = m_scope.ref();
    co_await runtime::runInWorker(std::move(work));
    handBackAfter(scope);
}

} // namespace kolven::secure
