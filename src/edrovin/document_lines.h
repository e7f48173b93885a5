#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::edrovin {

class EdrovinController;

// A read-only list of a document's lines for one completion request, fetched 256 lines at a
// time and only for the chunks that are read; its length is fixed when it is made. Copies
// share the fetched chunks.
class DocumentLines final {
public:
    static constexpr std::int64_t kChunk = 256;
    using Fetch = std::function<QStringList(std::int64_t start, std::int64_t end)>;

    DocumentLines(std::int64_t length, Fetch fetch);
    explicit DocumentLines(const EdrovinController& controller);

    [[nodiscard]] std::int64_t length() const { return m_length; }
    // Throws EditorRangeError outside [0, length).
    [[nodiscard]] QString at(std::int64_t index) const;
    [[nodiscard]] QString operator[](std::int64_t index) const { return at(index); }

private:
    // One entry per chunk, made on the first read and never resized, so an entry stays put
    // while any copy lives.
    struct Chunks {
        std::vector<std::optional<QStringList>> loaded;
    };
    const QStringList& chunkOf(std::int64_t chunk) const;

    std::int64_t m_length;
    Fetch m_fetch;
    std::shared_ptr<Chunks> m_chunks;
    // Scans walk line by line, so the chunk read last is usually the next one read.
    mutable std::int64_t m_cursorChunk = -1;
    mutable const QStringList* m_cursor = nullptr;
};

} // namespace kolven::edrovin
