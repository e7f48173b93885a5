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
#include <vector>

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

struct NativeFoldRange {
    std::int32_t startLine = 0;
    std::int32_t endLine = 0; // inclusive
    bool operator==(const NativeFoldRange&) const = default;
};

struct GuideBlock {
    std::int32_t startLine = 0;
    std::int32_t endLine = 0; // exclusive
    std::int32_t indentLevel = 0;
    std::int32_t leadingColumns = 0;
    bool operator==(const GuideBlock&) const = default;
};

// Handle of one editor document's text. Offsets count code points, "\n" is the line break;
// text made from bytes or a file has each "\r\n" turned into "\n", as the editor does before
// create. A handle is released by dispose() or when the last reference goes. The library's
// handles are RopeBridgeImpl; tests put counting or holding ones in their place.
class RopeBridge {
public:
    static std::shared_ptr<RopeBridge> create(const QString& text);
    static QCoro::Task<std::shared_ptr<RopeBridge>> fromUtf8(QByteArray bytes);
    static QCoro::Task<std::shared_ptr<RopeBridge>> openFile(QString path);
    // Builds a rope from UTF-8 bytes on the calling thread; throws EditorOpenFailure.
    static std::shared_ptr<RopeBridge> fromUtf8Now(std::string_view bytes);

    virtual ~RopeBridge() = default;

    [[nodiscard]] virtual std::uint64_t lenChars() const = 0;
    [[nodiscard]] virtual std::uint64_t lenLines() const = 0;
    [[nodiscard]] virtual std::uint64_t charToLine(std::uint64_t offset) const = 0;
    [[nodiscard]] virtual std::uint64_t lineToChar(std::uint64_t line) const = 0;
    [[nodiscard]] virtual QString line(std::uint64_t line) const = 0;
    [[nodiscard]] virtual QString slice(std::uint64_t start, std::uint64_t end) const = 0;
    [[nodiscard]] virtual QStringList cachedLinesRange(std::uint64_t startLine, std::uint64_t endLine) const = 0;
    [[nodiscard]] virtual QString getText() const = 0;
    [[nodiscard]] virtual bool sameText(const RopeBridge& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                                        const QString& spliceText) const = 0;
    [[nodiscard]] virtual std::shared_ptr<RopeBridge> snapshot() const = 0;

    virtual void insert(std::uint64_t offset, const QString& text) = 0;
    virtual void remove(std::uint64_t start, std::uint64_t end) = 0;

    virtual QCoro::Task<QByteArray> utf8Bytes() const = 0;

    // The editor helpers over the whole text (editor_helpers.h), computed off the UI thread
    // where they are tasks.
    virtual QCoro::Task<QStringList> wordsExtract() const;
    virtual QCoro::Task<std::vector<NativeFoldRange>> foldsComputeAll(int tabSize) const;
    [[nodiscard]] virtual std::optional<std::uint64_t> findMatchingBracket(std::uint64_t offset) const;
    [[nodiscard]] virtual std::vector<GuideBlock> guidesComputeViewport(std::uint64_t firstLine, std::uint64_t lastLine,
                                                                        int tabSize) const;

    // A copy of the text sharing its structure, for whole-document work off the lock.
    [[nodiscard]] virtual Rope read() const = 0;

    virtual void dispose() = 0;
    [[nodiscard]] virtual bool isDisposed() const = 0;
};

// The library's rope handle. Calls on one handle are serialised. Any thread; the editor calls
// from the UI thread.
class RopeBridgeImpl final : public RopeBridge {
public:
    explicit RopeBridgeImpl(Rope rope);

    [[nodiscard]] std::uint64_t lenChars() const override;
    [[nodiscard]] std::uint64_t lenLines() const override;
    [[nodiscard]] std::uint64_t charToLine(std::uint64_t offset) const override;
    [[nodiscard]] std::uint64_t lineToChar(std::uint64_t line) const override;
    [[nodiscard]] QString line(std::uint64_t line) const override;
    [[nodiscard]] QString slice(std::uint64_t start, std::uint64_t end) const override;
    [[nodiscard]] QStringList cachedLinesRange(std::uint64_t startLine, std::uint64_t endLine) const override;
    [[nodiscard]] QString getText() const override;
    [[nodiscard]] bool sameText(const RopeBridge& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                                const QString& spliceText) const override;
    [[nodiscard]] std::shared_ptr<RopeBridge> snapshot() const override;

    void insert(std::uint64_t offset, const QString& text) override;
    void remove(std::uint64_t start, std::uint64_t end) override;

    QCoro::Task<QByteArray> utf8Bytes() const override;

    [[nodiscard]] Rope read() const override;

    void dispose() override;
    [[nodiscard]] bool isDisposed() const override;

private:
    const Rope& live() const; // caller holds m_mutex

    mutable std::mutex m_mutex;
    std::optional<Rope> m_rope;
};

// A rope under construction from UTF-8 chunks pushed in order; finish() decodes the whole,
// so a character cut between two chunks decodes as one. Used once; released by its caller
// after finish and after a failure. The library's uploads are RopeUploadImpl.
class RopeUpload {
public:
    static std::shared_ptr<RopeUpload> create(std::uint64_t expectedBytes);

    virtual ~RopeUpload() = default;
    virtual QCoro::Task<void> push(QByteArray bytes) = 0;
    virtual QCoro::Task<std::shared_ptr<RopeBridge>> finish() = 0;
    virtual void dispose() = 0;
};

class RopeUploadImpl final : public RopeUpload {
public:
    explicit RopeUploadImpl(std::uint64_t expectedBytes);

    QCoro::Task<void> push(QByteArray bytes) override;
    QCoro::Task<std::shared_ptr<RopeBridge>> finish() override;
    void dispose() override;

private:
    std::mutex m_mutex;
    std::string m_bytes;
    bool m_finished = false;
};

} // namespace kolven::velkar
