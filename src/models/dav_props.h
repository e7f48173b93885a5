#pragma once

#include "models/json_fields.h"

#include <QString>

#include <optional>

namespace kolven::models {

// The WebDAV backup target. The password is plain in memory, sealed in the stored form and
// hidden in the text form.
struct DAVProps {
    QString uri;
    QString user;
    QString password;
    QString fileName = QStringLiteral("backup.zip");

    // "uri" and "user" are required; "password" may be sealed, scrambled ("v1.") or plain.
    [[nodiscard]] static DAVProps fromJson(const json::Json& o);
    // Writes a sealed password (throws without the local configuration key).
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const DAVProps&, const DAVProps&) = default;
};

// The scrambled "v1.<nonce>.<bytes>" form of older versions; still read, no longer written.
[[nodiscard]] QString encodeDavPassword(const QString& plain);
// Never fails: a plain older password passes through, a damaged "v1." form gives "".
[[nodiscard]] QString decodeDavPassword(const std::optional<QString>& stored);

} // namespace kolven::models
