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

} // namespace kolven::models
