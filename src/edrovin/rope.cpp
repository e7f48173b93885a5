/*
 * Owns one native rope handle and offers it to the editor with signed offsets. Arguments pass
 * through u, which turns negative values into 0, and results are cast back to signed. Length and
 * line count are fetched on first request and kept until an edit, a dispose or a move assignment
 * clears them. Text queries and edits need a live handle, so none may be called once the rope is
 * disposed or moved from.
 */
#include "edrovin/rope.h"

namespace kolven::edrovin {

Rope::Rope(std::shared_ptr<velkar::RopeBridge> handle) : m_handle(std::move(handle)) { }

Rope::~Rope()
{
    dispose();
}

Rope& Rope::operator=(Rope&& o) noexcept
{
    // Without this check, self-assignment would dispose the very handle it is about to take over.
    if (this != &o) {
        dispose();
        m_handle = std::move(o.m_handle);
        m_length = o.m_length;
        m_lineCount = o.m_lineCount;
        // The moved handle leaves the source null; clearing its counts too keeps it from reporting
        // the size of a rope it no longer holds.
        o.m_length.reset();
        o.m_lineCount.reset();
    }
    return *this;
}

Rope Rope::fromText(const QString& text)
{
    return Rope(RopeNatives::instance().create(text));
}

QCoro::Task<Rope> Rope::fromUtf8(QByteArray bytes)
{
    RopeNatives& natives = RopeNatives::instance();
    const qsizetype n = bytes.size();
    // Read before bytes is moved away. Empty input and input of exactly 262144 bytes both take
    // this single call, so the loop below runs at least twice.
    if (n <= kUploadChunk)
        co_return Rope(co_await natives.fromUtf8(std::move(bytes)));
    std::shared_ptr<velkar::RopeUpload> upload = natives.newUpload(static_cast<std::uint64_t>(n));
    std::shared_ptr<velkar::RopeBridge> handle;
    try {
        // Each push is awaited before the next, keeping the bytes in order. For 600000 bytes the
        // offsets are 0, 262144 and 524288, and the last chunk holds the remaining 75712. A chunk
        // may end inside a multi-byte character.
        for (qsizetype offset = 0; offset < n; offset += kUploadChunk)
            co_await upload->push(bytes.mid(offset, std::min(kUploadChunk, n - offset)));
        handle = co_await upload->finish();
    } catch (...) {
        // The upload is released on failure as well as after success, and the original exception
        // still reaches the awaiting caller.
        upload->dispose();
        throw;
    }
    upload->dispose();
    co_return Rope(std::move(handle));
}

QCoro::Task<Rope> Rope::openFile(QString path)
{
    co_return Rope(co_await RopeNatives::instance().openFile(std::move(path)));
}

std::int64_t Rope::length() const
{
    if (!m_length)
        m_length = static_cast<std::int64_t>(m_handle->lenChars());
    return *m_length;
}

std::int64_t Rope::lineCount() const
{
    if (!m_lineCount)
        m_lineCount = static_cast<std::int64_t>(m_handle->lenLines());
    return *m_lineCount;
}

std::int64_t Rope::getLineAtOffset(std::int64_t offset) const
{
    return static_cast<std::int64_t>(m_handle->charToLine(u(offset)));
}

std::int64_t Rope::getLineStartOffset(std::int64_t line) const
{
    return static_cast<std::int64_t>(m_handle->lineToChar(u(line)));
}

QString Rope::getLineText(std::int64_t line) const
{
    return m_handle->line(u(line));
}

QString Rope::substring(std::int64_t start, std::optional<std::int64_t> end) const
{
    // An omitted end means the end of the text, taken from the cached length. substring(-3, 5)
    // asks for slice(0, 5).
    return m_handle->slice(u(start), u(end ? *end : length()));
}

QString Rope::getText() const
{
    return m_handle->getText();
}

QStringList Rope::cachedLinesRange(std::int64_t start, std::int64_t end) const
{
    return m_handle->cachedLinesRange(u(start), u(end));
}

void Rope::insert(std::int64_t offset, const QString& text)
{
    m_handle->insert(u(offset), text);
    // Both counts go, since inserted text may contain line breaks; the next length or lineCount
    // asks the handle again.
    m_length.reset();
    m_lineCount.reset();
}

void Rope::remove(std::int64_t start, std::int64_t end)
{
    m_handle->remove(u(start), u(end));
    m_length.reset();
    m_lineCount.reset();
}

Rope Rope::snapshot() const
{
    return Rope(m_handle->snapshot());
}

bool Rope::sameText(const Rope& other, std::int64_t spliceStart, std::int64_t spliceLength, const QString& spliceText) const
{
    return m_handle->sameText(*other.m_handle, u(spliceStart), u(spliceLength), spliceText);
}

QCoro::Task<QByteArray> Rope::utf8Bytes() const
{
    return m_handle->utf8Bytes();
}

QCoro::Task<QStringList> Rope::wordsExtract() const
{
    return m_handle->wordsExtract();
}

QCoro::Task<std::vector<std::pair<std::int32_t, std::int32_t>>> Rope::foldsComputeAll(int tabSize) const
{
    // If dispose clears m_handle during the await, this copy still keeps the handle object alive.
    auto handle = m_handle;
    const std::vector<velkar::NativeFoldRange> folds = co_await handle->foldsComputeAll(tabSize);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    out.reserve(folds.size());
    for (const velkar::NativeFoldRange& f : folds)
        out.emplace_back(f.startLine, f.endLine);
    co_return out;
}

std::optional<std::int64_t> Rope::findMatchingBracket(std::int64_t offset) const
{
    const auto found = m_handle->findMatchingBracket(u(offset));
    // No match stays empty rather than becoming 0, which is a valid offset.
    return found ? std::optional<std::int64_t>(static_cast<std::int64_t>(*found)) : std::nullopt;
}

std::vector<std::array<std::int32_t, 4>> Rope::guidesComputeViewport(std::int64_t first, std::int64_t last, int tabSize) const
{
    std::vector<std::array<std::int32_t, 4>> out;
    for (const velkar::GuideBlock& g : m_handle->guidesComputeViewport(u(first), u(last), tabSize))
        out.push_back({g.startLine, g.endLine, g.indentLevel, g.leadingColumns});
    return out;
}

void Rope::dispose()
{
    // Dropping the handle makes a second call harmless, so the destructor can follow an explicit
    // dispose.
    if (m_handle) {
        m_handle->dispose();
        m_handle.reset();
    }
    m_length.reset();
    m_lineCount.reset();
}

} // namespace kolven::edrovin
