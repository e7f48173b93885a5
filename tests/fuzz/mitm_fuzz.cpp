// Arbitrary bytes through the MITM module parser and the captured-body decoders: none of them
// may crash, hang or throw (past the inflation cap).
#include "config/mitm_body.cpp"
#include "config/mitm_export.cpp"
#include "config/mitm_loon_reader.cpp"
#include "config/mitm_module.cpp"
#include "config/mitm_qx_reader.cpp"
#include "config/mitm_stash_reader.cpp"
#include "config/mitm_text.cpp"
#include "util/yaml_loader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kolven::config;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    const MitmResources resources{{QStringLiteral("https://cdn.example.com/a.js"), QStringLiteral("a.js")},
                                  {QStringLiteral("mock.json"), QStringLiteral("mock.json")}};
    try {
        const MitmModuleContent content = parseMitmModule(text, {{QStringLiteral("token"), QStringLiteral("x")}}, resources);
        (void)content.isEmpty();
    } catch (const kolven::util::YamlLoadError& e) {
        // An override the YAML loader refuses is reported, never a crash; a syntax error never gets here.
        if (e.kind() == kolven::util::YamlLoadError::Kind::syntax)
            __builtin_trap();
    }

    const kolven::models::MitmBody body{QString::fromLatin1(bytes.toBase64()), size % 2 == 1, {}};
    for (const char* type : {"", "text/html; charset=gbk", "application/json", "application/grpc",
                             "application/x-protobuf", "application/octet-stream"})
        (void)readMitmBody(body, QString::fromLatin1(type));
    (void)mitmGrpcText(bytes, true);
    (void)mitmProtobufText(bytes, true, true);
    try {
        (void)mitmInflate(bytes, 1 << 20);
    } catch (const MitmInflateTooLarge&) {
    }

    kolven::models::MitmExchange exchange;
    exchange.url = text.left(200);
    exchange.method = QStringLiteral("POST");
    exchange.requestHeader[text.left(20)] = {text.mid(20, 40)};
    (void)mitmHar(exchange, body, body, QStringLiteral("0"));
    (void)mitmCurl(exchange, body);
    (void)mitmRawRequest(exchange, body);
    return 0;
}
