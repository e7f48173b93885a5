/*
 * Opens a payload by its named form: plain text comes back unchanged, while the two other forms
 * need a key and begin with strict Base64 decoding. Their result must be valid UTF-8, or a
 * FormatError is thrown. The worker variant runs the same function on its own copies of the three
 * strings.
 */
#include "xboard/payload.h"

#include "xboard/xboard_errors.h"

#include "platform/runtime/task.h"
#include "platform/secure/aes_gcm.h"
#include "util/utf8_text.h"


namespace kolven::xboard {

namespace {

QByteArray base64(const QByteArray& text, const char* message)
{
    // Without the abort option Qt skips characters outside the alphabet and would decode a damaged
    // payload to wrong bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError(QString::fromLatin1(message));
    return decoded.decoded;
}

QString utf8(const QByteArray& bytes)
{
    if (auto out = util::strictUtf8(bytes))
        return *std::move(out);
    throw FormatError(QStringLiteral("Invalid UTF-8 payload"));
}

} // namespace

QString openXBoardPayload(const QString& payload, const QString& form, const QString& key)
{
    if (form == QLatin1String("plain"))
        return payload;
    if (key.isEmpty())
        throw FormatError(QStringLiteral("Missing decryption key"));
    const QByteArray envelope = base64(payload.trimmed().toLatin1(), "Invalid Base64 payload");
    if (form == QLatin1String("aes-gcm")) {
        const auto keyBytes = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!keyBytes || keyBytes.decoded.size() != 32 || envelope.size() < 28)
            throw FormatError(QStringLiteral("Invalid AES-GCM envelope"));
        // The 28 bytes of overhead are 12 of nonce in front and 16 of tag at the end. An envelope
        // of 60 bytes leaves 32 of ciphertext; one of exactly 28 holds an empty text.
        const QByteArray nonce = envelope.left(12);
        const QByteArray tag = envelope.right(16);
        const QByteArray ciphertext = envelope.mid(12, envelope.size() - 28);
        return utf8(secure::aes_gcm::decrypt(keyBytes.decoded, nonce, QByteArray(), ciphertext, tag));
    }
    if (form == QLatin1String("orange-xor")) {
        const QByteArray mask = key.toUtf8();
        QByteArray bytes = envelope;
        // The key repeats along the data: with three key bytes, the fourth data byte meets the
        // first key byte again. The empty key was refused above, so the modulus is not zero.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(bytes[i] ^ mask[i % mask.size()]);
        const QString inner = utf8(bytes).trimmed();
        return utf8(base64(inner.toLatin1(), "Invalid Base64 payload"));
    }
    throw FormatError(QStringLiteral("Unknown encryption mode"));
}

QCoro::Task<QString> decryptXBoardPayload(QString payload, QString form, QString key)
{
    return runtime::runInWorker([payload = std::move(payload), form = std::move(form), key = std::move(key)] {
        return openXBoardPayload(payload, form, key);
    });
}

} // namespace kolven::xboard
