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

QString DocumentLines::at(std::int64_t index) const
{
    if (index < 0 || index >= m_length)
        throw EditorRangeError(QStringLiteral("index"), index, 0, m_length - 1);
    const std::int64_t chunk = index / kChunk;
    auto it = m_chunks->loaded.find(chunk);
    if (it == m_chunks->loaded.end()) {
        const std::int64_t start = chunk * kChunk;
        it = m_chunks->loaded.emplace(chunk, m_fetch(start, std::min(start + kChunk, m_length))).first;
    }
    return it->second.value(static_cast<qsizetype>(index % kChunk));
}

} // namespace kolven::edrovin
