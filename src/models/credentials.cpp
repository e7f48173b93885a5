#include "models/credentials.h"

#if __has_include("platform/secure/secret_box.h")
#include "platform/secure/secret_box.h"
#define KOLVEN_HAS_SECRET_BOX 1
#endif

#include <stdexcept>

namespace kolven::models {

QString sealCredential(const QString& plain)
{
    if (plain.isEmpty())
        return plain;
#ifdef KOLVEN_HAS_SECRET_BOX
    return secure::sealSecret(plain);
#else
    throw std::runtime_error("The local configuration key is not available");
#endif
}

QString openCredential(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
#ifdef KOLVEN_HAS_SECRET_BOX
    return secure::openSecret(stored);
#else
    if (stored.startsWith(QLatin1String("kolven-sealed:")))
        throw std::runtime_error("The local configuration key is not available");
    return stored;
#endif
}

QString maskedCredential(const QString& value)
{
    return value.isEmpty() ? QString() : QStringLiteral("********");
}

} // namespace kolven::models
