/*
 * Checks how captured HTTP bodies are turned into readable text and how exchanges are exported as
 * HAR, raw text and curl commands. Small builders produce encoded bodies, gRPC frames and one
 * fixed exchange, which the tests then vary. HAR output is parsed again and run through a shared
 * structure check before single values are compared. The curl commands are compared as text and
 * also run in a shell against a local server that echoes the request it received. That server runs
 * on the test's own thread, so the shell helper has to keep the event loop turning.
 */
#include "support/case_names.h"
#include "support/setup_requirement.h"
#include "config/mitm_body.h"
#include "config/mitm_export.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;
using models::MitmBody;
using models::MitmExchange;

namespace {

// Bodies carry their bytes as Base64 text, so binary samples pass through unchanged. An empty
// encoding stands for a body that is not compressed.
MitmBody bodyOf(const QByteArray& bytes, bool truncated = false, const QString& encoding = {})
{
    return MitmBody{QString::fromLatin1(bytes.toBase64()), truncated, encoding};
}

QByteArray gzipOf(const QByteArray& data)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer covers zlib's worst case plus 32 spare bytes, so the single deflate call below
    // can finish the stream without a loop.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, '\0');
    // The cast is needed because zlib's input pointer is not const; deflate only reads from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the oversized buffer to the bytes written; otherwise zero padding would follow the
    // stream.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Builds a gRPC frame: one flag byte, the payload length as four bytes with the highest first,
// then the payload. The three bytes 08 96 01 become 00 00 00 00 03 08 96 01.
QByteArray grpcFrame(const QByteArray& payload, quint8 flag = 0)
{
    QByteArray f;
    f.append(char(flag));
    const auto n = quint32(payload.size());
    f.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return f + payload;
}

// The shared sample holds what the exporters must cope with: a repeated query key, an escaped
// blank, pseudo-headers, a header with two values and a lower-case "location".
MitmExchange exchange()
{
    MitmExchange e;
    // A fixed UTC time with 123 milliseconds, so the exported timestamp can be compared as exact
    // text in any time zone.
    e.start = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    e.duration = 120;
    e.ttfb = 40;
    e.method = QStringLiteral("GET");
    e.url = QStringLiteral("https://example.com/a/b?x=1&x=2&y=%20z");
    e.proto = QStringLiteral("HTTP/2.0");
    e.status = 200;
    e.requestSize = 0;
    e.responseSize = 11;
    e.connection = QStringLiteral("1.2.3.4:443");
    e.requestHeader = {{QStringLiteral(":authority"), {QStringLiteral("example.com")}},
                       {QStringLiteral("Host"), {QStringLiteral("example.com")}},
                       {QStringLiteral("Accept"), {QStringLiteral("a/b"), QStringLiteral("c/d")}}};
    e.responseHeader = {{QStringLiteral(":status"), {QStringLiteral("200")}},
                        {QStringLiteral("location"), {QStringLiteral("https://example.com/next")}}};
    return e;
}

} // namespace

TEST(MitmBodyDecoding, Kinds)
{
    // Not UTF-8 but declared Shift_JIS: binary until transcoded.
    const QByteArray sjis("\x82\xa0\x82\xa2", 4);
    const auto html = readMitmBody(bodyOf(sjis), QStringLiteral("text/html; charset=Shift_JIS"));
    EXPECT_EQ(html.kind, MitmBodyKind::binary);
    EXPECT_EQ(html.charset, QStringLiteral("shift_jis"));
    // The second argument is the text already converted to UTF-8, so the caller does the
    // conversion and this step reads the result.
    const auto transcoded = readMitmCharsetText(html, QStringLiteral("あい").toUtf8(), QStringLiteral("text/html"));
    EXPECT_EQ(transcoded.kind, MitmBodyKind::text);
    EXPECT_EQ(transcoded.text, QStringLiteral("あい"));
    // An empty charset tells that nothing is left to convert.
    EXPECT_TRUE(transcoded.charset.isEmpty());

    // A meta charset past the first 1024 bytes is not seen.
    const QByteArray late = QByteArray(1100, ' ') + "<meta charset=\"gbk\">\xff";
    EXPECT_TRUE(readMitmBody(bodyOf(late), QStringLiteral("text/html")).charset.isEmpty());
    // The final byte keeps the sample from being valid UTF-8, so the charset named in the tag
    // matters. The name is reported in lower case.
    const QByteArray early = "<meta charset=\"GBK\">\xff";
    EXPECT_EQ(readMitmBody(bodyOf(early), {}).charset, QStringLiteral("gbk"));

    const auto json = readMitmBody(bodyOf("  {\"b\":1,\"a\":[true]}"), {});
    EXPECT_EQ(json.language, MitmBodyLanguage::json);
    // The JSON is indented by two blanks and keeps its key order, with "b" still before "a".
    EXPECT_EQ(json.text, QStringLiteral("{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}"));

    // One zero byte is enough to make a body binary, even when it is declared as plain text. The
    // length is given because a C string would end at that byte.
    EXPECT_EQ(readMitmBody(bodyOf(QByteArray("a\0b", 3)), QStringLiteral("text/plain")).kind, MitmBodyKind::binary);
    // The limit for control characters is one percent: 10 in 1000 bytes still read as text and are
    // shown as replacement characters, while 11 in 1000 make the body binary.
    QByteArray ten(990, 'a');
    ten += QByteArray(10, '\x01');
    const auto tenControls = readMitmBody(bodyOf(ten), QStringLiteral("text/plain"));
    EXPECT_EQ(tenControls.kind, MitmBodyKind::text);
    EXPECT_EQ(tenControls.text.count(QChar(0xFFFD)), 10);
    QByteArray eleven(989, 'a');
    eleven += QByteArray(11, '\x01');
    EXPECT_EQ(readMitmBody(bodyOf(eleven), QStringLiteral("text/plain")).kind, MitmBodyKind::binary);

    // A body that is still compressed is not unpacked by readMitmBody. It is reported as binary
    // together with its encoding, and copying it gives the Base64 data as it stands.
    const MitmBody gz = bodyOf(gzipOf("hello"), false, QStringLiteral("gzip"));
    const auto encoded = readMitmBody(gz, QStringLiteral("text/plain"));
    EXPECT_EQ(encoded.kind, MitmBodyKind::binary);
    EXPECT_EQ(encoded.encoding, QStringLiteral("gzip"));
    EXPECT_EQ(mitmBodyCopyText(gz), gz.data);

    EXPECT_EQ(readMitmBody(bodyOf("\x89PNG"), QStringLiteral("image/png")).kind, MitmBodyKind::image);
    // SVG is declared as an image but is markup, so it is shown as text.
    EXPECT_EQ(readMitmBody(bodyOf("<svg/>"), QStringLiteral("image/svg+xml")).kind, MitmBodyKind::text);
}

TEST(MitmBodyDecoding, TruncatedTextToleratesACutSequence)
{
    // The last byte starts a two-byte UTF-8 sequence whose second byte is cut off. That is an
    // error in a complete body but expected in a truncated one.
    const QByteArray cut = QByteArray("caf\xc3", 4);
    EXPECT_EQ(mitmBodyText(cut, false), std::nullopt);
    EXPECT_TRUE(mitmBodyText(cut, true).has_value());
    EXPECT_EQ(readMitmBody(bodyOf(cut, true), QStringLiteral("text/plain")).kind, MitmBodyKind::text);
}

namespace {

struct ProtobufDump {
    const char* name;
    QByteArray bytes;
    const char* dump;
    friend void PrintTo(const ProtobufDump& c, std::ostream* os) { *os << c.name; }
};

class MitmProtobufDump : public ::testing::TestWithParam<ProtobufDump> { };

} // namespace

TEST_P(MitmProtobufDump, ReadsEachWireType)
{
    // The two flags stand for a truncated body and for a format that was guessed instead of
    // declared; both are off here.
    EXPECT_EQ(mitmProtobufText(GetParam().bytes, false, false), QString::fromUtf8(GetParam().dump));
}

// In 08 96 01 the first byte holds field 1 and the varint type. The value takes seven bits per
// byte, lowest first: 22 + 1 * 128 = 150. The fixed32 bytes 01 00 00 00 are little-endian and give
// 0x00000001. Length-delimited data can come out as a nested message, as text or, failing both, as
// hex.
INSTANTIATE_TEST_SUITE_P(MitmBodyDecoding, MitmProtobufDump,
                         ::testing::Values(ProtobufDump{"varint", QByteArray::fromHex("089601"), "1: 150"},
                                           ProtobufDump{"text", QByteArray::fromHex("1203616263"), "2: \"abc\""},
                                           ProtobufDump{"nested message", QByteArray::fromHex("1a03089601"), "3 {\n  1: 150\n}"},
                                           ProtobufDump{"fixed32", QByteArray::fromHex("0d01000000"), "1: 0x00000001"},
                                           ProtobufDump{"bytes that are not text", QByteArray::fromHex("120280ff"), "2: <80ff>"}),
                         kolven::case_tables::CaseName());

TEST(MitmBodyDecoding, Protobuf)
{
    // The byte 96 announces another byte that does not follow. A complete body is rejected for
    // this; a truncated one keeps the fields read before the cut.
    EXPECT_EQ(mitmProtobufText(QByteArray::fromHex("0896"), false, false), std::nullopt);
    EXPECT_EQ(mitmProtobufText(QByteArray::fromHex("0896010896"), true, false), QStringLiteral("1: 150"));
    // Field 100000, varint 1: not taken as protobuf when guessed.
    const QByteArray big = QByteArray::fromHex("80ea3001");
    EXPECT_TRUE(mitmProtobufText(big, false, false).has_value());
    EXPECT_EQ(mitmProtobufText(big, false, true), std::nullopt);

    // The last byte opens a length-delimited field 2 without a length, so the guess fails and the
    // body stays binary.
    const auto guessed = readMitmBody(bodyOf(QByteArray::fromHex("08960112")), {});
    EXPECT_EQ(guessed.kind, MitmBodyKind::binary);
    const auto octet = readMitmBody(bodyOf(QByteArray::fromHex("0896011a03089601")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(octet.format, MitmBodyFormat::protobuf);
    EXPECT_EQ(octet.text, QStringLiteral("1: 150\n3 {\n  1: 150\n}"));
}

TEST(MitmBodyDecoding, GrpcFrames)
{
    // The second frame has its flag set to 1 and a gzip payload, so the expected text appears only
    // if that frame is unpacked first.
    const QByteArray two = grpcFrame(QByteArray::fromHex("089601")) + grpcFrame(gzipOf(QByteArray::fromHex("1203616263")), 1);
    EXPECT_EQ(mitmGrpcText(two, false), QStringLiteral("# 1\n1: 150\n# 2\n2: \"abc\""));
    // One stray byte is not a full frame, which is accepted just for a truncated body.
    EXPECT_EQ(mitmGrpcText(two + "x", false), std::nullopt);
    EXPECT_TRUE(mitmGrpcText(two + "x", true).has_value());
    // The flag 0x80 marks a trailer frame, whose payload is header text and not a message. Its
    // final line break is dropped.
    EXPECT_EQ(mitmGrpcText(grpcFrame("grpc-status: 0\r\n", 0x80), false), QStringLiteral("# 1\ngrpc-status: 0"));
    EXPECT_EQ(mitmGrpcText({}, false), std::nullopt);
    const auto content = readMitmBody(bodyOf(two), QStringLiteral("application/grpc+proto"));
    EXPECT_EQ(content.format, MitmBodyFormat::protobuf);
}

TEST(MitmBodyDecoding, DecompressionIsCapped)
{
    // One byte over the budget, yet under 64 KiB when compressed, so the size of the input says
    // little about the size of the output.
    const QByteArray bomb = gzipOf(QByteArray(kMitmInflateBudget + 1, 'a'));
    ASSERT_LT(bomb.size(), 64 * 1024);
    EXPECT_THROW((void)mitmInflate(bomb), MitmInflateTooLarge);
    EXPECT_EQ(mitmInflate(gzipOf("abc")), QByteArray("abc"));
    // Data that is no stream, or that ends early, gives an empty result; the exception is kept for
    // output over the limit.
    EXPECT_EQ(mitmInflate("not a stream"), std::nullopt);
    EXPECT_EQ(mitmInflate(gzipOf("abcdef").left(12)), std::nullopt);
    // In a gRPC body the bomb frame is shown as its compressed bytes, and the budget is shared.
    const auto text = mitmGrpcText(grpcFrame(bomb, 1), false);
    ASSERT_TRUE(text.has_value());
    // The hex starts with 1f 8b, the first two bytes of a gzip stream, which shows the frame was
    // left compressed.
    EXPECT_TRUE(text->startsWith(QStringLiteral("# 1\n<1f8b")));
    // Each frame fits the budget alone, but both together exceed it. The first is unpacked and the
    // second falls back to hex.
    const QByteArray half = gzipOf(QByteArray(kMitmInflateBudget / 2 + 1, 'a'));
    const auto shared = mitmGrpcText(grpcFrame(half, 1) + grpcFrame(half, 1), false);
    ASSERT_TRUE(shared.has_value());
    EXPECT_TRUE(shared->contains(QStringLiteral("# 2\n<1f8b")));
}

TEST(MitmBodyDecoding, HeaderValueIgnoresCase)
{
    // "X" has an empty value list, so the lookup must give an empty string instead of reading a
    // first value.
    const models::MitmHeaders h{{QStringLiteral("content-type"), {QStringLiteral("a/b")}},
                                {QStringLiteral("X"), {}}};
    EXPECT_EQ(mitmHeaderValue(h, QStringLiteral("Content-Type")), QStringLiteral("a/b"));
    EXPECT_EQ(mitmHeaderValue(h, QStringLiteral("x")), QString());
}

namespace {

using nlohmann::json;

// The required members of a HAR 1.2 log and their JSON types.
void expectHar12(const json& har)
{
    // A failed ASSERT leaves just this helper, not the calling test, which goes on with its own
    // checks.
    ASSERT_TRUE(har.is_object());
    // The checked access throws when a member is missing, so a gap in the log fails the test; the
    // plain operator on a const object must not be used with a missing key.
    const json& log = har.at("log");
    EXPECT_EQ(log.at("version"), "1.2");
    EXPECT_TRUE(log.at("creator").at("name").is_string());
    EXPECT_TRUE(log.at("creator").at("version").is_string());
    ASSERT_TRUE(log.at("entries").is_array());
    for (const json& e : log.at("entries")) {
        EXPECT_TRUE(e.at("startedDateTime").is_string());
        EXPECT_TRUE(e.at("time").is_number());
        EXPECT_TRUE(e.at("cache").is_object());
        const json& req = e.at("request");
        for (const char* k : {"method", "url", "httpVersion"})
            EXPECT_TRUE(req.at(k).is_string()) << k;
        for (const char* k : {"cookies", "headers", "queryString"})
            EXPECT_TRUE(req.at(k).is_array()) << k;
        for (const char* k : {"headersSize", "bodySize"})
            EXPECT_TRUE(req.at(k).is_number_integer()) << k;
        // A request without a body may leave this member out, so its parts are checked only when
        // it is there.
        if (req.contains("postData")) {
            EXPECT_TRUE(req["postData"].at("mimeType").is_string());
            EXPECT_TRUE(req["postData"].at("text").is_string());
        }
        const json& res = e.at("response");
        EXPECT_TRUE(res.at("status").is_number_integer());
        for (const char* k : {"statusText", "httpVersion", "redirectURL"})
            EXPECT_TRUE(res.at(k).is_string()) << k;
        for (const char* k : {"cookies", "headers"})
            EXPECT_TRUE(res.at(k).is_array()) << k;
        EXPECT_TRUE(res.at("content").at("size").is_number_integer());
        EXPECT_TRUE(res.at("content").at("mimeType").is_string());
        for (const json* list : {&req.at("headers"), &req.at("queryString"), &res.at("headers")})
            for (const json& pair : *list) {
                EXPECT_TRUE(pair.at("name").is_string());
                EXPECT_TRUE(pair.at("value").is_string());
            }
        const json& t = e.at("timings");
        for (const char* k : {"send", "wait", "receive"}) {
            EXPECT_TRUE(t.at(k).is_number()) << k;
            EXPECT_GE(t.at(k).get<double>(), 0) << k;
        }
        // The three phases must add up to the total exactly. The values are whole milliseconds, so
        // comparing doubles is exact.
        EXPECT_EQ(t["send"].get<double>() + t["wait"].get<double>() + t["receive"].get<double>(),
                  e["time"].get<double>());
    }
}

// Parsing the output again proves that it is valid JSON and lets the tests compare values without
// depending on the layout of the text.
json harOf(const MitmExchange& e, const std::optional<MitmBody>& req = {}, const std::optional<MitmBody>& res = {})
{
    return json::parse(mitmHar(e, req, res, QStringLiteral("1.2.3")).toStdString());
}

} // namespace

TEST(MitmExport, HarDocument)
{
    MitmExchange e = exchange();
    e.method = QStringLiteral("POST");
    const json har = harOf(e, bodyOf("{\"a\":1}"), bodyOf("hello world", true));
    expectHar12(har);
    const json& entry = har["log"]["entries"][0];
    EXPECT_EQ(entry["startedDateTime"], "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(har["log"]["creator"]["version"], "1.2.3");
    EXPECT_EQ(entry["connection"], "1.2.3.4:443");
    // Pseudo-headers stay in HAR.
    EXPECT_EQ(entry["request"]["headers"][0]["name"], ":authority");
    // Each header value gets its own entry: ":authority", "Host" and two for "Accept" make four.
    EXPECT_EQ(entry["request"]["headers"].size(), 4U);
    const json query = entry["request"]["queryString"];
    ASSERT_EQ(query.size(), 3U);
    // Repeated query keys stay separate and in order, and values are unescaped, so "%20z" becomes
    // " z".
    EXPECT_EQ(query[1], (json{{"name", "x"}, {"value", "2"}}));
    EXPECT_EQ(query[2]["value"], " z");
    EXPECT_EQ(entry["request"]["postData"], (json{{"mimeType", ""}, {"text", "{\"a\":1}"}}));
    const json& content = entry["response"]["content"];
    // Without a Content-Type the response needs a placeholder type, whereas the request above
    // keeps an empty one.
    EXPECT_EQ(content["mimeType"], "x-unknown");
    EXPECT_EQ(content["text"], "hello world");
    EXPECT_EQ(content["comment"], "truncated");
    EXPECT_EQ(content["size"], 11);
    EXPECT_EQ(entry["response"]["redirectURL"], "https://example.com/next");
}

namespace {

// The inputs are duration and time to first byte; wait and receive are the expected split.
struct HarTiming {
    const char* name;
    qint64 duration, ttfb, wait, receive;
    friend void PrintTo(const HarTiming& c, std::ostream* os) { *os << c.name; }
};

class MitmHarTiming : public ::testing::TestWithParam<HarTiming> { };

} // namespace

TEST_P(MitmHarTiming, AlwaysAddsUp)
{
    const HarTiming& c = GetParam();
    MitmExchange e = exchange();
    e.duration = c.duration;
    e.ttfb = c.ttfb;
    e.pending = c.duration <= 0;
    const json t = harOf(e)["log"]["entries"][0]["timings"];
    // The whole object is compared, so an extra member would fail as well.
    EXPECT_EQ(t, (json{{"send", 0}, {"wait", c.wait}, {"receive", c.receive}}));
    expectHar12(harOf(e));
}

// The wait is the time to first byte, limited to the duration, and receive is the rest: 120 and 40
// give 40 and 80, while 50 and 90 give 50 and 0. A first byte time of 0 means it is unknown, so
// the full duration counts as waiting. A negative duration is treated as 0.
INSTANTIATE_TEST_SUITE_P(MitmExport, MitmHarTiming,
                         ::testing::Values(HarTiming{"no first byte: all waiting", 120, 0, 120, 0},
                                           HarTiming{"first byte splits wait and receive", 120, 40, 40, 80},
                                           HarTiming{"first byte after the end", 50, 90, 50, 0},
                                           HarTiming{"pending", 0, 30, 0, 0},
                                           HarTiming{"negative duration", -1, 10, 0, 0}),
                         kolven::case_tables::CaseName());

TEST(MitmExport, HarCarriesInvalidUtf8AsBase64)
{
    MitmExchange e = exchange();
    e.method = QStringLiteral("PUT");
    e.requestHeader[QStringLiteral("Content-Type")] = {QStringLiteral("application/x-bin")};
    e.responseHeader[QStringLiteral("Content-Type")] = {QStringLiteral("image/png")};
    // The length is given because the sample contains a zero byte; the byte ff cannot occur in
    // UTF-8.
    const QByteArray bad("\xff\xfe\x00\x01", 4);
    const json har = harOf(e, bodyOf(bad), bodyOf(bad));
    expectHar12(har);
    const json& entry = har["log"]["entries"][0];
    // The request side uses an underscore name because HAR 1.2 defines an encoding member for
    // response content but not for posted data.
    EXPECT_EQ(entry["request"]["postData"]["_encoding"], "base64");
    EXPECT_EQ(entry["request"]["postData"]["text"], bad.toBase64().toStdString());
    EXPECT_EQ(entry["response"]["content"]["encoding"], "base64");
    EXPECT_EQ(entry["response"]["content"]["mimeType"], "image/png");
    // Text that cannot be UTF-8 (a lone surrogate in a header) is written, not thrown.
    e.requestHeader[QStringLiteral("X-Odd")] = {QString(QChar(0xD800))};
    EXPECT_NO_THROW(expectHar12(harOf(e)));
}

TEST(MitmExport, RawTexts)
{
    MitmExchange e = exchange();
    // The request line keeps the path and query with their escapes. Pseudo-headers are left out,
    // and names come out sorted with one line per value, so "Accept" precedes "Host" although the
    // sample lists it later.
    EXPECT_EQ(mitmRawRequest(e, std::nullopt),
              QStringLiteral("GET /a/b?x=1&x=2&y=%20z HTTP/2.0\nAccept: a/b\nAccept: c/d\nHost: example.com"));
    EXPECT_EQ(mitmRawResponse(e, bodyOf("hi")), QStringLiteral("HTTP/2.0 200\nlocation: https://example.com/next\n\nhi"));
    // A body that is not text is written as Base64, here "/w==" for the byte ff.
    EXPECT_EQ(mitmRawResponse(e, bodyOf("\xff")), QStringLiteral("HTTP/2.0 200\nlocation: https://example.com/next\n\n/w=="));
    // An address without a path is requested as "/".
    e.url = QStringLiteral("https://example.com");
    e.requestHeader.clear();
    // An empty body adds no blank line after the request line.
    EXPECT_EQ(mitmRawRequest(e, bodyOf({})), QStringLiteral("GET / HTTP/2.0"));
    // Text that cannot be read as an address is written unchanged instead of being lost.
    e.url = QStringLiteral("not a url %zz");
    EXPECT_EQ(mitmRawRequest(e, std::nullopt), QStringLiteral("GET not a url %zz HTTP/2.0"));
}

TEST(MitmExport, CurlCommands)
{
    MitmExchange get = exchange();
    get.url = QStringLiteral("https://example.com/");
    get.requestHeader = {{QStringLiteral("Host"), {QStringLiteral("example.com")}}};
    // GET is curl's default, and curl derives the Host header from the address, so neither is
    // written.
    EXPECT_EQ(mitmCurl(get, std::nullopt), QStringLiteral("curl 'https://example.com/'"));

    MitmExchange post = get;
    post.method = QStringLiteral("POST");
    // The pseudo-header, Content-Length and Content-Encoding must be missing from the command,
    // while Accept-Encoding stays and adds --compressed so that curl unpacks the answer.
    post.requestHeader = {{QStringLiteral(":method"), {QStringLiteral("POST")}},
                          {QStringLiteral("Content-Length"), {QStringLiteral("7")}},
                          {QStringLiteral("Content-Encoding"), {QStringLiteral("gzip")}},
                          {QStringLiteral("Accept-Encoding"), {QStringLiteral("gzip")}},
                          {QStringLiteral("X-Q"), {QStringLiteral("it's")}}};
    // A single quote inside shell quotes is written by closing them, adding an escaped quote and
    // opening them again. No method is given because --data-raw already implies POST.
    EXPECT_EQ(mitmCurl(post, bodyOf("{\"a\":1}")),
              QStringLiteral("curl 'https://example.com/' \\\n  -H 'Accept-Encoding: gzip' \\\n  -H 'X-Q: it'\\''s' \\\n  "
                             "--compressed \\\n  --data-raw '{\"a\":1}'"));

    MitmExchange put = get;
    put.method = QStringLiteral("PUT");
    put.requestHeader.clear();
    // These bytes cannot be passed as text in an argument, so they travel as Base64 through a pipe
    // and curl reads them from standard input. The data option implies POST, which is why PUT has
    // to be named.
    EXPECT_EQ(mitmCurl(put, bodyOf("\xff\x01")),
              QStringLiteral("printf '%s' '/wE=' | base64 --decode | curl 'https://example.com/' \\\n  -X 'PUT' \\\n  "
                             "--data-binary @-"));
    // With --head curl knows that no body follows; naming the method alone would leave it waiting
    // for one.
    MitmExchange head = put;
    head.method = QStringLiteral("HEAD");
    EXPECT_EQ(mitmCurl(head, std::nullopt), QStringLiteral("curl 'https://example.com/' \\\n  --head"));
}

namespace {

// Answers every request with its own raw text as the body.
class EchoServer {
public:
    // The handlers capture this object, so it must stay in place while connections are open. They
    // run from the event loop of the creating thread, so nothing is answered until that loop is
    // processed.
    EchoServer()
    {
        // Port 0 lets the system pick a free port, which the tests then read through port().
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            // One buffer serves the whole server, so requests have to come one after another.
            m_request.clear();
            // A request can arrive in several pieces. Each call adds to the buffer and returns
            // until the header end and the full body are there.
            QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                m_request += s->readAll();
                const qsizetype end = m_request.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // Stays 0 for a request without the header, which is then complete at the blank
                // line.
                qsizetype length = 0;
                // Splitting at the line feed leaves a carriage return on each line, which the
                // trimming removes. The number starts after the 15 characters of
                // "content-length:".
                for (const QByteArray& line : m_request.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (m_request.size() < end + 4 + length)
                    return;
                s->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(m_request.size())
                         + "\r\n\r\n" + m_request);
                // Closes after the pending answer has been sent, so the reply is not cut off.
                s->disconnectFromHost();
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_request;
};

QByteArray runShell(const QString& command)
{
    QProcess p;
    // The options are added at the end of the text, where they reach curl even if the command is a
    // pipe that feeds it.
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command + QStringLiteral(" --silent --max-time 10")});
    QElapsedTimer t;
    t.start();
    // The echo server shares this thread, so a plain blocking wait would keep it from answering.
    // The limit of 15 seconds is above curl's own 10, which lets curl give up first.
    while (p.state() != QProcess::NotRunning && t.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    p.waitForFinished(100);
    return p.readAllStandardOutput();
}

} // namespace

namespace {

// The method and raw body to send, both of which must come back unchanged.
struct CurlReplay {
    const char* name;
    const char* method;
    QByteArray body;
    friend void PrintTo(const CurlReplay& c, std::ostream* os) { *os << c.name; }
};

class MitmCurlReplay : public ::testing::TestWithParam<CurlReplay> { };

} // namespace

TEST_P(MitmCurlReplay, ReplaysTheRequest)
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        KOLVEN_SKIP_WITHOUT_SETUP("curl is not installed");
    const CurlReplay& c = GetParam();
    EchoServer echo;
    MitmExchange e = exchange();
    e.method = QString::fromLatin1(c.method);
    // Uses the port the server was given, so the server has to be created before the exchange is
    // filled in.
    e.url = QStringLiteral("http://127.0.0.1:%1/p?q=1").arg(echo.port());
    e.requestHeader = {{QStringLiteral(":path"), {QStringLiteral("/p")}},
                       {QStringLiteral("X-Token"), {QStringLiteral("a 'quoted' \"value\"")}},
                       {QStringLiteral("X-Multi"), {QStringLiteral("1"), QStringLiteral("2")}}};
    // The answer's body is the request as the server saw it, so the output holds the request's own
    // head and body.
    const QByteArray seen = runShell(mitmCurl(e, bodyOf(c.body)));
    // The first blank line ends the request head; what follows it is compared with the body that
    // was sent.
    const qsizetype split = seen.indexOf("\r\n\r\n");
    ASSERT_GT(split, 0) << seen.toStdString();
    const QByteArray head = seen.left(split);
    EXPECT_TRUE(head.startsWith(QByteArray(c.method) + " /p?q=1 HTTP/1.1")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nX-Token: a 'quoted' \"value\"")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nX-Multi: 1\r\nX-Multi: 2")) << head.toStdString();
    EXPECT_FALSE(head.contains(":path"));
    EXPECT_EQ(seen.mid(split + 4), c.body);
}

// The cases cover a body quoted in the command, one with a zero byte and a quote that cannot be
// passed as text, and an empty one. The binary sample states its 8 bytes because a C string would
// stop at the first.
INSTANTIATE_TEST_SUITE_P(MitmExport, MitmCurlReplay,
                         ::testing::Values(CurlReplay{"PATCH with quotes in the body", "PATCH", QByteArray("{\"it's\": [1, 2]}")},
                                           CurlReplay{"POST with a binary body", "POST", QByteArray("\x00\xff\x10 it's", 8)},
                                           CurlReplay{"DELETE without a body", "DELETE", {}}),
                         kolven::case_tables::CaseName());
