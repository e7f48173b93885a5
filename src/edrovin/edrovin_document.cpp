/*
 * Builds an EdrovinDocument from a file, a string or UTF-8 bytes, each by way of a coroutine that
 * ends with a rope. A string below kLargeText keeps its normalized text beside the rope; a longer
 * one is encoded on a worker and continues through fromUtf8, so its document carries no text. Open
 * failures reported by the rope become a FileSystemException or an EditorFormatError.
 */
#include "edrovin/edrovin_document.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/editor_errors.h"
#include "platform/runtime/task.h"
#include "platform/velkar/rope_bridge.h"
#include "platform/runtime/atomic_file.h"

#include <cerrno>

namespace kolven::edrovin {

EdrovinDocument::EdrovinDocument(Rope rope, std::optional<QString> text) : m_rope(std::move(rope)), m_text(std::move(text)) { }

QCoro::Task<EdrovinDocument> EdrovinDocument::openFile(QString path)
{
    std::optional<velkar::EditorOpenError> failure;
    try {
        Rope rope = co_await Rope::openFile(path);
        co_return EdrovinDocument(std::move(rope), std::nullopt);
    } catch (const velkar::EditorOpenFailure& e) {
        // Copied out so the switch can translate the error after the handler has ended; ENOENT
        // then marks the missing file apart from other failures.
        failure = e.error();
    }
    switch (failure->kind) {
    case velkar::EditorOpenErrorKind::notFound:
        throw runtime::FileSystemException(failure->message, path, ENOENT);
    case velkar::EditorOpenErrorKind::notUtf8:
        throw EditorFormatError(failure->message);
    default:
        throw runtime::FileSystemException(failure->message, path);
    }
}

QCoro::Task<EdrovinDocument> EdrovinDocument::fromText(QString text)
{
    if (text.size() >= kLargeText) {
        QByteArray bytes = co_await runtime::runInWorker([text = std::move(text)] { return text.toUtf8(); });
        co_return co_await fromUtf8(std::move(bytes));
    }
    QString normalized = EdrovinController::normalizeLineBreaks(text);
    // The rope is built before normalized is moved away, and both hold the same line breaks.
    Rope rope = Rope::fromText(normalized);
    co_return EdrovinDocument(std::move(rope), std::move(normalized));
}

QCoro::Task<EdrovinDocument> EdrovinDocument::fromUtf8(QByteArray bytes)
{
    std::optional<QString> message;
    try {
        Rope rope = co_await Rope::fromUtf8(std::move(bytes));
        co_return EdrovinDocument(std::move(rope), std::nullopt);
    } catch (const velkar::EditorOpenFailure& e) {
        message = e.error().message;
    }
    throw EditorFormatError(*message);
}

} // namespace kolven::edrovin
