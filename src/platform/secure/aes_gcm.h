#pragma once

#include "platform/runtime/error.h"

#include <QByteArray>

#include <stdexcept>

namespace kolven::secure {

// The authentication tag does not match: the data, its header, nonce or tag was changed,
// or a different key was used.
class AuthenticationError : public runtime::Error {
public:
    AuthenticationError() : runtime::Error(QStringLiteral("authentication"), QStringLiteral("Sealed data failed authentication")) { }
};

// AES-256-GCM with a 96-bit nonce and a 128-bit tag. Pure and thread-safe.
namespace aes_gcm {

constexpr int kKeyLength = 32;
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;

struct Sealed {
    QByteArray ciphertext;
    QByteArray tag;
};

// Throws std::invalid_argument for a key or nonce of the wrong length. Both throw
// CryptoLibraryError when the crypto library cannot be used.
[[nodiscard]] Sealed encrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& aad, const QByteArray& plain);
// Throws AuthenticationError when the tag does not verify.
[[nodiscard]] QByteArray decrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& aad,
    const QByteArray& ciphertext, const QByteArray& tag);

} // namespace aes_gcm

// n bytes from the operating system's cryptographically secure source.
[[nodiscard]] QByteArray secureRandomBytes(int n);

} // namespace kolven::secure
