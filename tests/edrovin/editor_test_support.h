/*
 * Runs editor tests on real ropes while recording and steering what reaches them. CountingNatives
 * installs itself as the rope factory; the ropes and uploads it hands out count each operation and
 * forward it to the real ones. FakeClipboard takes the clipboard port's place and keeps its text
 * in memory. EditorFixture owns both fakes, a fake clock, an undo history and a controller, which
 * it creates in SetUp once the fakes are in place. pumpUntil() and start() let a test watch work
 * that finishes later. Both fakes put the previous instance back on destruction, so nested ones
 * must end in reverse order.
 */
#pragma once

#include "edrovin/clipboard.h"
#include "edrovin/edrovin_controller.h"
#include "edrovin/edrovin_document.h"
#include "edrovin/latch.h"
#include "edrovin/rope_natives.h"
#include "edrovin/undo_redo_controller.h"
#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"
#include "platform/velkar/editor_helpers.h"
#include "platform/velkar/rope_bridge.h"
#include "platform/velkar/velkar_lib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <memory>

namespace kolven::edrovin::test {

// Blocks until the library is ready on the first call; later calls return at once, so each test's
// SetUp can call it.
inline void ensureVelkarInit()
{
    if (!velkar::VelkarLib::isInitialized())
        runtime::blockOn(velkar::VelkarLib::init());
}

// Counts what reaches the native ropes it hands out (and their snapshots).
struct RopeCalls {
    // While set and not completed, exports and fold computations wait for it.
    std::shared_ptr<Latch> hold;
    int reads = 0;
    int writes = 0;
    // Counts dispose() calls and stays out of total(), so releasing a rope does not look like a
    // read or a write.
    int released = 0;
    [[nodiscard]] int total() const { return reads + writes; }
};

// Forwards to an inner rope and counts in a RopeCalls it shares with its snapshots. The shared
// pointer keeps the counters alive for ropes that outlive the CountingNatives that made them.
class CountingRope final : public velkar::RopeBridge {
public:
    CountingRope(std::shared_ptr<velkar::RopeBridge> inner, std::shared_ptr<RopeCalls> calls)
        : m_inner(std::move(inner)), m_calls(std::move(calls)) { }

    // The comma runs counted() first and then yields the inner result, which keeps each forwarding
    // method to one expression.
    std::uint64_t lenChars() const override { return counted(), m_inner->lenChars(); }
    std::uint64_t lenLines() const override { return counted(), m_inner->lenLines(); }
    std::uint64_t charToLine(std::uint64_t o) const override { return counted(), m_inner->charToLine(o); }
    std::uint64_t lineToChar(std::uint64_t l) const override { return counted(), m_inner->lineToChar(l); }
    QString line(std::uint64_t l) const override { return counted(), m_inner->line(l); }
    QString slice(std::uint64_t s, std::uint64_t e) const override { return counted(), m_inner->slice(s, e); }
    QString getText() const override { return counted(), m_inner->getText(); }
    QStringList cachedLinesRange(std::uint64_t s, std::uint64_t e) const override
    {
        return counted(), m_inner->cachedLinesRange(s, e);
    }
    void insert(std::uint64_t o, const QString& t) override { ++m_calls->writes, m_inner->insert(o, t); }
    void remove(std::uint64_t s, std::uint64_t e) override { ++m_calls->writes, m_inner->remove(s, e); }
    std::shared_ptr<velkar::RopeBridge> snapshot() const override
    {
        counted();
        // The snapshot is wrapped with the same counters, so reading it adds to the same totals as
        // reading the rope. Returning the bare inner snapshot would hide those reads.
        return std::make_shared<CountingRope>(m_inner->snapshot(), m_calls);
    }
    bool sameText(const velkar::RopeBridge& other, std::uint64_t s, std::uint64_t l, const QString& t) const override
    {
        counted();
        // Unwraps the other side when it is a counting rope too, so the inner rope compares itself
        // with an inner rope and not with a wrapper. Any other bridge is passed on as it is.
        const auto* counting = dynamic_cast<const CountingRope*>(&other);
        return m_inner->sameText(counting ? *counting->m_inner : other, s, l, t);
    }
    QCoro::Task<QByteArray> utf8Bytes() const override
    {
        counted();
        // The local copy lives in the coroutine frame. This wrapper may be gone by the time the
        // latch opens, so nothing after the wait touches a member.
        auto inner = m_inner;
        co_await LatchAwaiter{m_calls->hold};
        co_return co_await inner->utf8Bytes();
    }
    // Synchronous, so a completion pause finishes on the fake clock alone.
    QCoro::Task<QStringList> wordsExtract() const override
    {
        counted();
        // Reads the text from the inner rope directly, so one extraction counts as one read and
        // not two.
        QStringList words = velkar::extractWords(velkar::Rope(m_inner->getText().toStdString()));
        co_return words;
    }
    QCoro::Task<std::vector<velkar::NativeFoldRange>> foldsComputeAll(int tabSize) const override
    {
        counted();
        // Same as in utf8Bytes(): the copy keeps the inner rope alive across the wait.
        auto inner = m_inner;
        co_await LatchAwaiter{m_calls->hold};
        co_return co_await inner->foldsComputeAll(tabSize);
    }
    std::vector<velkar::GuideBlock> guidesComputeViewport(std::uint64_t first, std::uint64_t last, int tabSize) const override
    {
        counted();
        return m_inner->guidesComputeViewport(first, last, tabSize);
    }
    std::optional<std::uint64_t> findMatchingBracket(std::uint64_t offset) const override
    {
        counted();
        return m_inner->findMatchingBracket(offset);
    }
    velkar::Rope read() const override { return counted(), m_inner->read(); }
    void dispose() override
    {
        // Counts calls, not ropes: disposing the same rope twice adds two.
        ++m_calls->released;
        m_inner->dispose();
    }
    // Left uncounted, so a check of the state does not disturb the totals.
    bool isDisposed() const override { return m_inner->isDisposed(); }

private:
    void counted() const { ++m_calls->reads; }
    std::shared_ptr<velkar::RopeBridge> m_inner;
    std::shared_ptr<RopeCalls> m_calls;
};

// The support library's natives behind counting ropes; installed while alive.
class CountingNatives final : public RopeNatives {
public:
    // m_real is bound before setInstance() swaps this object in. Looked up afterwards, it would
    // refer to this object and create() would call itself without end.
    CountingNatives() : m_real(RopeNatives::instance()) { m_previous = RopeNatives::setInstance(this); }
    ~CountingNatives() override { RopeNatives::setInstance(m_previous); }

    std::shared_ptr<RopeCalls> calls = std::make_shared<RopeCalls>();

    std::shared_ptr<velkar::RopeBridge> create(const QString& text) override
    {
        return std::make_shared<CountingRope>(m_real.create(text), calls);
    }
    QCoro::Task<std::shared_ptr<velkar::RopeBridge>> fromUtf8(QByteArray bytes) override
    {
        // Counted before the wait, so a call that then fails is included.
        ++fromUtf8Calls;
        auto inner = co_await m_real.fromUtf8(std::move(bytes));
        co_return std::make_shared<CountingRope>(std::move(inner), calls);
    }
    QCoro::Task<std::shared_ptr<velkar::RopeBridge>> openFile(QString path) override
    {
        auto inner = co_await m_real.openFile(std::move(path));
        co_return std::make_shared<CountingRope>(std::move(inner), calls);
    }
    // Defined after CountingUpload, because it needs that class to be complete.
    std::shared_ptr<velkar::RopeUpload> newUpload(std::uint64_t totalBytes) override;

    int fromUtf8Calls = 0;
    // Chunk sizes in the order they were pushed, across the uploads of this object. A push made to
    // fail is listed too.
    std::vector<qsizetype> pushes;
    int finishes = 0;
    int uploadsReleased = 0;
    // Push number (1-based) that fails, 0 for none.
    int failPush = 0;

private:
    RopeNatives& m_real;
    RopeNatives* m_previous = nullptr;
};

// Forwards an upload and records it in its owner. It holds a plain reference, so the
// CountingNatives must outlive its uploads, unlike the ropes, which share their counters.
class CountingUpload final : public velkar::RopeUpload {
public:
    CountingUpload(std::shared_ptr<velkar::RopeUpload> inner, CountingNatives& owner) : m_inner(std::move(inner)), m_owner(owner) { }
    QCoro::Task<void> push(QByteArray bytes) override
    {
        // The size is taken before the bytes are moved away. The list's new length is the push
        // number: with failPush = 2 the second push is recorded and then throws, and the inner
        // upload does not get that chunk.
        m_owner.pushes.push_back(bytes.size());
        if (m_owner.failPush == static_cast<int>(m_owner.pushes.size()))
            throw velkar::EditorOpenFailure({velkar::EditorOpenErrorKind::notUtf8, QStringLiteral("bad chunk")});
        co_await m_inner->push(std::move(bytes));
    }
    QCoro::Task<std::shared_ptr<velkar::RopeBridge>> finish() override
    {
        ++m_owner.finishes;
        auto inner = co_await m_inner->finish();
        // The finished rope joins the owner's counters, so it is counted like one from create().
        co_return std::make_shared<CountingRope>(std::move(inner), m_owner.calls);
    }
    void dispose() override
    {
        ++m_owner.uploadsReleased;
        m_inner->dispose();
    }

private:
    std::shared_ptr<velkar::RopeUpload> m_inner;
    CountingNatives& m_owner;
};

inline std::shared_ptr<velkar::RopeUpload> CountingNatives::newUpload(std::uint64_t totalBytes)
{
    return std::make_shared<CountingUpload>(m_real.newUpload(totalBytes), *this);
}

// A clipboard in memory. Writes can be made to fail, and large (channel) writes can be held
// until release() so that a read can be issued while one runs.
class FakeClipboard final : public ClipboardPort {
public:
    FakeClipboard() { m_previous = ClipboardPort::setInstance(this); }
    ~FakeClipboard() override { ClipboardPort::setInstance(m_previous); }

    QString text;
    bool failWrites = false;
    bool holdChannelWrites = false;
    int serviceWrites = 0;
    int channelWrites = 0;

    QCoro::Task<void> setPlainText(QString t) override
    {
        // Counts attempts: a failing write adds one and leaves text as it was.
        ++serviceWrites;
        if (failWrites)
            throw ClipboardPlatformError(QStringLiteral("clipboard"), QStringLiteral("unavailable"));
        text = std::move(t);
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> send(QByteArray message) override
    {
        // A message that is not a JSON object gives an empty method name and so takes the write
        // path below.
        const QJsonObject call = QJsonDocument::fromJson(message).object();
        // Reads are answered before the gate, so one issued during a held write returns at once
        // with the old text.
        if (call.value(QStringLiteral("method")).toString() == QLatin1String("Clipboard.getData"))
            co_return encodeClipboardSuccess(QJsonObject{{QStringLiteral("text"), text}});
        ++channelWrites;
        if (holdChannelWrites)
            co_await Gate{this};
        // Checked after the gate, so a test can still decide the outcome while the write is held.
        if (failWrites)
            co_return encodeClipboardError(QStringLiteral("clipboard"), QStringLiteral("unavailable"));
        text = call.value(QStringLiteral("args")).toObject().value(QStringLiteral("text")).toString();
        co_return encodeClipboardSuccess(QJsonValue::Null);
    }

    [[nodiscard]] bool isHolding() const { return static_cast<bool>(m_held); }
    void release()
    {
        // Cleared before resuming, so a write started by the resumed code is not held in turn.
        holdChannelWrites = false;
        // The handle is taken out before it is resumed: isHolding() is already false for the code
        // that runs next, and a second release() does nothing.
        if (auto h = std::exchange(m_held, {}))
            h.resume();
    }

private:
    struct Gate {
        FakeClipboard* owner;
        bool await_ready() const noexcept { return false; }
        // There is one slot, so hold one write at a time and release it before starting the next.
        void await_suspend(std::coroutine_handle<> h) const { owner->m_held = h; }
        void await_resume() const noexcept { }
    };
    std::coroutine_handle<> m_held;
    ClipboardPort* m_previous = nullptr;
};

// Pumps the event loop (background workers answer through it) until done() or 10 s pass.
inline bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before pumping, so work that is already done returns without
    // handling events. Each pass handles events for at most about 10 ms.
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Starts a task now and keeps its outcome for the test.
template<typename T>
struct Started {
    // Set on success and left empty when the task throws; error is then set instead.
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
std::shared_ptr<Started<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Started<T>>();
    // The task and the result are parameters, not captures: parameters move into the coroutine
    // frame, while captures would die with the temporary lambda at the end of this statement.
    [](QCoro::Task<T> t, std::shared_ptr<Started<T>> o) -> QCoro::Task<void> {
        try {
            o->value.emplace(co_await std::move(t));
        } catch (...) {
            o->error = std::current_exception();
        }
        // Set last and on both paths, so a test that sees done can read value or error.
        o->done = true;
    }(std::move(task), out);
    return out;
}

inline std::shared_ptr<Started<int>> start(QCoro::Task<void> task)
{
    // An optional cannot hold void, so the task is wrapped into one that yields 0. Exceptions pass
    // through to the error field as usual.
    return start([](QCoro::Task<void> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    }(std::move(task)));
}

// A controller on counting ropes with an undo history, on the fake clock.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureVelkarInit();
        controller = std::make_unique<EdrovinController>();
        // The controller keeps a pointer to undo, a fixture member that outlives it because
        // TearDown resets the controller first.
        controller->setUndoController(&undo);
    }
    void TearDown() override
    {
        controller.reset();
    }

    void load(const QString& text)
    {
        EdrovinDocument doc = runtime::blockOn(EdrovinDocument::fromText(text));
        // What takeChange() holds after the load is taken and dropped below, so a test's first
        // takeChange() starts from its own edits.
        controller->load(doc);
        (void)controller->takeChange();
    }
    void caret(std::int64_t offset) { controller->setSelection(TextSelection::collapsed(offset)); }
    void select(std::int64_t base, std::int64_t extent) { controller->setSelection({base, extent}); }
    void type(const QString& text) { controller->handleTypedText(text); }
    [[nodiscard]] QString text() const { return controller->text(); }

    // Members are built in this order before SetUp runs, so the ropes of the controller created
    // there already come from natives.
    runtime::FakeScheduler clock;
    CountingNatives natives;
    FakeClipboard clipboard;
    UndoRedoController undo;
    std::unique_ptr<EdrovinController> controller;
};

} // namespace kolven::edrovin::test
