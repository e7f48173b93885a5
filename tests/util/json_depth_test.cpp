#include "util/json_depth.h"
#include "util/message_exception.h"
#include "util/plain.h"

#include <gtest/gtest.h>

#include <string>

using namespace kolven::util;

namespace {

std::string nested(int depth, const std::string& inner = "1")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += i % 2 ? "{\"k\":" : "[";
    text += inner;
    for (int i = depth - 1; i >= 0; --i)
        text += i % 2 ? "}" : "]";
    return text;
}

} // namespace

TEST(JsonDepthTest, ScanFindsNestingBeyondTheLimitAndNulBytesOutsideTexts)
{
    struct Case {
        std::string text;
        bool tooDeep;
        bool nul;
    };
    const Case cases[] = {
        {nested(512), false, false},
        {nested(513), true, false},
        {nested(100000), true, false},
        // Brackets and NULs inside texts, escaped quotes included, are text.
        {"[\"" + std::string(600, '[') + "\\\"]\"]", false, false},
        {std::string("{\"a\":1}\0", 8), false, true},
        {std::string("{\"a\":1\0}", 8), false, true},
        {std::string("[\"a\0\"]", 6), false, false},
        {"[[[", false, false}, // unbalanced: the parser's to word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const JsonTextScan scan = scanJsonText(c.text);
        EXPECT_EQ(scan.tooDeep, c.tooDeep);
        EXPECT_EQ(scan.nulByte, c.nul);
    }
}

// The parser builds deep trees without recursion, but converting one would recurse through
// every level: a tree deeper than the limit is refused, one at the limit converts.
TEST(JsonDepthTest, PlainConversionRefusesTreesDeeperThanTheLimit)
{
    const auto atLimit = nlohmann::ordered_json::parse(nested(kMaxJsonDepth));
    Plain plain;
    ASSERT_NO_THROW(plain = plainFromJson(atLimit));
    EXPECT_EQ(plainToJson(plain), atLimit);
    const auto deep = nlohmann::ordered_json::parse(nested(30000));
    EXPECT_THROW((void)plainFromJson(deep), MessageException);
}
