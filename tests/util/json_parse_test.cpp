/*
 * Checks parseJson against the JSON library's own parser, which supplies the expected result for
 * each text. Valid texts must give the same tree with the same key order, and invalid ones the
 * same error message. The ordered JSON type is used because it keeps keys in the order of the
 * text.
 */
#include "util/json_parse.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <string>

using kolven::util::parseJson;
using Json = nlohmann::ordered_json;

namespace {

// An object of n keys k0.., each key twice when repeated (the second value wins).
std::string wideObject(int n, bool repeated)
{
    std::string text = "{";
    for (int i = 0; i < n; ++i) {
        if (i)
            text += ",";
        // Keys count down while values count up, so text order differs from sorted order: n = 3
        // gives k3:0, k2:1, k1:2.
        text += "\"k" + std::to_string(n - i) + "\":" + std::to_string(i);
    }
    // Every third key comes again, now with an object in place of its number: for n = 10 these are
    // k10, k7, k4 and k1.
    if (repeated)
        for (int i = 0; i < n; i += 3)
            text += ",\"k" + std::to_string(n - i) + "\":{\"again\":" + std::to_string(i) + "}";
    return text + "}";
}

} // namespace

namespace {

struct JsonText {
    const char* name;
    std::string text;
    friend void PrintTo(const JsonText& c, std::ostream* os) { *os << c.name; }
};

class JsonParseTree : public ::testing::TestWithParam<JsonText> { };
class JsonParseError : public ::testing::TestWithParam<JsonText> { };

} // namespace

// The tree, its key order and the repeated keys' place and value are the library parser's.
TEST_P(JsonParseTree, IsTheLibraryParsersTree)
{
    const Json expected = Json::parse(GetParam().text);
    const Json parsed = parseJson(GetParam().text);
    // The dump also compares the order in which keys are written; the comparison after it covers
    // the values themselves.
    EXPECT_EQ(parsed.dump(), expected.dump());
    EXPECT_EQ(parsed, expected);
}

// A repeated key keeps its first place and takes its last value: in the nesting case "b" stays
// ahead of "a" but holds {"x":"y"}. The two large integers are the ends of the 64-bit ranges, 2^64
// - 1 and -2^63.
INSTANTIATE_TEST_SUITE_P(
    JsonParseTest, JsonParseTree,
    ::testing::Values(JsonText{"empty object", "{}"}, JsonText{"empty list", "[]"}, JsonText{"zero", "0"},
                      JsonText{"negative", "-12"}, JsonText{"largest unsigned", "18446744073709551615"},
                      JsonText{"smallest signed", "-9223372036854775808"}, JsonText{"exponent", "2.5e-3"},
                      JsonText{"escapes", "\"t\\u00e9xt\\n\""}, JsonText{"null", "null"}, JsonText{"true", "true"},
                      JsonText{"repeated key after nesting", R"({"b":1,"a":[1,{"c":null,"d":[[]]}],"b":{"x":"y"}})"},
                      JsonText{"repeated keys inside", R"({"outer":{"x":1,"x":2},"list":[{"k":1,"k":[3]}]})"},
                      JsonText{"blank and non-ASCII keys", R"({"":0," ":1,"🇭🇰 香港 HK-0001":{"name":"🇭🇰 香港 HK-0001"}})"},
                      JsonText{"ten keys repeated", wideObject(10, true)},
                      JsonText{"seventeen keys", wideObject(17, false)},
                      JsonText{"forty keys repeated", wideObject(40, true)},
                      JsonText{"wide objects in a list", "[" + wideObject(30, true) + "," + wideObject(5, true) + "]"}),
    kolven::case_tables::CaseName());

TEST_P(JsonParseError, IsTheLibraryParsersError)
{
    const std::string& text = GetParam().text;
    std::string expected;
    try {
        (void)Json::parse(text);
    } catch (const Json::exception& e) {
        expected = e.what();
    }
    // An empty text means that the library accepted the input, so the row would prove nothing; the
    // test stops here before comparing.
    ASSERT_FALSE(expected.empty());
    try {
        (void)parseJson(text);
        // Reached only when parseJson returns normally, which is a failure for each row of this
        // table.
        ADD_FAILURE() << "parsed";
    } catch (const Json::parse_error& e) {
        EXPECT_EQ(e.what(), expected);
    } catch (const Json::out_of_range& e) {
        // A well-formed number too large for a double, such as 1e999999, is reported as
        // out_of_range and not as a syntax error. Any other exception type escapes both handlers
        // and fails the test.
        EXPECT_EQ(e.what(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(JsonParseTest, JsonParseError,
                         ::testing::Values(JsonText{"empty", ""}, JsonText{"unclosed object", "{"},
                                           JsonText{"trailing comma", "[1,]"}, JsonText{"missing colon", R"({"a" 1})"},
                                           JsonText{"two values", "1 2"}, JsonText{"invalid UTF-8", "\"\xff\""},
                                           JsonText{"misspelt literal", "{\"a\":tru}"},
                                           JsonText{"number out of range", "[1e999999]"}),
                         kolven::case_tables::CaseName());
