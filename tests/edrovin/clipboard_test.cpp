/*
 * Exercises clipboard reads and writes through fake ports that count, hold back, fail or ignore
 * requests. A write picks its route by the length of the text, and requests are served in the
 * order they were started, so a read waits for an earlier write. A failing write gives false,
 * while a read with nobody on the channel throws.
 */
#include "editor_test_support.h"

#include "edrovin/editor_errors.h"

using namespace kolven::edrovin;
using namespace kolven::edrovin::test;
using kolven::runtime::blockOn;

namespace {

class ClipboardTest : public ::testing::Test {
protected:
    FakeClipboard clipboard;
};

TEST_F(ClipboardTest, ShortTextsUseTheServiceLongOnesTheChannel)
{
    const QString shortText(65535, QLatin1Char('s'));
    EXPECT_TRUE(blockOn(setClipboardText(shortText)));
    EXPECT_EQ(clipboard.serviceWrites, 1);
    EXPECT_EQ(clipboard.channelWrites, 0);

    // 65536 units is the first length that goes over the channel; serviceWrites staying at 1 shows
    // that this write did not use both routes.
    const QString longText(65536, QLatin1Char('l'));
    EXPECT_TRUE(blockOn(setClipboardText(longText)));
    EXPECT_EQ(clipboard.serviceWrites, 1);
    EXPECT_EQ(clipboard.channelWrites, 1);
    EXPECT_EQ(blockOn(getClipboardText()), longText);
}

TEST_F(ClipboardTest, ReadDuringALargeWriteSeesTheNewText)
{
    clipboard.text = QStringLiteral("old");
    clipboard.holdChannelWrites = true;
    const QString cut(70000, QLatin1Char('c'));
    auto write = start(setClipboardText(cut));
    // Without this wait the checks below could run before the large write has reached the channel,
    // and would not show that later requests queue behind a write in progress.
    ASSERT_TRUE(pumpUntil([&] { return clipboard.isHolding(); })); // encoded on a worker, now sending
    auto read = start(getClipboardText());
    // A short write queued behind the large one waits too.
    auto second = start(setClipboardText(QStringLiteral("later")));
    EXPECT_FALSE(read->done);
    EXPECT_FALSE(second->done);
    clipboard.release();
    ASSERT_TRUE(pumpUntil([&] { return write->done && read->done && second->done; }));
    EXPECT_TRUE(*write->value);
    // Getting cut, not "old" or "later", places the read after the first write and before the
    // second.
    EXPECT_EQ(*read->value, cut);
    EXPECT_TRUE(*second->value);
    EXPECT_EQ(clipboard.text, QStringLiteral("later"));
}

TEST_F(ClipboardTest, FailuresAreFalseAndDoNotBlockWhatFollows)
{
    clipboard.failWrites = true;
    EXPECT_FALSE(blockOn(setClipboardText(QStringLiteral("x"))));
    EXPECT_FALSE(blockOn(setClipboardText(QString(65536, QLatin1Char('y')))));
    clipboard.failWrites = false;
    EXPECT_TRUE(blockOn(setClipboardText(QStringLiteral("z"))));
    EXPECT_EQ(blockOn(getClipboardText()), QStringLiteral("z"));
}

TEST(ClipboardFailureTest, OnlyErrorsOfTheClipboardAreAbsorbed)
{
    struct Case {
        const char* name;
        // An exception_ptr lets one table hold unrelated types, even the int 42, which has no
        // std::exception base.
        std::exception_ptr error;
        bool failure;
    };
    const Case cases[] = {
        {"a missing channel", std::make_exception_ptr(ClipboardMissingImplementation(QStringLiteral("m"))), true},
        {"a runtime error", std::make_exception_ptr(std::runtime_error("down")), true},
        {"a programming error", std::make_exception_ptr(std::logic_error("bug")), false},
        {"the editor's state error", std::make_exception_ptr(EditorStateError(QStringLiteral("s"))), false},
        {"the editor's range error", std::make_exception_ptr(EditorRangeError(QStringLiteral("n"), 5, 0, 1)), false},
        {"no standard error", std::make_exception_ptr(42), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isClipboardFailure(c.error), c.failure) << c.name;
}

// Nobody answers on the channel.
class SilentClipboard final : public ClipboardPort {
public:
    // Remembers the port it displaces so that the destructor can put it back; nested instances
    // must therefore be destroyed in reverse order.
    SilentClipboard() { m_previous = setInstance(this); }
    ~SilentClipboard() override { setInstance(m_previous); }
    QCoro::Task<void> setPlainText(QString) override { co_return; }
    QCoro::Task<std::optional<QByteArray>> send(QByteArray) override { co_return std::nullopt; }

private:
    ClipboardPort* m_previous;
};

TEST(ClipboardSilentTest, MissingChannelFailsWritesAndReads)
{
    SilentClipboard silent;
    // The text must be long enough for the channel: setPlainText here completes without error, so
    // a short write would not meet the missing answer.
    EXPECT_FALSE(blockOn(setClipboardText(QString(65536, QLatin1Char('y')))));
    EXPECT_THROW(blockOn(getClipboardText()), ClipboardMissingImplementation);
}

} // namespace
