/*
 * Turns short texts into prefixed Base64 of a sealed blob and back, using the key cached by the
 * shared LocalConfigEncryption. It never asks the host, so a key must have been obtained
 * beforehand.
 */
#include "platform/secure/secret_box.h"

#include "platform/secure/local_config_encryption.h"

namespace kolven::secure {

namespace {

const QString kPrefix = QStringLiteral("kolven-sealed:");

QByteArray loadedKey()
{
    std::optional<QByteArray> key = LocalConfigEncryption::instance().cachedKey();
    if (!key)
        throw SecretUnavailable();
    return *key;
}

} // namespace

QString sealSecret(const QString& plain)
{
    QByteArray sealed = LocalConfigEncryption::sealWithKey(plain.toUtf8(), loadedKey());
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

QString openSecret(const QString& stored)
{
    if (!isSealedSecret(stored))
        return stored;
    // Fetched before decoding: without a key, even malformed Base64 reports SecretUnavailable.
    QByteArray key = loadedKey();
    // Strict decoding, as lenient decoding would skip invalid characters and pass on altered
    // bytes.
    auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QStringLiteral("Invalid encrypted local configuration"));
    return QString::fromUtf8(LocalConfigEncryption::openWithKey(*decoded, key));
}

bool isSealedSecret(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

void setKeyForTesting(QByteArray key32)
{
    LocalConfigEncryption::instance().setCachedKey(key32);
}

} // namespace kolven::secure
