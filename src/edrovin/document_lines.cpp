/*
 * Serves lines by index through a chunk cache: at() checks the index and keeps a pointer to the
 * current chunk, and chunkOf() fetches a chunk only if no copy has read it yet. A list made from a
 * controller captures it by reference, so the controller must outlive every read that may fetch.
 */
#include "edrovin/document_lines.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/editor_errors.h"

namespace kolven::edrovin {

DocumentLines::DocumentLines(std::int64_t length, Fetch fetch)
    : m_length(length), m_fetch(std::move(fetch)), m_chunks(std::make_shared<Chunks>())
{
}

DocumentLines::DocumentLines(const EdrovinController& controller)
    : DocumentLines(controller.lineCount(),
                    [&controller](std::int64_t start, std::int64_t end) { return controller.getLinesRange(start, end); })
{
}

const QStringList& DocumentLines::chunkOf(std::int64_t chunk) const
{
    auto& loaded = m_chunks->loaded;
    // Rounded up: 600 lines make 3 chunks, and the last fetch covers 512 to 600.
    if (loaded.empty())
        loaded.resize(static_cast<std::size_t>((m_length + kChunk - 1) / kChunk));
    auto& entry = loaded[static_cast<std::size_t>(chunk)];
    if (!entry) {
        const std::int64_t start = chunk * kChunk;
        entry = m_fetch(start, std::min(start + kChunk, m_length));
    }
    return *entry;
}

QString DocumentLines::at(std::int64_t index) const
{
    if (index < 0 || index >= m_length)
        throw EditorRangeError(QStringLiteral("index"), index, 0, m_length - 1);
    const std::int64_t chunk = index / kChunk;
    if (chunk != m_cursorChunk) {
        m_cursor = &chunkOf(chunk);
        m_cursorChunk = chunk;
    }
    return m_cursor->value(static_cast<qsizetype>(index % kChunk));
}

} // namespace kolven::edrovin
