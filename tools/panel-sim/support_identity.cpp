/*
 * Issues and checks short-lived HS256 tokens under one shared key. sign joins the encoded header
 * and claims with a dot and appends their HMAC; verify recomputes that HMAC over the received text
 * and parses the JSON only once it matches. Both lower the inbox id, so its case does not matter,
 * and both take the time from the caller. keyFromFile supplies the key bytes, creating them when
 * the file does not exist.
 */
#include "support_identity.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>

#include <stdexcept>

namespace kolven::panelsim {

namespace {

using Json = nlohmann::ordered_json;

// JWT parts use the URL alphabet without padding. It contains no dot, so splitting a token at dots
// is unambiguous.
constexpr QByteArray::Base64Options kUrl = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray hmac(const QByteArray& key, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
              std::size_t(data.size()), out, &size))
        throw std::runtime_error("support identity: HMAC failed");
    return QByteArray(reinterpret_cast<const char*>(out), int(size));
}

std::optional<Json> decodedPart(const QByteArray& part)
{
    const auto decoded = QByteArray::fromBase64Encoding(part, kUrl | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // The false argument makes a syntax error return a discarded value instead of throwing; that
    // is not an object, so it ends as nullopt like an array or a number would.
    Json value = Json::parse(decoded.decoded.toStdString(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    return value;
}

} // namespace

QByteArray SupportIdentity::keyFromFile(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        // 32 bytes equal the SHA-256 output size. The array starts uninitialized because the loop
        // fills each byte from the system generator.
        QByteArray key(32, Qt::Uninitialized);
        for (char& c : key)
            c = char(QRandomGenerator::system()->bounded(256));
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file that commit moves into place, so a failed write
        // leaves no partial key behind. commit also reports errors from the earlier write.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error("support identity: cannot write " + path.toStdString());
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(key.toHex() + '\n');
        if (!out.commit())
            throw std::runtime_error("support identity: cannot write " + path.toStdString());
        return key;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("support identity: cannot read " + path.toStdString());
    // fromHex skips characters that are not hex digits, so the check that follows counts decoded
    // bytes: 62 digits give 31 bytes and are refused. Longer keys pass.
    const QByteArray key = QByteArray::fromHex(file.readAll().trimmed());
    if (key.size() < 32)
        throw std::runtime_error("support identity: " + path.toStdString() + " holds no key of 32 bytes or more");
    return key;
}

QString SupportIdentity::sign(const QString& email, const QString& inboxId, std::int64_t nowSeconds) const
{
    const Json header{{"alg", "HS256"}, {"typ", "JWT"}};
    // sub is the lowered form, so spellings of an email differing in case share one subject, while
    // email keeps its case. With nowSeconds 1000, exp is 1300.
    const Json claims{{"sub", email.trimmed().toLower().toStdString()}, {"email", email.trimmed().toStdString()},
        {"inbox_id", inboxId.toLower().toStdString()}, {"iat", nowSeconds}, {"exp", nowSeconds + kLifetimeSeconds}};
    // The HMAC covers this encoded text, not the JSON, so verify never has to reproduce the same
    // serialization.
    const QByteArray body = QByteArray::fromStdString(header.dump()).toBase64(kUrl) + '.'
        + QByteArray::fromStdString(claims.dump()).toBase64(kUrl);
    return QString::fromLatin1(body + '.' + hmac(m_key, body).toBase64(kUrl));
}

std::optional<Json> SupportIdentity::verify(const QByteArray& token, const QString& inboxId, std::int64_t nowSeconds) const
{
    const QList<QByteArray> parts = token.split('.');
    // Oversized tokens are refused before any hashing or decoding.
    if (parts.size() != 3 || token.size() > 4096)
        return std::nullopt;
    const QByteArray expected = hmac(m_key, parts[0] + '.' + parts[1]);
    const auto given = QByteArray::fromBase64Encoding(parts[2], kUrl | QByteArray::AbortOnBase64DecodingErrors);
    // Sizes are compared first because CRYPTO_memcmp reads the full length from both buffers. Its
    // running time does not depend on where the bytes differ, so timing gives no hint of a partial
    // match.
    if (!given || given.decoded.size() != expected.size()
        || CRYPTO_memcmp(given.decoded.constData(), expected.constData(), std::size_t(expected.size())) != 0)
        return std::nullopt;
    const auto header = decodedPart(parts[0]);
    const auto claims = decodedPart(parts[1]);
    // Only the one algorithm: a token that names another (or "none") is refused before its claims count.
    if (!header || header->value("alg", Json()) != Json("HS256") || !claims)
        return std::nullopt;
    // A missing claim comes back as null, which fails the integer test, so a token without an
    // expiry is refused.
    const Json exp = claims->value("exp", Json());
    // The expiry second itself is already too late: exp 1300 passes at 1299 and fails at 1300.
    if (!exp.is_number_integer() || exp.get<std::int64_t>() <= nowSeconds)
        return std::nullopt;
    // Ties the token to one inbox: a valid signature made for another inbox is still refused.
    if (claims->value("inbox_id", Json()) != Json(inboxId.toLower().toStdString()) || !claims->value("sub", Json()).is_string())
        return std::nullopt;
    return claims;
}

} // namespace kolven::panelsim
