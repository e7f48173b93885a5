#pragma once

#include "platform/runtime/error.h"

#include "platform/velkar/rope.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kolven::velkar {

enum class EditorOpenErrorKind { notFound, notUtf8, unreadable };

// Why no rope was made from a file or bytes.
struct EditorOpenError {
    EditorOpenErrorKind kind = EditorOpenErrorKind::unreadable;
    QString message;
    bool operator==(const EditorOpenError&) const = default;
};

// Thrown by the operations that make a rope from outside input.
class EditorOpenFailure final : public runtime::Error {
public:
    explicit EditorOpenFailure(EditorOpenError error)
        : runtime::Error(QStringLiteral("editor_open"), error.message), m_error(std::move(error)) { }
    [[nodiscard]] const EditorOpenError& error() const { return m_error; }

private:
    EditorOpenError m_error;
};

// Handle of one editor document's text. Offsets count code points, "\n" is the line break;
// text made from bytes or a file has each "\r\n" turned into "\n", as the editor does before
// create. Calls on one handle are serialised; a handle is released by dispose() or when the
// last reference goes. Any thread; the editor calls from the UI thread.
class RopeBridge final {
public:
    static std::shared_ptr<RopeBridge> create(const QString& text);
    static QCoro::Task<std::shared_ptr<RopeBridge>> fromUtf8(QByteArray bytes);
    static QCoro::Task<std::shared_ptr<RopeBridge>> openFile(QString path);
    // Builds a rope from UTF-8 bytes on the calling thread; throws EditorOpenFailure.
    static std::shared_ptr<RopeBridge> fromUtf8Now(std::string_view bytes);

    explicit RopeBridge(Rope rope);

    [[nodiscard]] std::uint64_t lenChars() const;
    [[nodiscard]] std::uint64_t lenLines() const;
    [[nodiscard]] std::uint64_t charToLine(std::uint64_t offset) const;
    [[nodiscard]] std::uint64_t lineToChar(std::uint64_t line) const;
    [[nodiscard]] QString line(std::uint64_t line) const;
    [[nodiscard]] QString slice(std::uint64_t start, std::uint64_t end) const;
    [[nodiscard]] QStringList cachedLinesRange(std::uint64_t startLine, std::uint64_t endLine) const;
    [[nodiscard]] QString getText() const;
    [[nodiscard]] bool sameText(const RopeBridge& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                                const QString& spliceText) const;
    [[nodiscard]] std::shared_ptr<RopeBridge> snapshot() const;

    void insert(std::uint64_t offset, const QString& text);
    void remove(std::uint64_t start, std::uint64_t end);

    QCoro::Task<QByteArray> utf8Bytes() const;

    // A copy of the text sharing its structure, for whole-document work off the lock.
    [[nodiscard]] Rope read() const;

    void dispose();
    [[nodiscard]] bool isDisposed() const;

private:
    const Rope& live() const; // caller holds m_mutex

    mutable std::mutex m_mutex;
    std::optional<Rope> m_rope;
};

// A rope under construction from UTF-8 chunks pushed in order; finish() decodes the whole,
// so a character cut between two chunks decodes as one. Used once.
class RopeUpload final {
public:
    static std::shared_ptr<RopeUpload> create(std::uint64_t expectedBytes);

    QCoro::Task<void> push(QByteArray bytes);
    QCoro::Task<std::shared_ptr<RopeBridge>> finish();

    void dispose();

private:
    std::mutex m_mutex;
    std::string m_bytes;
    bool m_finished = false;
};

} // namespace kolven::velkar
