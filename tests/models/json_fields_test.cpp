/*
 * Checks the shared JSON field readers and writers on which the model records rest. Scalars,
 * lists, maps and enumerations are read with a default, as an optional or as required, and a wrong
 * type throws FormatError with a message naming the field. The tests compare those messages word
 * for word through failure, and then check the writers and the notion of an empty value.
 */
#include "models/json_fields.h"
#include "models/models_test_support.h"
#include "models/patch_clash_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kolven::models;

namespace {

using kolven::test_support::j;

// Runs one read and returns the message of its FormatError. A read that succeeds gives "<read>",
// which matches no expected message, so a missing throw fails the comparison. Other exceptions
// pass through and fail the test.
QString failure(const std::function<void()>& read)
{
    try {
        read();
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<read>");
}

} // namespace

// Every record reads its fields through these; the messages end up in the salvage warnings.
TEST(JsonFields, ScalarsDefaultsTruncationAndTypeErrors)
{
    const Json o = j(R"({"n": 7.9, "neg": -7.9, "big": 1e30, "s": "7", "b": true, "nil": null, "l": ["a", 1]})");
    // Fractions are cut toward zero on both sides: 7.9 gives 7 and -7.9 gives -7, where rounding
    // down would give -8.
    EXPECT_EQ(json::integer(o, "n"), 7);
    EXPECT_EQ(json::integer(o, "neg"), -7);
    // 1e30 does not fit in 64 bits and is held at the largest value, because converting it
    // directly would be undefined in C++.
    EXPECT_EQ(json::integer(o, "big"), std::numeric_limits<qint64>::max());
    // A null member counts as absent, so both take the default.
    EXPECT_EQ(json::integer(o, "nil", 5), 5);
    EXPECT_EQ(json::integer(o, "absent", 5), 5);
    EXPECT_EQ(json::optInteger(o, "nil"), std::nullopt);
    EXPECT_EQ(json::text(o, "absent", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(json::textList(o, "absent", {QStringLiteral("d")}), QStringList {QStringLiteral("d")});
    EXPECT_EQ(json::optTextList(o, "nil"), std::nullopt);
    EXPECT_EQ(json::integerList(j(R"({"l": [1, 2.5, -3.5]})"), "l"), (std::vector<qint64> {1, 2, -3}));
    // The raw lookup follows the same rule and returns no pointer for a null member.
    EXPECT_EQ(json::field(o, "nil"), nullptr);
    // Asking an array for a named member gives null instead of throwing.
    EXPECT_EQ(json::at(Json::array(), "n"), Json());

    // Messages for a list element or map value name the enclosing field, not the position: in l,
    // the number 1 fails as text and "a" fails as a number. NaN and infinity are numbers by type,
    // so they get their own wording.
    struct Case {
        const char* what;
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {"text as number", [&] { (void)json::integer(o, "s"); }, R"(Expected number for "s", got text)"},
        {"number as text", [&] { (void)json::text(o, "n"); }, R"(Expected text for "n", got number)"},
        {"missing required", [&] { (void)json::requiredText(o, "absent"); }, R"(Missing text "absent")"},
        {"list element", [&] { (void)json::textList(o, "l"); }, R"(Expected text for "l", got number)"},
        {"integer element", [&] { (void)json::integerList(o, "l"); }, R"(Expected number for "l", got text)"},
        {"object field", [&] { (void)json::objectField(o, "l"); }, R"(Expected object for "l", got array)"},
        {"array field", [&] { (void)json::arrayField(o, "b"); }, R"(Expected array for "b", got boolean)"},
        {"map value", [&] { (void)json::orderedTextMap(j(R"({"m": {"a": 1}})"), "m"); },
            R"(Expected text for "m", got number)"},
        {"not finite", [&] { (void)json::toInteger(Json(std::nan("")), "x"); },
            R"(Expected finite number for "x", got number)"},
        {"infinite", [&] { (void)json::toInteger(Json(std::numeric_limits<double>::infinity()), "x"); },
            R"(Expected finite number for "x", got number)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.read), QString::fromUtf8(c.message)) << c.what;
}

TEST(JsonFields, EnumerationsUseTheirStoredNames)
{
    // The list of names comes from the table, so the messages checked below stay correct when a
    // level is added.
    const QString supported = kLogLevelNames.supported();
    EXPECT_EQ(json::enumField(j(R"({"l": null})"), "l", kLogLevelNames, LogLevel::error), LogLevel::error);
    EXPECT_EQ(json::enumField(j(R"({"l": "debug"})"), "l", kLogLevelNames, LogLevel::error), LogLevel::debug);
    EXPECT_EQ(json::optEnumField(j("{}"), "l", kLogLevelNames), std::nullopt);
    // The lenient reader gives nothing for an unknown name, where the strict ones below throw.
    EXPECT_EQ(json::lenientEnumField(j(R"({"l": "loud"})"), "l", kLogLevelNames), std::nullopt);
    // Names are matched by exact case, so Debug is refused although debug is known.
    EXPECT_EQ(failure([&] { (void)json::enumField(j(R"({"l": "Debug"})"), "l", kLogLevelNames, LogLevel::info); }),
        QStringLiteral("`Debug` is not one of the supported values: ") + supported);
    // A value of the wrong type is quoted in the same message instead of getting a type error.
    EXPECT_EQ(failure([&] { (void)json::enumField(j(R"({"l": 3})"), "l", kLogLevelNames, LogLevel::info); }),
        QStringLiteral("`3` is not one of the supported values: ") + supported);
    EXPECT_EQ(failure([&] { (void)kLogLevelNames.parse("loud"); }),
        QStringLiteral("`loud` is not one of the supported values: ") + supported);
    // Null is a default for a field but an error for a bare value, which has no default to fall
    // back on.
    EXPECT_EQ(failure([&] { (void)json::enumValue(kLogLevelNames, Json()); }),
        QStringLiteral("A value must be provided. Supported values: ") + supported);
}

TEST(JsonFields, MapsKeepTheirOrderAndWritersTheirShape)
{
    const Json o = j(R"({"m": {"b": "2", "a": "1"}})");
    const StringMap ordered = json::orderedTextMap(o, "m");
    // The document has b before a, and the ordered map keeps that, also when written out again.
    EXPECT_EQ(ordered.entries().front().first, QStringLiteral("b"));
    EXPECT_EQ(json::strMap(ordered).dump(), R"({"b":"2","a":"1"})");
    // The plain text map sorts by key instead, so a comes first.
    EXPECT_EQ(json::textMap(o, "m").begin()->first, QStringLiteral("a"));
    // Equality ignores order: the same pairs given as a, b are equal to b, a.
    EXPECT_EQ(ordered, (StringMap {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}));

    // A missing optional is written as null, not left out or written as an empty text.
    EXPECT_EQ(json::opt(std::optional<QString>()), Json());
    EXPECT_EQ(json::opt(std::optional<QString>(QStringLiteral("x"))), Json("x"));
    EXPECT_EQ(json::opt(std::optional<QStringList>(QStringList {QStringLiteral("x")})), j(R"(["x"])"));
    EXPECT_EQ(json::opt(std::optional<qint64>(4)), Json(4));
    EXPECT_EQ(json::intList({1, -2}), j("[1, -2]"));
    for (const char* empty : {R"("")", "[]", "{}"})
        EXPECT_TRUE(json::isEmptyValue(j(empty))) << empty;
    // Zero, false, null and a single space carry a value here; treating them as empty would drop
    // them from an override.
    for (const char* full : {"0", "false", "null", R"(" ")"})
        EXPECT_FALSE(json::isEmptyValue(j(full))) << full;
}
