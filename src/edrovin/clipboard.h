#pragma once

#include "platform/runtime/error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace kolven::edrovin {

// The system clipboard as the editor reaches it: the toolkit's plain-text service for short
// texts, and one binary message channel carrying JSON method calls ("Clipboard.setData" with
// {"text": ...}, "Clipboard.getData" with "text/plain") for texts of any size. Tests install a
// fake. UI thread only.
class ClipboardPort {
public:
    virtual ~ClipboardPort() = default;
    virtual QCoro::Task<void> setPlainText(QString text) = 0;
    // Sends one encoded method call; the encoded result envelope, or none when nobody answers.
    virtual QCoro::Task<std::optional<QByteArray>> send(QByteArray message) = 0;

    [[nodiscard]] static ClipboardPort& instance();
    // Installs p (nullptr restores the system clipboard); returns the previous one.
    static ClipboardPort* setInstance(ClipboardPort* p);

    static constexpr const char* kChannel = "kolven/platform";
};

// The platform answered a clipboard call with an error envelope.
class ClipboardPlatformError final : public runtime::Error {
public:
    ClipboardPlatformError(const QString& code, const QString& message)
        : runtime::Error(code, code + QStringLiteral(": ") + message) { }
};

// Nobody answered on the clipboard's channel.
class ClipboardMissingImplementation final : public runtime::Error {
public:
    explicit ClipboardMissingImplementation(const QString& method)
        : runtime::Error(QStringLiteral("clipboard_missing_implementation"), QStringLiteral("No implementation found for method %1 on channel %2")
                                 .arg(method, QLatin1String(ClipboardPort::kChannel))) { }
};

// Texts of this many UTF-16 units or more (and replies of this many bytes) are coded off the
// UI thread and sent over the message channel.
inline constexpr qsizetype kLargeClipboardText = 65536;

// True when the text reached the clipboard, false when the write failed; programming errors
// (std::logic_error, the editor's state and range errors) propagate. Large writes are
// serialised, and a read waits for the write in progress, so a paste right after a cut sees
// the cut text.
QCoro::Task<bool> setClipboardText(QString text);
// The clipboard's plain text or none; failures propagate.
QCoro::Task<std::optional<QString>> getClipboardText();
// Whether an error out of the clipboard is the clipboard failing, which callers absorb, rather
// than a programming error (std::logic_error, the editor's state and range errors), which they
// pass on. Errors of no standard type are not clipboard failures.
[[nodiscard]] bool isClipboardFailure(const std::exception_ptr& error);

// The JSON method codec of the channel.
[[nodiscard]] QByteArray encodeClipboardCall(const QString& method, const QJsonValue& arguments);
[[nodiscard]] QByteArray encodeClipboardSuccess(const QJsonValue& result);
[[nodiscard]] QByteArray encodeClipboardError(const QString& code, const QString& message);

} // namespace kolven::edrovin
