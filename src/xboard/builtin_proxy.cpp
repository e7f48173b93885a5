/*
 * Checks a proxy setting and keeps it as a mode and a node list. It is all or nothing: the first
 * node refused throws FormatError for the whole value. parse settles the mode and the size of the
 * list, then passes each node to checkNode, which accepts either a share link or an object with a
 * known type, a server, a valid port and no forbidden field. Accepted nodes are stored unchanged,
 * so what toJson writes for a parsed value can be parsed again.
 */
#include "xboard/builtin_proxy.h"

#include "xboard/xboard_errors.h"

#include <QRegularExpression>

#include <array>

namespace kolven::xboard {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw FormatError(QString::fromLatin1(message));
}

bool isShareLink(const Json& node)
{
    static const QRegularExpression scheme(
        QStringLiteral("^(ss|ssr|vmess|vless|trojan|hysteria|hysteria2|hy2|tuic|anytls)://"));
    const QString text = QString::fromStdString(node.get<std::string>());
    return text.size() <= 32768 && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))
        && scheme.match(text).hasMatch();
}

// Fields that would let a panel-supplied node reach local interfaces, files or other chains,
// or switch certificate checks off.
bool isSafe(const Json& value)
{
    // Names are compared exactly and at any depth, as the function calls itself for nested objects
    // and arrays.
    static const std::array<const char*, 9> unsafe = {"dialer-proxy", "interface-name", "routing-mark", "certificate",
        "private-key", "ca", "ca-file", "client-cert", "client-key"};
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            for (const char* name : unsafe)
                if (key == name)
                    return false;
            // Only a literal false is accepted here; 0, null or the text "false" refuse the node.
            if (key == "skip-cert-verify" && inner != Json(false))
                return false;
            if (!isSafe(inner))
                return false;
        }
        return true;
    }
    if (value.is_array()) {
        for (const auto& inner : value)
            if (!isSafe(inner))
                return false;
    }
    return true;
}

// Applies to the three 2022 ciphers only; nodes with another type or cipher return early without a
// look at the password.
void checkShadowsocks2022(const Json& node)
{
    if (!node.contains("type") || node["type"] != "ss" || !node.contains("cipher") || !node["cipher"].is_string())
        return;
    const std::string cipher = node["cipher"].get<std::string>();
    int keyLength = 0;
    if (cipher == "2022-blake3-aes-128-gcm")
        keyLength = 16;
    else if (cipher == "2022-blake3-aes-256-gcm" || cipher == "2022-blake3-chacha20-poly1305")
        keyLength = 32;
    else
        return;
    const Json password = node.contains("password") ? node["password"] : Json();
    if (!password.is_string() || password.get<std::string>().empty())
        fail("Invalid Shadowsocks 2022 key");
    const QByteArray text = QByteArray::fromStdString(password.get<std::string>());
    // The password may hold several keys joined by colons, and each must decode to the cipher's
    // full length: 16 bytes, or 24 Base64 characters with padding, for aes-128, and 32 bytes for
    // the other two. A trailing colon leaves an empty piece and is refused.
    for (const QByteArray& piece : text.split(':')) {
        const auto decoded = QByteArray::fromBase64Encoding(piece, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || piece.isEmpty() || decoded.decoded.size() != keyLength)
            fail("Invalid Shadowsocks 2022 key");
    }
}

// Numbers and texts are brought to one text form and judged by the same rule. "443" and 443 pass,
// 443.0 fails the pattern, "-1" matches the pattern but fails the range, and a text too long for a
// 64-bit integer fails the conversion.
bool validPort(const Json& port)
{
    QString text;
    if (port.is_number_integer())
        text = QString::number(port.get<long long>());
    else if (port.is_number_float())
        text = QString::number(port.get<double>(), 'f', 1); // "443.0" is no integer text
    else if (port.is_string())
        text = QString::fromStdString(port.get<std::string>());
    else
        return false;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return false;
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    return ok && value >= 1 && value <= 65535;
}

void checkNode(const Json& node)
{
    if (node.is_string()) {
        if (!isShareLink(node))
            fail("Expected a node share link");
        return;
    }
    if (!node.is_object())
        fail("Invalid proxy node");
    checkShadowsocks2022(node);
    // Indexing a const Json by a key it lacks is undefined, so lookups are guarded by contains and
    // a missing field becomes null, which the type tests below refuse.
    const Json type = node.contains("type") ? node["type"] : Json();
    const Json server = node.contains("server") ? node["server"] : Json();
    if (!type.is_string() || !server.is_string() || server.get<std::string>().empty() || !node.contains("port")
        || !validPort(node["port"]))
        fail("Invalid proxy node");
    static const std::array<const char*, 12> types = {"ss", "ssr", "vmess", "vless", "trojan", "snell", "http", "socks5",
        "hysteria", "hysteria2", "tuic", "anytls"};
    bool known = false;
    for (const char* name : types)
        known = known || type == name;
    if (!known || !isSafe(node))
        fail("Unsupported proxy fields");
}

} // namespace

XBoardBuiltinProxy XBoardBuiltinProxy::parse(const Json& value)
{
    if (value.is_null())
        return {};
    if (!value.is_object())
        fail("Invalid built-in proxy");
    const Json mode = value.contains("mode") && !value["mode"].is_null() ? value["mode"] : Json("fallback");
    // A null mode or node list counts as absent and takes its default.
    const Json nodes = value.contains("nodes") && !value["nodes"].is_null() ? value["nodes"] : Json::array();
    if (!(mode == "fallback" || mode == "proxy-only" || mode == "direct") || !nodes.is_array()
        || nodes.size() > kMaxNodes)
        fail("Invalid built-in proxy");
    // Nodes are checked in "direct" mode too, although enabled() is false there.
    for (const auto& node : nodes)
        checkNode(node);
    XBoardBuiltinProxy out;
    out.mode = QString::fromStdString(mode.get<std::string>());
    out.nodes = nodes;
    // Without a node this mode would have no route at all; the other two modes accept an empty
    // list.
    if (out.mode == QLatin1String("proxy-only") && out.nodes.empty())
        fail("Proxy-only mode requires a node");
    return out;
}

Json XBoardBuiltinProxy::toJson() const
{
    return Json{{"mode", mode.toStdString()}, {"nodes", nodes}};
}

} // namespace kolven::xboard
