/*
 * Checks the binary codec for values, method calls and outcomes from both sides. Well-formed data
 * is encoded, decoded and compared with the original, while damaged bytes have to end in a
 * CodecError instead of a partly read value. Parameterised suites share one test body per
 * question, and their rows supply the inputs.
 */
#include "platform/engine/standard_codec.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <limits>

namespace kolven::engine {
namespace {

struct RoundTrip {
    const char* name;
    Value value;
    friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }
};

class StandardCodecRoundTrip : public ::testing::TestWithParam<RoundTrip> { };

TEST_P(StandardCodecRoundTrip, ValueSurvives)
{
    const QByteArray bytes = codec::encodeValue(GetParam().value);
    // On failure only the first 16 bytes are printed, enough to show the header without dumping
    // the 70000-byte case.
    EXPECT_EQ(codec::decodeValue(bytes), GetParam().value) << bytes.left(16).toHex().constData();
}

// The rows sit on both sides of width changes. 2147483647 is the last number that fits an int32
// and the next row is one more; 300 is too large for a one-byte size and 70000 for a two-byte one.
// The nul case passes its length, since a plain C string would end at the first byte.
INSTANTIATE_TEST_SUITE_P(
    StandardCodec, StandardCodecRoundTrip,
    ::testing::Values(
        RoundTrip{"null", Value()},
        RoundTrip{"true", Value(true)},
        RoundTrip{"false", Value(false)},
        RoundTrip{"zero", Value(0)},
        RoundTrip{"minus one", Value(-1)},
        RoundTrip{"largest int32", Value(std::numeric_limits<std::int32_t>::max())},
        RoundTrip{"just past int32", Value(std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)},
        RoundTrip{"smallest int64", Value(std::numeric_limits<std::int64_t>::min())},
        RoundTrip{"double", Value(3.25)},
        RoundTrip{"minus zero", Value(-0.0)},
        RoundTrip{"empty text", Value(QString())},
        RoundTrip{"non-ASCII text", Value(QStringLiteral("Grüße ✓ 🔑"))},
        RoundTrip{"bytes with nul", Value(QByteArray("\0\1\2", 3))},
        RoundTrip{"two-byte size", Value(QByteArray(300, 'x'))},
        RoundTrip{"four-byte size", Value(QByteArray(70000, 'y'))},
        RoundTrip{"nested list", Value(ValueList{Value(1), Value("two"), Value(ValueList{}), Value()})},
        RoundTrip{"map with mixed keys",
                  Value(ValueMap{{Value("name"), Value("close")}, {Value(7), Value(ValueList{Value(true)})}})}),
    kolven::case_tables::CaseName());

// Integers keep their type: a small int64 is not read back as a double.
TEST(StandardCodec, IntegersKeepTheirType)
{
    EXPECT_TRUE(codec::decodeValue(codec::encodeValue(Value(5))).isInt());
}

struct Corrupt {
    const char* name;
    QByteArray bytes;
    friend void PrintTo(const Corrupt& c, std::ostream* os) { *os << c.name; }
};

// A sound message for the rows below to spoil by one byte. Cutting the end leaves a size of 5 with
// four letters behind it, and an added byte is left over after a complete value.
QByteArray encodedText()
{
    return codec::encodeValue(Value("hello"));
}
// Cutting the last byte damages the second number while the list still announces two elements.
QByteArray encodedList()
{
    return codec::encodeValue(Value(ValueList{Value(1), Value(2)}));
}

class StandardCodecCorrupt : public ::testing::TestWithParam<Corrupt> { };

TEST_P(StandardCodecCorrupt, MessageIsRejected)
{
    EXPECT_THROW((void)codec::decodeValue(GetParam().bytes), CodecError);
}

INSTANTIATE_TEST_SUITE_P(
    StandardCodec, StandardCodecCorrupt,
    ::testing::Values(Corrupt{"empty", QByteArray()},
                      Corrupt{"truncated payload", encodedText().chopped(1)},
                      Corrupt{"missing element", encodedList().chopped(1)},
                      Corrupt{"trailing byte", encodedText() + '\0'},
                      Corrupt{"unknown tag", QByteArray("\x63", 1)},
                      Corrupt{"list claiming far more elements than bytes", QByteArray("\x0c\xff\xff\xff\xff\x7f", 6)}),
    kolven::case_tables::CaseName());

TEST(StandardCodec, DeepNestingIsRejected)
{
    // Nests 1000 one-element lists and closes them with an innermost value. Nothing is truncated,
    // so depth is the reason for the refusal; unlimited recursion could exhaust the stack.
    QByteArray deep;
    for (int i = 0; i < 1000; ++i)
        deep.append("\x0c\x01", 2);
    deep.append('\0');
    EXPECT_THROW((void)codec::decodeValue(deep), CodecError);
}

TEST(StandardCodec, CallsAndEmptyOrBrokenOutcomes)
{
    MethodCall call{QStringLiteral("setBounds"), Value(ValueMap{{Value("x"), Value(1.5)}})};
    EXPECT_EQ(codec::decodeMethodCall(codec::encodeMethodCall(call)), call);
    // Both halves are valid values, but a number stands where the method name belongs.
    EXPECT_THROW((void)codec::decodeMethodCall(codec::encodeValue(Value(1)) + codec::encodeValue(Value())), CodecError);

    // Not implemented is the empty message. A success without a value therefore has to write at
    // least one byte, or the two could not be told apart.
    EXPECT_TRUE(codec::encodeOutcome(MethodOutcome::notImplemented()).isEmpty());
    EXPECT_THROW((void)codec::decodeOutcome(QByteArray("\x02\x00", 2)), CodecError);
}

struct OutcomeCase {
    const char* name;
    MethodOutcome outcome;
    friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class StandardCodecOutcome : public ::testing::TestWithParam<OutcomeCase> { };

TEST_P(StandardCodecOutcome, SurvivesTheRoundTrip)
{
    EXPECT_EQ(codec::decodeOutcome(codec::encodeOutcome(GetParam().outcome)), GetParam().outcome);
}

// Covers the neighbours that are easy to confuse: a success holding null next to not implemented,
// and a failure with a code only next to one with message and details.
INSTANTIATE_TEST_SUITE_P(
    StandardCodec, StandardCodecOutcome,
    ::testing::Values(OutcomeCase{"success with bytes", MethodOutcome::success(Value(QByteArray(32, 'k')))},
                      OutcomeCase{"success without a value", MethodOutcome::success(Value())},
                      OutcomeCase{"failure with a message and details",
                                  MethodOutcome::failure(QStringLiteral("config_key_unavailable"), QStringLiteral("Could not access"), Value(5))},
                      OutcomeCase{"failure with a code only", MethodOutcome::failure(QStringLiteral("bad_args"))},
                      OutcomeCase{"not implemented", MethodOutcome::notImplemented()}),
    kolven::case_tables::CaseName());

} // namespace
} // namespace kolven::engine
