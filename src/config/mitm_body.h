#pragma once

#include "platform/runtime/error.h"

#include "models/mitm_exchange.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kolven::config {

enum class MitmBodyKind { text, image, binary };
enum class MitmBodyFormat { plain, protobuf };
// The code editor's highlighting languages that a body can take.
enum class MitmBodyLanguage { json, javaScript, xml, text };

struct MitmBodyContent {
    MitmBodyKind kind = MitmBodyKind::binary;
    QByteArray bytes;
    QString text;
    QString preview;
    MitmBodyLanguage language = MitmBodyLanguage::text;
    bool truncated = false;
    QString encoding;
    MitmBodyFormat format = MitmBodyFormat::plain;
    QString charset;

    friend bool operator==(const MitmBodyContent&, const MitmBodyContent&) = default;
};

// Captured bodies never inflate past this, so a small compressed frame cannot grow without bound.
inline constexpr qsizetype kMitmInflateBudget = 8 * 1024 * 1024;

// Raised by mitmInflate for a stream that inflates past its budget.
class MitmInflateTooLarge final : public runtime::Error {
public:
    MitmInflateTooLarge();
};

[[nodiscard]] MitmBodyContent readMitmBody(const models::MitmBody& body, const QString& contentType);
[[nodiscard]] MitmBodyContent readMitmCharsetText(const MitmBodyContent& content, const QByteArray& utf8,
                                                  const QString& contentType);
[[nodiscard]] std::optional<QString> mitmBodyText(const QByteArray& bytes, bool truncated);
[[nodiscard]] QString mitmBodyCopyText(const models::MitmBody& body);
[[nodiscard]] QString mitmHeaderValue(const models::MitmHeaders& headers, const QString& name);
[[nodiscard]] std::optional<QString> mitmProtobufText(const QByteArray& bytes, bool cut, bool guessed);
[[nodiscard]] std::optional<QString> mitmGrpcText(const QByteArray& bytes, bool truncated);

// A gzip or zlib stream inflated within `budget` bytes; nothing for a damaged stream. Throws
// MitmInflateTooLarge when the output would pass the budget.
[[nodiscard]] std::optional<QByteArray> mitmInflate(const QByteArray& bytes, qsizetype budget = kMitmInflateBudget);

} // namespace kolven::config
