/*
 * Adapts the support library's rope bridge and chunked upload to the editor's rope interfaces, and
 * decides which factory hands out new ropes. A caller asks the current factory for a rope or an
 * upload; the default factory wraps each bridge it gets in an adapter, which forwards calls and
 * repacks library structs into plain pairs and arrays. The asynchronous routes await the library
 * first and wrap the finished bridge afterwards. One process-wide pointer selects the factory, and
 * while it is null the built-in one answers.
 */
#include "edrovin/native_rope.h"

#include "platform/velkar/editor_helpers.h"
#include "platform/velkar/rope_bridge.h"

namespace kolven::edrovin {

namespace {

// Shares ownership of its bridge, so destroying the adapter drops one reference, whereas release
// disposes the bridge itself for every holder of it.
class VelkarRope final : public NativeRope {
public:
    explicit VelkarRope(std::shared_ptr<velkar::RopeBridge> bridge) : m_bridge(std::move(bridge)) { }

    std::uint64_t lenChars() const override { return m_bridge->lenChars(); }
    std::uint64_t lenLines() const override { return m_bridge->lenLines(); }
    std::uint64_t charToLine(std::uint64_t offset) const override { return m_bridge->charToLine(offset); }
    std::uint64_t lineToChar(std::uint64_t line) const override { return m_bridge->lineToChar(line); }
    QString line(std::uint64_t line) const override { return m_bridge->line(line); }
    QString slice(std::uint64_t start, std::uint64_t end) const override { return m_bridge->slice(start, end); }
    QString getText() const override { return m_bridge->getText(); }
    QStringList cachedLinesRange(std::uint64_t start, std::uint64_t end) const override
    {
        return m_bridge->cachedLinesRange(start, end);
    }
    void insert(std::uint64_t offset, const QString& text) override { m_bridge->insert(offset, text); }
    void remove(std::uint64_t start, std::uint64_t end) override { m_bridge->remove(start, end); }
    // The new adapter wraps the bridge's own snapshot rather than sharing m_bridge, so each of the
    // two has a separate bridge to release.
    std::shared_ptr<NativeRope> snapshot() const override { return std::make_shared<VelkarRope>(m_bridge->snapshot()); }
    bool sameText(const NativeRope& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                  const QString& spliceText) const override
    {
        // The pointer form of dynamic_cast gives null for another implementation, such as a test's
        // rope, instead of throwing; only two bridges can be compared natively.
        if (const auto* mine = dynamic_cast<const VelkarRope*>(&other))
            return m_bridge->sameText(*mine->m_bridge, spliceStart, spliceLength, spliceText);
        // A rope of another kind is compared by its text.
        const std::uint64_t len = lenChars();
        // Builds this text with the splice applied and compares it with the whole of the other.
        // With "abcd", start 1, length 2 and splice text "X", it joins "a", "X" and "d" and so
        // matches "aXd". This copies both texts in full, unlike the bridge route.
        return slice(0, spliceStart) + spliceText + slice(spliceStart + spliceLength, len) == other.getText();
    }
    QCoro::Task<QByteArray> utf8Bytes() const override { return m_bridge->utf8Bytes(); }
    QCoro::Task<QStringList> wordsExtract() const override { return velkar::wordsExtract(m_bridge); }
    QCoro::Task<std::vector<std::pair<std::int32_t, std::int32_t>>> foldsComputeAll(int tabSize) const override
    {
        // The coroutine's own reference keeps the bridge object alive while suspended, even if
        // this adapter is destroyed meanwhile; nothing after the await touches a member.
        auto bridge = m_bridge;
        const std::vector<velkar::NativeFoldRange> folds = co_await velkar::foldsComputeAll(bridge, tabSize);
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        out.reserve(folds.size());
        for (const velkar::NativeFoldRange& f : folds)
            out.emplace_back(f.startLine, f.endLine);
        co_return out;
    }
    std::optional<std::uint64_t> findMatchingBracket(std::uint64_t offset) const override
    {
        return velkar::foldsFindMatchingBracket(*m_bridge, offset);
    }
    std::vector<std::array<std::int32_t, 4>> guidesComputeViewport(std::uint64_t first, std::uint64_t last,
                                                                   int tabSize) const override
    {
        std::vector<std::array<std::int32_t, 4>> out;
        // The array order is the interface's contract: start line, end line, indent level, leading
        // columns.
        for (const velkar::GuideBlock& g : velkar::guidesComputeViewport(*m_bridge, first, last, tabSize))
            out.push_back({g.startLine, g.endLine, g.indentLevel, g.leadingColumns});
        return out;
    }
    void release() override { m_bridge->dispose(); }

    [[nodiscard]] const std::shared_ptr<velkar::RopeBridge>& bridge() const { return m_bridge; }

private:
    std::shared_ptr<velkar::RopeBridge> m_bridge;
};

class VelkarUpload final : public NativeUpload {
public:
    explicit VelkarUpload(std::shared_ptr<velkar::RopeUpload> upload) : m_upload(std::move(upload)) { }
    QCoro::Task<void> push(QByteArray bytes) override { return m_upload->push(std::move(bytes)); }
    QCoro::Task<std::shared_ptr<NativeRope>> finish() override
    {
        // Held locally for the same reason as in foldsComputeAll: the adapter may go away before
        // the library answers.
        auto upload = m_upload;
        auto bridge = co_await upload->finish();
        co_return std::make_shared<VelkarRope>(std::move(bridge));
    }
    void release() override { m_upload->dispose(); }

private:
    std::shared_ptr<velkar::RopeUpload> m_upload;
};

class VelkarNatives final : public RopeNatives {
public:
    std::shared_ptr<NativeRope> create(const QString& text) override
    {
        return std::make_shared<VelkarRope>(velkar::RopeBridge::create(text));
    }
    QCoro::Task<std::shared_ptr<NativeRope>> fromUtf8(QByteArray bytes) override
    {
        auto bridge = co_await velkar::RopeBridge::fromUtf8(std::move(bytes));
        co_return std::make_shared<VelkarRope>(std::move(bridge));
    }
    QCoro::Task<std::shared_ptr<NativeRope>> openFile(QString path) override
    {
        auto bridge = co_await velkar::RopeBridge::openFile(std::move(path));
        co_return std::make_shared<VelkarRope>(std::move(bridge));
    }
    std::shared_ptr<NativeUpload> newUpload(std::uint64_t totalBytes) override
    {
        return std::make_shared<VelkarUpload>(velkar::RopeUpload::create(totalBytes));
    }
};

VelkarNatives& velkarNatives()
{
    // Built on first use and kept for the process's life, so the reference handed out stays valid.
    static VelkarNatives natives;
    return natives;
}

// Not owned: whoever installs a factory must keep it alive until another one, or null, replaces
// it.
RopeNatives* g_natives = nullptr;

} // namespace

RopeNatives& RopeNatives::instance()
{
    return g_natives != nullptr ? *g_natives : velkarNatives();
}

RopeNatives* RopeNatives::setInstance(RopeNatives* n)
{
    // Handing back the old pointer lets a caller put it back later, so nested replacements unwind
    // in order. Null means the built-in factory was in use.
    RopeNatives* previous = g_natives;
    g_natives = n;
    return previous;
}

} // namespace kolven::edrovin
