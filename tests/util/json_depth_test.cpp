#include "util/json_depth.h"
#include "support/case_names.h"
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

namespace {

struct ScanCase {
    const char* name;
    std::string text;
    bool tooDeep;
    bool nul;
    friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
};

const ScanCase kScanCases[] = {
    {"512 levels", nested(512), false, false},
    {"513 levels", nested(513), true, false},
    {"100000 levels", nested(100000), true, false},
    // Brackets and NULs inside texts, escaped quotes included, are text.
    {"brackets inside a text", "[\"" + std::string(600, '[') + "\\\"]\"]", false, false},
    {"NUL after the value", std::string("{\"a\":1}\0", 8), false, true},
    {"NUL inside the object", std::string("{\"a\":1\0}", 8), false, true},
    {"NUL inside a text", std::string("[\"a\0\"]", 6), false, false},
    {"unbalanced", "[[[", false, false}, // the parser's to word
};

} // namespace

class JsonDepthScan : public ::testing::TestWithParam<ScanCase> { };

// The scan finds nesting beyond the limit and NUL bytes outside texts.
TEST_P(JsonDepthScan, FindsDeepNestingAndNulBytesOutsideTexts)
{
    const JsonTextScan scan = scanJsonText(GetParam().text);
    EXPECT_EQ(scan.tooDeep, GetParam().tooDeep);
    EXPECT_EQ(scan.nulByte, GetParam().nul);
}

INSTANTIATE_TEST_SUITE_P(JsonDepthTest, JsonDepthScan, ::testing::ValuesIn(kScanCases), kolven::case_tables::CaseName());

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
