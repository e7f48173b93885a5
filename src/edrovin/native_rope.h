#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::edrovin {

// One native rope handle as the editor sees it. Positions and counts are characters
// (Unicode scalar values) and cross as unsigned 64-bit integers. The support library's rope is
// the real one; tests put a counting or failing one in its place. UI thread only.
class NativeRope {
public:
    virtual ~NativeRope() = default;

    [[nodiscard]] virtual std::uint64_t lenChars() const = 0;
    [[nodiscard]] virtual std::uint64_t lenLines() const = 0;
    [[nodiscard]] virtual std::uint64_t charToLine(std::uint64_t offset) const = 0;
    [[nodiscard]] virtual std::uint64_t lineToChar(std::uint64_t line) const = 0;
    [[nodiscard]] virtual QString line(std::uint64_t line) const = 0;
    [[nodiscard]] virtual QString slice(std::uint64_t start, std::uint64_t end) const = 0;
    [[nodiscard]] virtual QString getText() const = 0;
    [[nodiscard]] virtual QStringList cachedLinesRange(std::uint64_t start, std::uint64_t end) const = 0;
    virtual void insert(std::uint64_t offset, const QString& text) = 0;
    virtual void remove(std::uint64_t start, std::uint64_t end) = 0;
    [[nodiscard]] virtual std::shared_ptr<NativeRope> snapshot() const = 0;
    [[nodiscard]] virtual bool sameText(const NativeRope& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                                        const QString& spliceText) const = 0;
    virtual QCoro::Task<QByteArray> utf8Bytes() const = 0;
    // Words found in the whole text; the native side decides what a word is.
    virtual QCoro::Task<QStringList> wordsExtract() const = 0;
    // Fold ranges (start line, inclusive end line) of the whole text, computed off the UI thread.
    virtual QCoro::Task<std::vector<std::pair<std::int32_t, std::int32_t>>> foldsComputeAll(int tabSize) const = 0;
    // The offset of the bracket matching the one at offset, or none.
    [[nodiscard]] virtual std::optional<std::uint64_t> findMatchingBracket(std::uint64_t offset) const = 0;
    // Indentation blocks crossing lines first..last (both inclusive): start line, end line
    // (exclusive), indent level and leading columns. None where the native side has no guides.
    [[nodiscard]] virtual std::vector<std::array<std::int32_t, 4>> guidesComputeViewport(std::uint64_t first, std::uint64_t last,
                                                                                       int tabSize) const
    {
        (void)first, (void)last, (void)tabSize;
        return {};
    }
    virtual void release() = 0;
};

// A chunked import of UTF-8 bytes; released by its caller after finish and after a failure.
class NativeUpload {
public:
    virtual ~NativeUpload() = default;
    virtual QCoro::Task<void> push(QByteArray bytes) = 0;
    virtual QCoro::Task<std::shared_ptr<NativeRope>> finish() = 0;
    virtual void release() = 0;
};

// Where new native ropes come from. create and newUpload are synchronous; the rest answer
// later. Failures of fromUtf8, openFile and finish are velkar::EditorOpenFailure.
class RopeNatives {
public:
    virtual ~RopeNatives() = default;
    virtual std::shared_ptr<NativeRope> create(const QString& text) = 0;
    virtual QCoro::Task<std::shared_ptr<NativeRope>> fromUtf8(QByteArray bytes) = 0;
    virtual QCoro::Task<std::shared_ptr<NativeRope>> openFile(QString path) = 0;
    virtual std::shared_ptr<NativeUpload> newUpload(std::uint64_t totalBytes) = 0;

    // The process's natives: the support library unless a test installed others.
    [[nodiscard]] static RopeNatives& instance();
    // Installs n (nullptr restores the support library's); returns the previous one.
    static RopeNatives* setInstance(RopeNatives* n);
};

} // namespace kolven::edrovin
