/*
 * Converts credentials between plain, sealed and masked text; sealing and opening hand non-empty
 * text to the secure module and return empty text untouched.
 */
#include "models/credentials.h"

#include "models/record_text.h"

#include "platform/secure/secret_box.h"

namespace kolven::models {

QString sealCredential(const QString& plain)
{
    if (plain.isEmpty())
        return plain;
    return secure::sealSecret(plain);
}

QString openCredential(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    return secure::openSecret(stored);
}

QString maskedCredential(const QString& value)
{
    return value.isEmpty() ? QString() : text::kHiddenSecret;
}

QStringList maskedAuthentication(const QStringList& entries)
{
    QStringList masked;
    masked.reserve(entries.size());
    // The user is what stands before the first colon: "ann:a:b" becomes "ann:***", and "ann"
    // without a colon also becomes "ann:***".
    for (const auto& entry : entries)
        masked << entry.section(QLatin1Char(':'), 0, 0) + QStringLiteral(":***");
    return masked;
}

} // namespace kolven::models
