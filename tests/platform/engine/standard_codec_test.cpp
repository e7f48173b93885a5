#include "platform/engine/standard_codec.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolven::engine {
namespace {

TEST(StandardCodec, ValuesSurviveTheRoundTrip)
{
    const Value cases[] = {
        Value(),
        Value(true),
        Value(false),
        Value(0),
        Value(-1),
        Value(std::numeric_limits<std::int32_t>::max()),
        Value(std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(3.25),
        Value(-0.0),
        Value(QString()),
        Value(QStringLiteral("Grüße ✓ 🔑")),
        Value(QByteArray("\0\1\2", 3)),
        Value(QByteArray(300, 'x')), // two-byte size
        Value(QByteArray(70000, 'y')), // four-byte size
        Value(ValueList{Value(1), Value("two"), Value(ValueList{}), Value()}),
        Value(ValueMap{{Value("name"), Value("close")}, {Value(7), Value(ValueList{Value(true)})}}),
    };
    for (const Value& v : cases) {
        QByteArray bytes = codec::encodeValue(v);
        EXPECT_EQ(codec::decodeValue(bytes), v) << bytes.left(16).toHex().constData();
    }
    // Integers keep their type: a small int64 is not read back as a double.
    EXPECT_TRUE(codec::decodeValue(codec::encodeValue(Value(5))).isInt());
}

TEST(StandardCodec, CorruptMessagesAreRejected)
{
    QByteArray text = codec::encodeValue(Value("hello"));
    QByteArray list = codec::encodeValue(Value(ValueList{Value(1), Value(2)}));
    const QByteArray cases[] = {
        QByteArray(),
        text.left(text.size() - 1), // truncated payload
        list.left(list.size() - 1), // missing element
        text + '\0', // trailing byte
        QByteArray("\x63", 1), // unknown tag
        QByteArray("\x0c\xff\xff\xff\xff\x7f", 6), // list claiming far more elements than bytes
    };
    for (const QByteArray& bad : cases)
        EXPECT_THROW((void)codec::decodeValue(bad), CodecError) << bad.toHex().constData();

    QByteArray deep;
    for (int i = 0; i < 1000; ++i)
        deep.append("\x0c\x01", 2);
    deep.append('\0');
    EXPECT_THROW((void)codec::decodeValue(deep), CodecError);
}

TEST(StandardCodec, CallsAndOutcomes)
{
    MethodCall call{QStringLiteral("setBounds"), Value(ValueMap{{Value("x"), Value(1.5)}})};
    EXPECT_EQ(codec::decodeMethodCall(codec::encodeMethodCall(call)), call);
    EXPECT_THROW((void)codec::decodeMethodCall(codec::encodeValue(Value(1)) + codec::encodeValue(Value())), CodecError);

    const MethodOutcome outcomes[] = {
        MethodOutcome::success(Value(QByteArray(32, 'k'))),
        MethodOutcome::success(Value()),
        MethodOutcome::failure(QStringLiteral("config_key_unavailable"), QStringLiteral("Could not access"), Value(5)),
        MethodOutcome::failure(QStringLiteral("bad_args")),
        MethodOutcome::notImplemented(),
    };
    for (const MethodOutcome& o : outcomes)
        EXPECT_EQ(codec::decodeOutcome(codec::encodeOutcome(o)), o);
    EXPECT_TRUE(codec::encodeOutcome(MethodOutcome::notImplemented()).isEmpty());
    EXPECT_THROW((void)codec::decodeOutcome(QByteArray("\x02\x00", 2)), CodecError);
}

} // namespace
} // namespace kolven::engine
