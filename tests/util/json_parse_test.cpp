#include "util/json_parse.h"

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
        text += "\"k" + std::to_string(n - i) + "\":" + std::to_string(i);
    }
    if (repeated)
        for (int i = 0; i < n; i += 3)
            text += ",\"k" + std::to_string(n - i) + "\":{\"again\":" + std::to_string(i) + "}";
    return text + "}";
}

} // namespace

// The tree, its key order and the repeated keys' place and value are the library parser's.
TEST(JsonParseTest, BuildsTheSameTreeAsTheLibraryParser)
{
    const std::string cases[] = {
        "{}", "[]", "0", "-12", "18446744073709551615", "-9223372036854775808", "2.5e-3", "\"t\\u00e9xt\\n\"", "null", "true",
        R"({"b":1,"a":[1,{"c":null,"d":[[]]}],"b":{"x":"y"}})",
        R"({"outer":{"x":1,"x":2},"list":[{"k":1,"k":[3]}]})",
        R"({"":0," ":1,"🇭🇰 香港 HK-0001":{"name":"🇭🇰 香港 HK-0001"}})",
        wideObject(10, true),
        wideObject(17, false),
        wideObject(40, true),
        "[" + wideObject(30, true) + "," + wideObject(5, true) + "]",
    };
    for (const std::string& text : cases) {
        const Json expected = Json::parse(text);
        const Json parsed = parseJson(text);
        EXPECT_EQ(parsed.dump(), expected.dump()) << text;
        EXPECT_EQ(parsed, expected) << text;
    }
}

TEST(JsonParseTest, FailsWithTheLibraryParsersErrors)
{
    for (const std::string text : {"", "{", "[1,]", R"({"a" 1})", "1 2", "\"\xff\"", "{\"a\":tru}", "[1e999999]"}) {
        std::string expected;
        try {
            (void)Json::parse(text);
        } catch (const Json::exception& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty()) << text;
        try {
            (void)parseJson(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const Json::parse_error& e) {
            EXPECT_EQ(e.what(), expected) << text;
        } catch (const Json::out_of_range& e) {
            EXPECT_EQ(e.what(), expected) << text;
        }
    }
}
