#pragma once

#include "platform/runtime/error.h"

#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kolven::secure {

// The operation cannot run in the current state, e.g. "Local configuration key unavailable".
class StateError : public runtime::Error {
public:
    explicit StateError(const QString& message) : runtime::Error(QStringLiteral("config_encryption_state"), message) { }
};

// Data or a key of the wrong form, e.g. "Invalid encrypted local configuration".
class FormatError : public runtime::Error {
public:
    explicit FormatError(const QString& message) : runtime::Error(QStringLiteral("config_encryption_format"), message) { }
};

// What the host said when asked for the key: bytes, a null answer (nullopt), or a failure.
struct KeyAnswer {
    std::optional<QByteArray> bytes;
    std::exception_ptr error;
};
// Asks the host for the key and calls done once, on the main thread.
using KeyLoader = std::function<void(std::function<void(KeyAnswer)> done)>;

// Seals and opens local files with the 32-byte local configuration key (AES-256-GCM).
// Sealed form: "KOLVEN-CONFIG", version byte 1, 12-byte nonce, ciphertext, 16-byte tag; the
// 14 header bytes are the associated data. Data without the magic is plain and opens as is.
// The key is asked of the host once, kept in memory only, and shared by all callers; cipher
// work runs on background workers. Main thread only, except cachedKey() and the static helpers.
class LocalConfigEncryption final {
public:
    static constexpr int kMagicLength = 13;
    static constexpr int kHeaderLength = 14;
    static constexpr int kNonceLength = 12;
    static constexpr int kTagLength = 16;
    static constexpr int kOverhead = kHeaderLength + kNonceLength + kTagLength;
    static constexpr int kKeyLength = 32;
    static constexpr char kVersion = 1;

    explicit LocalConfigEncryption(KeyLoader loader);
    ~LocalConfigEncryption();
    LocalConfigEncryption(const LocalConfigEncryption&) = delete;
    LocalConfigEncryption& operator=(const LocalConfigEncryption&) = delete;

    // The process-wide instance, asking the host over "com.zuvazaze.marvok/config-key".
    [[nodiscard]] static LocalConfigEncryption& instance();
    // The loader that invokes "getOrCreate" on the host's configuration-key channel.
    [[nodiscard]] static KeyLoader channelKeyLoader();

    [[nodiscard]] QCoro::Task<QByteArray> key();
    // The key when one has been obtained; never asks the host. Any thread.
    [[nodiscard]] std::optional<QByteArray> cachedKey() const;
    // Replaces the cached key (empty clears it, so the next use asks the host again).
    void setCachedKey(const QByteArray& key32);

    [[nodiscard]] static bool isEncrypted(const QByteArray& bytes);
    [[nodiscard]] static constexpr int overhead() { return kOverhead; }

    [[nodiscard]] QCoro::Task<QByteArray> seal(QByteArray plain);
    [[nodiscard]] QCoro::Task<QByteArray> open(QByteArray bytes);
    [[nodiscard]] static QCoro::Task<bool> hasEncryptedFile(QString path);
    [[nodiscard]] QCoro::Task<void> writeYaml(QString path, QString text);
    [[nodiscard]] QCoro::Task<void> migratePlaintext(QString path, QByteArray bytes);

    // The cipher steps themselves, synchronous and pure, for workers and short values.
    [[nodiscard]] static QByteArray sealWithKey(const QByteArray& plain, const QByteArray& key);
    [[nodiscard]] static QByteArray openWithKey(const QByteArray& sealed, const QByteArray& key);

private:
    struct KeyRequest;
    struct KeyWait;
    void startRequest(const std::shared_ptr<KeyRequest>& request);
    void handBackAfter(const runtime::ScopeRef& scope);

    KeyLoader m_loader;
    mutable QMutex m_keyMutex;
    std::optional<QByteArray> m_key;
    std::shared_ptr<KeyRequest> m_request;
    // A while after the last cipher work the crypto library's pages go back (restarted by each).
    runtime::Timer m_handBack;
    runtime::LifetimeScope m_scope; // last: it goes first
};

// The process-wide instance under the name the rest of the system uses.
[[nodiscard]] inline LocalConfigEncryption& localConfigEncryption()
{
    return LocalConfigEncryption::instance();
}

} // namespace kolven::secure
