// The frame reader takes the usual frames apart without a tree; every frame must come out as
// the tree parser reads it, errors included.
#include "core/core_protocol.h"
#include "support/case_names.h"
#include "support/test_paths.h"
#include "util/json_depth.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kolven::core;

namespace {

// Turns a parse result into one comparable string. The prefix keeps an error, a call and a
// response apart even if their JSON were alike, and the error text is included, so the two parsers
// must also agree on their messages.
std::string describe(const ParsedFrame& f)
{
    if (auto* e = std::get_if<FrameParseError>(&f))
        return "error: " + e->message.toStdString();
    if (auto* c = std::get_if<CoreMethodCall>(&f))
        return "call " + c->toJson().dump();
    return "response " + std::get<CoreMethodResponse>(f).toJson().dump();
}

// Builds a frame exactly depth levels deep: the envelope and the error object take two, and lists
// fill the rest. A depth of 5 gives three nested lists inside details. The depth must be at least
// 2.
QByteArray nestedFrame(int depth)
{
    // The envelope is the first level.
    return "{\"id\":\"1\",\"error\":{\"code\":\"x\",\"message\":\"m\",\"details\":" + QByteArray(depth - 2, '[')
        + QByteArray(depth - 2, ']') + "}}";
}

// The two parts are C strings and end at their own terminator, so the NUL has to be joined in
// between as a single character. The resulting array counts it in its size like any other byte.
QByteArray withNul(const char* before, const char* after)
{
    return QByteArray(before) + '\0' + QByteArray(after);
}

} // namespace

TEST(CoreProtocol, EveryFrameReadsAsTheTreeParserReadsIt)
{
    const char* frames[] = {
        R"({"id":"1","result":true})",
        R"(  {"result" : false , "id" : "22"}  )",
        R"({"id":"3","result":null})",
        R"({"id":"4","result":-12.5e3})",
        R"({"id":"5","result":"plain"})",
        R"({"id":"6","result":"esc\"aped \u00e9"})",
        R"({"id":"7","result":{"a":[1,{"b":"]}"}],"c":"\\"}})",
        R"({"id":"8","result":[]})",
        R"({"id":"9"})",
        R"({})",
        R"({"id":null,"result":1})",
        R"({"id":"10","file":"/tmp/spill","result":null})",
        R"({"id":"11","error":{"code":"x","message":"m","details":null}})",
        R"({"id":"12","result":1,"result":2})",
        R"({"id":"13","result":1,"extra":[})",
        R"({"id":"14","result":1,"extra":2})",
        R"({"id":"1\u0035","result":1})",
        R"({"id":"é","result":1})",
        R"({"id":15,"result":1})",
        R"({"id":"16","result":tru})",
        R"({"id":"17","result":[1,2})",
        R"({"id":"18","result":1} trailing)",
        R"({"id":"19","result":"unterminated})",
        R"({"id":"20","result":"a\"})",
        R"({"id":"21","arguments":{"x":1}})",
        R"({"id":null,"method":"message","arguments":{"type":"delay","data":{"name":"a","value":1}}})",
        R"({"id":"22","method":"core.initialized","arguments":null})",
        R"({"method":"message"})",
        R"({"id":"23","method":"no.such.method","arguments":null})",
        R"({"id":"24","method":null,"arguments":1})",
        R"({"id":"25","method":"message","result":1})",
        R"([1,2])",
        R"("text")",
        "",
        "{",
        R"({"id":"26",})",
        R"({"id":"27","result":1,})",
        R"({"id" "28"})",
        "{\"id\":\"29\",\"result\":\"\xff\"}",
    };
    for (const char* text : frames) {
        // This constructor stops at the first NUL, so frames containing one cannot go in this
        // table and are built with withNul below.
        const QByteArray bytes(text);
        EXPECT_EQ(describe(parseFrame(bytes)), describe(parseFrameTree(bytes))) << text;
    }
}

// A NUL byte ends the JSON parser's input early, and a tree nested without bound would be copied
// and converted recursively: both are refused alike by both paths, before any tree is built.
namespace {

// One table row. The accepted flag states the expected outcome, as rows just inside the depth
// limit must still parse.
struct RefusedFrame {
    const char* name;
    QByteArray bytes;
    bool accepted;
    // Lets GoogleTest print the row's name instead of its bytes, which run to many thousands for
    // the deepest row.
    friend void PrintTo(const RefusedFrame& c, std::ostream* os) { *os << c.name; }
};

class CoreProtocolNulAndDepth : public ::testing::TestWithParam<RefusedFrame> { };

} // namespace

TEST_P(CoreProtocolNulAndDepth, BothPathsAgree)
{
    const ParsedFrame fast = parseFrame(GetParam().bytes);
    EXPECT_EQ(describe(fast), describe(parseFrameTree(GetParam().bytes)));
    // Agreement alone would also hold if both parsers wrongly took the frame, so the outcome is
    // checked against the row as well.
    EXPECT_EQ(!std::holds_alternative<FrameParseError>(fast), GetParam().accepted) << describe(fast);
}

// The envelope counts as a level: 511 lists make 512 levels and pass, 512 lists make 513 and are
// refused. In the first row the text before the NUL is a complete frame, yet it is refused too.
INSTANTIATE_TEST_SUITE_P(
    CoreProtocol, CoreProtocolNulAndDepth,
    ::testing::Values(
        RefusedFrame{"nul after the frame", withNul(R"({"id":"1","result":1})", ""), false},
        RefusedFrame{"nul after a number", withNul(R"({"id":"1","result":1)", "}"), false},
        RefusedFrame{"nul after a literal", withNul(R"({"id":"1","result":true)", "}"), false},
        RefusedFrame{"nul inside a string", withNul(R"({"id":"1","result":"a)", R"("})"), false},
        RefusedFrame{"nul between members", withNul(R"({"id":"1")", R"(,"result":1})"), false},
        RefusedFrame{"nul inside a list", withNul(R"({"id":"1","result":[1)", "]}"), false},
        RefusedFrame{"511 lists deep", "{\"id\":\"1\",\"result\":" + QByteArray(511, '[') + QByteArray(511, ']') + "}", true},
        RefusedFrame{"512 lists deep", "{\"id\":\"1\",\"result\":" + QByteArray(512, '[') + QByteArray(512, ']') + "}", false},
        RefusedFrame{"at the depth limit", nestedFrame(kolven::util::kMaxJsonDepth), true},
        RefusedFrame{"one past the depth limit", nestedFrame(kolven::util::kMaxJsonDepth + 1), false},
        RefusedFrame{"far past the depth limit", nestedFrame(100000), false}),
    kolven::case_tables::CaseName());

// Every committed fuzz input, and each with its last byte cut or a NUL appended, reads the same
// through both paths.
TEST(CoreProtocol, TheFuzzCorpusReadsTheSameThroughBothPaths)
{
    const QDir corpus(QStringLiteral(KOLVEN_SOURCE_DIR "/tests/fuzz/corpus/core_frame_fuzz"));
    const QStringList files = corpus.entryList(QDir::Files);
    // A missing or empty directory gives an empty list, and the loop below would then pass without
    // having compared anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // chopped() must not be asked for more bytes than there are, so an empty input is cut by
        // 0. The appended '\0' becomes part of the frame's size.
        for (const QByteArray& frame : {bytes, bytes.chopped(bytes.isEmpty() ? 0 : 1), bytes + '\0'})
            EXPECT_EQ(describe(parseFrame(frame)), describe(parseFrameTree(frame))) << name.toStdString();
    }
}

// Pairs five ids with four argument values, 20 texts in all, and compares them byte for byte. The
// ids with a quote, a backslash and a tab need escaping, so an encoder that copied an id straight
// into the text would fail here.
TEST(CoreProtocol, EncodedCallsMatchTheirRecordsText)
{
    const Json args[] = {Json(), Json::object({{"a", 1}}), Json::array({"x", nullptr}), Json("t")};
    const std::string ids[] = {"1", "quote\"d", "back\\slash", "tab\there", "é"};
    for (const auto& id : ids)
        for (const auto& a : args) {
            const CoreMethodCall call{id, CoreMethod::coreInitialized, a};
            EXPECT_EQ(encodeCall(id, call.method, a).toStdString(), call.toJson().dump()) << id;
        }
}
