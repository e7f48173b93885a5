#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <optional>

namespace kolven::util {

// The bytes read as UTF-8; nothing when they hold a malformed sequence, so a caller can refuse
// the input instead of showing replacement characters.
[[nodiscard]] inline std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace kolven::util
