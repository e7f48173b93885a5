#pragma once

#include <QString>
#include <QStringList>

namespace kolven::models {

// The stored form of a credential: sealed with the local configuration key; the empty text stays
// empty. Throws when no key is loaded, so a credential is never written in the clear.
[[nodiscard]] QString sealCredential(const QString& plain);
// The credential of a stored form: sealed text is opened, plain text (older data) passes through.
[[nodiscard]] QString openCredential(const QString& stored);

// What a text form or log line shows in place of a credential.
[[nodiscard]] QString maskedCredential(const QString& value);
// "user:password" entries with every password masked.
[[nodiscard]] QStringList maskedAuthentication(const QStringList& entries);

} // namespace kolven::models
