#pragma once

#include "edrovin/rope_natives.h"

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

// One native rope owned by its holder, with its length and line count cached. The caches are
// cleared by insert and remove, the only operations that change a rope. Released by dispose or
// by destruction; snapshot makes an independent rope the caller owns. UI thread only.
class Rope final {
public:
    // Chunk size of a UTF-8 import; larger inputs go through the chunked upload.
    static constexpr qsizetype kUploadChunk = 262144;

    explicit Rope(std::shared_ptr<velkar::RopeBridge> handle);
    ~Rope();
    Rope(const Rope&) = delete;
    Rope& operator=(const Rope&) = delete;
    Rope(Rope&&) noexcept = default;
    Rope& operator=(Rope&&) noexcept;

    static Rope fromText(const QString& text);
    static QCoro::Task<Rope> fromUtf8(QByteArray bytes);
    static QCoro::Task<Rope> openFile(QString path);

    [[nodiscard]] std::int64_t length() const;
    [[nodiscard]] std::int64_t lineCount() const;
    [[nodiscard]] std::int64_t getLineAtOffset(std::int64_t offset) const;
    [[nodiscard]] std::int64_t getLineStartOffset(std::int64_t line) const;
    [[nodiscard]] QString getLineText(std::int64_t line) const;
    [[nodiscard]] QString substring(std::int64_t start, std::optional<std::int64_t> end = std::nullopt) const;
    [[nodiscard]] QString getText() const;
    [[nodiscard]] QStringList cachedLinesRange(std::int64_t start, std::int64_t end) const;
    void insert(std::int64_t offset, const QString& text);
    void remove(std::int64_t start, std::int64_t end);
    [[nodiscard]] Rope snapshot() const;
    [[nodiscard]] bool sameText(const Rope& other, std::int64_t spliceStart = 0, std::int64_t spliceLength = 0,
                                const QString& spliceText = {}) const;
    QCoro::Task<QByteArray> utf8Bytes() const;
    QCoro::Task<QStringList> wordsExtract() const;
    // Fold ranges (start line, inclusive end line) of the whole text, computed off the UI thread.
    QCoro::Task<std::vector<std::pair<std::int32_t, std::int32_t>>> foldsComputeAll(int tabSize) const;
    // The offset of the bracket matching the one at offset, or none.
    [[nodiscard]] std::optional<std::int64_t> findMatchingBracket(std::int64_t offset) const;
    // Indentation blocks crossing lines first..last (both inclusive): start line, end line
    // (exclusive), indent level and leading columns.
    [[nodiscard]] std::vector<std::array<std::int32_t, 4>> guidesComputeViewport(std::int64_t first, std::int64_t last,
                                                                               int tabSize) const;
    void dispose();

    [[nodiscard]] bool isDisposed() const { return m_handle == nullptr; }
    [[nodiscard]] const std::shared_ptr<velkar::RopeBridge>& handle() const { return m_handle; }

private:
    static std::uint64_t u(std::int64_t v) { return v < 0 ? 0 : static_cast<std::uint64_t>(v); }

    std::shared_ptr<velkar::RopeBridge> m_handle;
    mutable std::optional<std::int64_t> m_length;
    mutable std::optional<std::int64_t> m_lineCount;
};

} // namespace kolven::edrovin
