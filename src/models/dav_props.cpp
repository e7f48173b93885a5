/*
 * Reads and writes the WebDAV backup settings and handles the older scrambled password form.
 * Reading a record passes the stored password through openDavPassword, which sends sealed text to
 * openCredential and the rest to decodeDavPassword; writing seals it. Encoding and decoding share
 * scramble, since XOR with the same nonce and mask undoes itself.
 */
#include "models/dav_props.h"

#include "models/credentials.h"
#include "models/record_fields.h"
#include "util/utf8_text.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace kolven::models {

namespace {

// The mask older versions scrambled with; kept only to read what they stored.
constexpr std::array<unsigned char, 16> kDavMask {0x5a, 0x1f, 0xc3, 0x77, 0x09, 0xe4, 0x62, 0xb8, 0x3d, 0x91, 0x4e,
    0xaf, 0x26, 0xd0, 0x8b, 0x15};

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding;

QByteArray scramble(const QByteArray& bytes, const QByteArray& nonce)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ static_cast<unsigned char>(nonce[i % 16])
            ^ kDavMask[static_cast<std::size_t>(i % 16)]);
    return out;
}

std::optional<QByteArray> fromBase64Url(const QString& part)
{
    // Without the abort flag Qt skips invalid characters and would return bytes for a damaged
    // part.
    auto result = QByteArray::fromBase64Encoding(part.toLatin1(), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace

QString encodeDavPassword(const QString& plain)
{
    if (plain.isEmpty())
        return {};
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
    const QByteArray scrambled = scramble(plain.toUtf8(), nonce);
    // Base64url has no dot, so the form splits into exactly three parts. A password of 3 bytes
    // gives 32 characters: 3 for "v1.", 24 for the nonce, a dot and 4 for the bytes.
    return QStringLiteral("v1.") + QString::fromLatin1(nonce.toBase64(kBase64Url)) + QLatin1Char('.')
        + QString::fromLatin1(scrambled.toBase64(kBase64Url));
}

QString decodeDavPassword(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return {};
    const QStringList parts = stored->split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[0] != QLatin1String("v1"))
        return *stored;
    // toLatin1 cannot hold characters beyond Latin-1, so text outside ASCII ends here, before the
    // conversion.
    for (const QString& p : {parts[1], parts[2]})
        for (QChar c : p)
            if (c.unicode() > 0x7f)
                return {};
    const auto nonce = fromBase64Url(parts[1]);
    const auto scrambled = fromBase64Url(parts[2]);
    // scramble indexes the nonce modulo 16, so a shorter one would be read past its end.
    if (!nonce || !scrambled || nonce->size() != 16)
        return {};
    return util::strictUtf8(scramble(*scrambled, *nonce)).value_or(QString());
}

namespace {

// A password of older versions may be stored scrambled or plain.
QString openDavPassword(const QString& stored)
{
    // Sealed text does not start with "v1.", so without the prefix test decodeDavPassword would
    // return it unopened as the password.
    return stored.startsWith(QLatin1String("kolven-sealed:")) ? openCredential(stored) : decodeDavPassword(stored);
}

const fieldtable::LazyRecordFields<DAVProps> kDavPropsFields {[] {
    return fieldtable::RecordFields<DAVProps> {"DAVProps", "davProps", {
        {"uri", &DAVProps::uri, fieldtable::Need::required},
        {"user", &DAVProps::user, fieldtable::Need::required},
        fieldtable::sealedCredential("password", &DAVProps::password, &fieldtable::hiddenSecret, &openDavPassword),
        {"fileName", &DAVProps::fileName},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(DAVProps, kDavPropsFields)

} // namespace kolven::models
