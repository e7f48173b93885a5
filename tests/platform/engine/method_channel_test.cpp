/*
 * Runs a MethodChannel against a FakeHost to fix the timing and the outcomes of calls and events.
 * A call goes to the host's handler, and its answer returns on a later turn: as a value or
 * exception from invokeMethod, as a MethodOutcome from call, or through a callback. Events take
 * the opposite way, from the host to the listeners of one channel. The FakeScheduler holds these
 * turns back until flush(), so the tests can look at the state before and after delivery.
 */
#include "platform/engine/fake_host.h"
#include "platform/engine/method_channel.h"
#include "platform/runtime/fake_scheduler.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace kolven::engine {
namespace {

// Where invokeInto leaves its result. It is written through a pointer after the caller has moved
// on, so it must outlive the call. While done is false the call is still waiting; once it is true,
// error tells a failure from a value.
struct Captured {
    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
};

// Channel, method and arguments are taken by value because the coroutine outlives the statement
// that starts it. A reference to the temporary channel passed in the unknown-call test would
// dangle after the suspension.
QCoro::Task<void> invokeInto(MethodChannel channel, QString method, Value args, Captured* out)
{
    try {
        out->value = co_await channel.invokeMethod(std::move(method), std::move(args));
    } catch (...) {
        // Stored so that the test can rethrow and inspect it in its own body.
        out->error = std::current_exception();
    }
    out->done = true;
}

// The asked form: whatever the host answered, never an exception.
QCoro::Task<void> callInto(MethodChannel channel, QString method, std::optional<MethodOutcome>* out)
{
    *out = co_await channel.call(std::move(method));
}

class MethodChannelTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the host and the channel go away while the scheduler
    // still exists.
    runtime::FakeScheduler scheduler;
    FakeHost host;
    MethodChannel window{QStringLiteral("window")};
};

TEST_F(MethodChannelTest, ReplyArrivesOnALaterTurnWithDecodedArguments)
{
    host.onMethod(QStringLiteral("window"), QStringLiteral("echo"), [](const Value& args) { return MethodOutcome::success(args); });
    Captured got;
    ValueMap args{{Value("width"), Value(848)}, {Value("title"), Value("KOLVEN")}};
    auto running = invokeInto(window, QStringLiteral("echo"), Value(args), &got);

    EXPECT_FALSE(got.done);
    // Starting the call has not reached the handler yet. Both the request and the reply happen
    // inside flush().
    EXPECT_EQ(host.callCount(QStringLiteral("window"), QStringLiteral("echo")), 0);
    scheduler.flush();
    ASSERT_TRUE(got.done);
    ASSERT_FALSE(got.error);
    EXPECT_EQ(*got.value, Value(args));
    EXPECT_EQ(host.calls().at(0).call.arguments.find(QStringLiteral("width"))->toInt(), 848);
}

TEST_F(MethodChannelTest, ErrorsCarryTheirCodeAndDetails)
{
    host.onMethod(QStringLiteral("window"), QStringLiteral("getBounds"),
        [](const Value&) { return MethodOutcome::failure(QStringLiteral("not_init"), QStringLiteral("no window"), Value(ValueList{Value(2)})); });
    Captured got;
    auto running = invokeInto(window, QStringLiteral("getBounds"), {}, &got);
    scheduler.flush();
    ASSERT_TRUE(got.error);
    // Rethrown by hand because EXPECT_THROW checks the type alone, and the code, message and
    // details matter here too.
    try {
        std::rethrow_exception(got.error);
    } catch (const ChannelException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("not_init"));
        EXPECT_EQ(e.message(), QStringLiteral("no window"));
        EXPECT_EQ(e.details(), Value(ValueList{Value(2)}));
    } catch (...) {
        ADD_FAILURE() << "not a ChannelException";
    }
    std::optional<MethodOutcome> asked;
    auto calling = callInto(window, QStringLiteral("getBounds"), &asked);
    scheduler.flush();
    // callInto catches nothing, so an exception would leave asked empty and fail here.
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, MethodOutcome::failure(QStringLiteral("not_init"), QStringLiteral("no window"), Value(ValueList{Value(2)})));
}

TEST_F(MethodChannelTest, ThrowingHandlerAnswersWithAnError)
{
    // The handler throws without touching its MethodResult, yet the caller gets exactly one
    // answer, with the exception text as its message.
    host.setHandler(QStringLiteral("window"), [](const MethodCall&, MethodResult) { throw std::runtime_error("boom"); });
    std::vector<MethodOutcome> outcomes;
    window.invokeMethod(QStringLiteral("show"), {}, [&](MethodOutcome o) { outcomes.push_back(o); });
    scheduler.flush();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], MethodOutcome::failure(QStringLiteral("error"), QStringLiteral("boom")));
}

struct UnknownCall {
    const char* name;
    QString channel;
    QString method;
    friend void PrintTo(const UnknownCall& c, std::ostream* os) { *os << c.name; }
};

// Adds the parameter through WithParamInterface, since TestWithParam would bring in a second Test
// base beside the fixture's.
class MethodChannelUnknown : public MethodChannelTest, public ::testing::WithParamInterface<UnknownCall> { };

TEST_P(MethodChannelUnknown, IsNotImplemented)
{
    // With show registered on window, one case misses by method name and the other by channel
    // name, although its method exists elsewhere.
    host.onMethod(QStringLiteral("window"), QStringLiteral("show"), Value());
    Captured got;
    auto running = invokeInto(MethodChannel(GetParam().channel), GetParam().method, {}, &got);
    scheduler.flush();
    ASSERT_TRUE(got.error);
    EXPECT_THROW(std::rethrow_exception(got.error), ChannelNotImplemented);
    std::optional<MethodOutcome> asked;
    auto calling = callInto(MethodChannel(GetParam().channel), GetParam().method, &asked);
    scheduler.flush();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->kind, MethodOutcome::Kind::notImplemented);
}

INSTANTIATE_TEST_SUITE_P(MethodChannelTest, MethodChannelUnknown,
                         ::testing::Values(UnknownCall{"unknown method", QStringLiteral("window"), QStringLiteral("fly")},
                                           UnknownCall{"unknown channel", QStringLiteral("no-such-channel"), QStringLiteral("show")}),
                         kolven::case_tables::CaseName());

TEST_F(MethodChannelTest, LateAnswerFromAnotherTurnIsDeliveredOnce)
{
    std::optional<MethodResult> pending;
    // Copies the result handle out, so the answer can be given after the handler has returned.
    host.setHandler(QStringLiteral("window"), [&](const MethodCall&, MethodResult result) { pending = result; });
    std::vector<MethodOutcome> outcomes;
    window.invokeMethod(QStringLiteral("close"), {}, [&](MethodOutcome o) { outcomes.push_back(o); });
    scheduler.flush();
    ASSERT_TRUE(pending);
    EXPECT_TRUE(outcomes.empty());

    pending->success(Value(true));
    // The first answer wins: this error is dropped, and the flush delivers a single outcome.
    pending->error(QStringLiteral("ignored"));
    EXPECT_TRUE(outcomes.empty()); // still not within the host's own turn
    scheduler.flush();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], MethodOutcome::success(Value(true)));
}

TEST_F(MethodChannelTest, EventsReachListenersOfTheirChannelOnly)
{
    std::vector<QString> seen;
    auto first = std::make_unique<QObject>();
    QObject others;
    window.listen(first.get(), [&](const MethodCall& e) {
        seen.push_back(QStringLiteral("1:") + e.arguments.find(QStringLiteral("name"))->toString());
        // A listener that throws must not keep the event from those registered after it.
        throw std::runtime_error("the next listener still hears it");
    });
    window.listen(&others, [&](const MethodCall& e) { seen.push_back(QStringLiteral("2:") + e.method); });
    MethodChannel(QStringLiteral("tray")).listen(&others, [&](const MethodCall&) { seen.push_back(QStringLiteral("tray")); });

    host.sendEvent(QStringLiteral("window"), QStringLiteral("onEvent"), Value(ValueMap{{Value("name"), Value("focus")}}));
    EXPECT_TRUE(seen.empty());
    scheduler.flush();
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("1:focus"), QStringLiteral("2:onEvent")}));

    // The listener is bound to this object's lifetime. The second event adds one entry to the two
    // already seen; had the first listener survived, there would be four.
    first.reset(); // its end is its leaving
    host.sendEvent(QStringLiteral("window"), QStringLiteral("onEvent"), Value(ValueMap{{Value("name"), Value("close")}}));
    scheduler.flush();
    EXPECT_EQ(seen.back(), QStringLiteral("2:onEvent"));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(ChannelRegistry, FakeHostIsTheProcessRegistryWhileAlive)
{
    // Taken before the host exists, to show that its destructor puts the earlier registry back.
    ChannelRegistry& before = ChannelRegistry::instance();
    {
        FakeHost host;
        EXPECT_EQ(&ChannelRegistry::instance(), &host.registry());
    }
    EXPECT_EQ(&ChannelRegistry::instance(), &before);
}

} // namespace
} // namespace kolven::engine
