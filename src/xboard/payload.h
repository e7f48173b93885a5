#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace kolven::xboard {

// Opens a payload of the form "plain", "aes-gcm" (Base64 of nonce, ciphertext and tag under a
// Base64 32-byte key) or "orange-xor" (Base64 of XOR-scrambled Base64 text). Throws FormatError
// for a malformed payload or key, secure::AuthenticationError when the tag does not verify.
[[nodiscard]] QString openXBoardPayload(const QString& payload, const QString& form, const QString& key);
// The same on a background worker.
[[nodiscard]] QCoro::Task<QString> decryptXBoardPayload(QString payload, QString form, QString key);

} // namespace kolven::xboard
