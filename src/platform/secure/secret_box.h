#pragma once

#include "platform/runtime/error.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kolven::secure {

// No local configuration key has been loaded yet, so a secret cannot be sealed or opened.
class SecretUnavailable : public runtime::Error {
public:
    SecretUnavailable() : runtime::Error(QStringLiteral("secret_unavailable"), QStringLiteral("Local configuration key unavailable")) { }
};

// Short credentials kept in records (controller secret, proxy password, age secret key, WebDAV
// password) sealed at rest: "kolven-sealed:" followed by the Base64 of a sealed blob of the
// UTF-8 text. Synchronous, on the key LocalConfigEncryption already holds in memory; any thread.

// Throws SecretUnavailable when no key is loaded.
[[nodiscard]] QString sealSecret(const QString& plain);
// Text without the prefix is returned as it is (values stored before sealing existed). Sealed
// text throws SecretUnavailable without a key, AuthenticationError when changed or sealed under
// another key, FormatError when it is not a sealed blob at all.
[[nodiscard]] QString openSecret(const QString& stored);
[[nodiscard]] bool isSealedSecret(const QString& stored);
// Puts key32 in the shared key cache (empty clears it).
void setKeyForTesting(QByteArray key32);

} // namespace kolven::secure
