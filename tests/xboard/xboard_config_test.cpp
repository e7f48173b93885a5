/*
 * Pins down how a JSON settings document is turned into client settings and an XBoardConfig, and
 * with which error a bad one is refused. Documents go in as text through parse, then either to
 * parseXBoardClientSettings, which gives the normalised keys alone, or to XBoardConfig::fromJson,
 * which also fills the typed fields and the extensions. Refusals come in two kinds: FormatError
 * carries a message that is compared word for word, while TypeError marks a document key of the
 * wrong JSON type. The later tests take an accepted config and check what it derives: server
 * changes, subscription addresses, user agents, refresh intervals and the built-in proxy.
 */
#include "xboard/config_schema.h"
#include "xboard/xboard_config.h"
#include "xboard/xboard_errors.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

Json parse(const char* text)
{
    return Json::parse(text);
}

// Turns a refusal into a comparable string. Only FormatError is caught, so a document that raises
// TypeError escapes and fails the test instead of matching a message. The accepted marker equals
// no expected message, so a document that passes by mistake shows up as a mismatch.
QString formatMessage(const Json& document)
{
    try {
        (void)XBoardConfig::fromJson(document);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<accepted>");
}

// Every message the settings schema and the document checks give, one refused document each.
TEST(XBoardConfigSchema, EveryMessageOfTheSchema)
{
    // Base64 of 16 and of 32 raw bytes. The 128-bit cipher takes the 16-byte key, so the 32-byte
    // one is well-formed Base64 that must still be refused for its length.
    const QString key16 = QString::fromLatin1(QByteArray(16, 'k').toBase64());
    const QString key32 = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    // The document is a std::string because some rows splice in a computed part, such as the
    // 513-character agent or a generated key. Each row should break one rule only, since just the
    // message that reaches formatMessage is compared.
    const struct {
        std::string document;
        const char* message;
    } cases[] = {
        {R"({"RemoteHosts": "https://a.example"})", "Invalid RemoteHosts"},
        {R"({"RemoteHosts": ["https://a.example", 3]})", "Invalid RemoteHosts"},
        {R"({"RemoteHosts": ["  ", ""]})", "Expected 1 to 8 API addresses"},
        {R"({"RemoteHosts": ["https://1.example","https://2.example","https://3.example","https://4.example",
            "https://5.example","https://6.example","https://7.example","https://8.example","https://9.example"]})",
            "Expected 1 to 8 API addresses"},
        {R"({"SubFlag": "clash.meta"})", "Invalid SubFlag"},
        {R"({"SubFlag": null})", "Invalid SubFlag"},
        {R"({"TelegramGroup": 5})", "Invalid TelegramGroup"},
        {R"({"SupportApi": "https://support.example/desk"})", "SupportApi must be an HTTPS origin"},
        {R"({"SupportApi": "https://support.example/?a=1"})", "SupportApi must be an HTTPS origin"},
        {R"({"SupportApi": "http://support.example"})", "SupportApi must be an HTTPS origin"},
        {R"({"SupportApi": "https://me@support.example"})", "SupportApi must be an HTTPS origin"},
        {R"({"UserAgent": "Agent\u00e9"})", "Invalid UserAgent"},
        {R"({"UserAgentAndroid": 1})", "Invalid UserAgentAndroid"},
        {R"({"UserAgentWindows": "tab\tinside"})", "Invalid UserAgentWindows"},
        {R"({"UserAgentMacOS": ")" + std::string(513, 'a') + R"("})", "Invalid UserAgentMacOS"},
        {R"({"UserAgentLinux": null})", "Invalid UserAgentLinux"},
        {R"({"CloudUpdateHours": 0.05})", "Invalid CloudUpdateHours"},
        {R"({"BuiltInProxyMode": "sometimes"})", "Invalid built-in proxy"},
        {R"({"BuiltInProxies": [1,2,3,4,5,6,7]})", "Invalid built-in proxy"},
        {R"({"BuiltInProxies": {"a": 1}})", "Invalid built-in proxy"},
        {R"({"BuiltInProxies": ["http://node.example:80"]})", "Expected a node share link"},
        {R"({"BuiltInProxies": ["trojan://a@b:1\n"]})", "Expected a node share link"},
        {R"({"BuiltInProxies": ["TROJAN://a@b:1"]})", "Expected a node share link"},
        {R"({"BuiltInProxies": [true]})", "Invalid proxy node"},
        {R"({"BuiltInProxies": [{"type": "ss", "server": "", "port": 1}]})", "Invalid proxy node"},
        {R"({"BuiltInProxies": [{"type": "ss", "server": "s", "port": 65536}]})", "Invalid proxy node"},
        {R"({"BuiltInProxies": [{"type": "ss", "server": "s", "port": "x1"}]})", "Invalid proxy node"},
        {R"({"BuiltInProxies": [{"type": "wireguard", "server": "s", "port": 1}]})", "Unsupported proxy fields"},
        {R"({"BuiltInProxies": [{"type": "ss", "server": "s", "port": 1, "dialer-proxy": "x"}]})", "Unsupported proxy fields"},
        {R"({"BuiltInProxies": [{"type": "vless", "server": "s", "port": 1, "ws-opts": {"list": [{"skip-cert-verify": true}]}}]})",
            "Unsupported proxy fields"},
        {R"({"BuiltInProxies": [{"type": "ss", "server": "s", "port": 1, "cipher": "2022-blake3-aes-128-gcm", "password": ")"
                + key32.toStdString() + R"("}]})",
            "Invalid Shadowsocks 2022 key"},
        {R"({"BuiltInProxies": [{"type": "ss", "server": "s", "port": 1, "cipher": "2022-blake3-aes-256-gcm", "password": "not base64!"}]})",
            "Invalid Shadowsocks 2022 key"},
        {R"({"BuiltInProxyMode": "proxy-only"})", "Proxy-only mode requires a node"},
        {R"({"HomePage": "http://site.example"})", "HTTPS address required"},
        {R"({"TelegramGroup": "https://t.example#top"})", "HTTPS address required"},
        {R"({"UpdateFeed": "ftp://feed.example"})", "HTTPS address required"},
        {R"({"RemoteHosts": ["http://panel.example"]})", "HTTPS address required"},
        {R"({"RemoteHosts": ["https://panel.example?x=1"]})", "Invalid panel address"},
        {R"({"RemoteHosts": ["https://panel.example"], "apiPrefix": "https://other.example/api"})", "Invalid panel address"},
        {R"({"RemoteHosts": ["https://panel.example"], "apiPrefix": "/api/%2E%2E"})", "Invalid API path"},
    };
    // Several rows share a message, so the document is printed on a mismatch to tell which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(formatMessage(Json::parse(c.document)), QString::fromLatin1(c.message)) << c.document;

    // The two-key form of a 2022 password passes.
    const Json twoKeys{{"BuiltInProxies", Json::array({Json{{"type", "ss"}, {"server", "s"}, {"port", "8388"},
        {"cipher", "2022-blake3-aes-128-gcm"}, {"password", (key16 + ":" + key16).toStdString()}}})}};
    // Two 16-byte keys joined by a colon are accepted where a single 32-byte key is not, so each
    // part is measured by itself. The port is given as the string 8388 here, which passes too,
    // unlike x1 above.
    EXPECT_EQ(parseXBoardClientSettings(twoKeys)["builtInProxy"]["nodes"].size(), 1u);
}

// These keys raise TypeError, not FormatError, so callers that catch only FormatError will not see
// them. HomePage can fail either way: the number 7 is a type error, while an http address is a
// format error.
TEST(XBoardConfigSchema, WrongTypesOfDocumentKeysAreTypeErrors)
{
    for (const char* text : {R"({"name": 1})", R"({"apiPrefix": []})", R"({"allowServerChange": "yes"})",
             R"({"extensions": []})", R"({"HomePage": 7})", R"({"UpdateFeed": false})"})
        EXPECT_THROW((void)XBoardConfig::fromJson(parse(text)), TypeError) << text;
}

// Hours become whole minutes: 1.5 gives 90 and 24 gives 1440. The value 0.05 would be 3 minutes,
// below the 5 that a twelfth of an hour gives, and 24.01 is past the upper end. Both are refused
// here, whereas remoteRefreshInterval clamps its input.
TEST(XBoardConfigSchema, CloudUpdateHoursBounds)
{
    const struct {
        Json hours;
        // No value means that the hours must be refused.
        std::optional<int> minutes;
    } cases[] = {
        {1.0 / 12.0, 5}, {1.5, 90}, {24, 1440}, {0.05, std::nullopt}, {24.01, std::nullopt}, {"2", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json document{{"CloudUpdateHours", c.hours}};
        if (c.minutes) {
            EXPECT_EQ(parseXBoardClientSettings(document)["remoteRefreshMinutes"], *c.minutes) << c.hours.dump();
        } else {
            EXPECT_THROW((void)parseXBoardClientSettings(document), FormatError) << c.hours.dump();
        }
    }
}

// Text is trimmed before it is judged or compared. Of the four hosts, the second equals the first
// once trimmed and the third is blank, so two remain in their original order.
TEST(XBoardConfigSchema, NormalisedSettings)
{
    const Json settings = parseXBoardClientSettings(parse(R"({
        "RemoteHosts": ["https://a.example", " https://a.example ", "", "https://b.example"],
        "SubFlag": "",
        "TelegramGroup": "  https://t.example/g  ",
        "SupportApi": " https://support.example:8443/ ",
        "UserAgent": "  Kolven/1  ",
        "UserAgentMacOS": "Mac/1",
        "BuiltInProxies": ["vless://id@host:443"],
        "Unknown": 1
    })"));
    EXPECT_EQ(settings["apiUrls"], Json::array({"https://a.example", "https://b.example"}));
    // An empty flag is a setting of its own and is kept, not treated as a missing key.
    EXPECT_EQ(settings["subscriptionFlag"], "");
    EXPECT_EQ(settings["telegramGroup"], "https://t.example/g");
    // The single trailing slash is dropped and the port stays, which leaves a bare origin.
    EXPECT_EQ(settings["supportApi"], "https://support.example:8443");
    EXPECT_EQ(settings["apiUserAgent"], "Kolven/1");
    EXPECT_EQ(settings["apiUserAgents"], Json({{"macos", "Mac/1"}}));
    // Nodes given without a mode select fallback.
    EXPECT_EQ(settings["builtInProxy"], Json({{"mode", "fallback"}, {"nodes", Json::array({"vless://id@host:443"})}}));
    EXPECT_FALSE(settings.contains("Unknown"));
    // Absent keys stay absent. The schema adds no defaults, so an empty document yields an empty
    // object.
    EXPECT_EQ(parseXBoardClientSettings(Json::object()), Json::object());
}

TEST(XBoardConfig, DocumentFieldsAndExtensions)
{
    const XBoardConfig config = XBoardConfig::fromJson(parse(R"({
        "name": "Panel", "RemoteHosts": ["https://a.example/base", "https://b.example"], "SubFlag": "meta",
        "HomePage": "https://site.example", "allowServerChange": false,
        "extensions": {"apiUrls": ["https://dropped.example"], "obfuscationPrefix": "xx", "remoteSources": []}
    })"));
    EXPECT_EQ(config.name, "Panel");
    EXPECT_EQ(config.baseUrl, "https://a.example/base");
    EXPECT_EQ(config.apiPrefix, "/api/v1");
    EXPECT_EQ(config.subscriptionFlag, "meta");
    EXPECT_EQ(config.website, "https://site.example");
    EXPECT_FALSE(config.allowServerChange);
    EXPECT_EQ(config.extensions["apiUrls"], Json::array({"https://a.example/base", "https://b.example"}));
    EXPECT_EQ(config.extensions["replaceApiUrls"], true);
    EXPECT_EQ(config.extensions["obfuscationPrefix"], "xx");
    // An endpoint is baseUrl, apiPrefix and the path joined by slashes, so the /base path of the
    // host is kept. The identity is the same without the path.
    EXPECT_EQ(config.endpoint("user/getSubscribe").toString(), "https://a.example/base/api/v1/user/getSubscribe");
    EXPECT_EQ(config.identity(), "https://a.example/base/api/v1");
    EXPECT_TRUE(config.isConfigured());

    const XBoardConfig empty = XBoardConfig::fromJson(parse(R"({"extensions": {"apiUrls": ["https://x.example"]}})"));
    EXPECT_EQ(empty.baseUrl, "");
    EXPECT_FALSE(empty.isConfigured());
    EXPECT_FALSE(empty.extensions.contains("apiUrls"));
    // The key is written in both cases; false goes with a document that names no hosts.
    EXPECT_EQ(empty.extensions["replaceApiUrls"], false);
}

TEST(XBoardConfig, AddressesFlagsAndAgents)
{
    XBoardConfig config = XBoardConfig::fromJson(parse(R"({"RemoteHosts": ["https://p.example"],
        "UserAgent": "All/1", "UserAgentLinux": "Linux/1", "extensions": {"k": 1}})"));
    // The address is trimmed before it is compared, so this is still the same server and the
    // extensions stay, even though the API prefix changes. Another host, as below, starts with
    // empty extensions.
    EXPECT_EQ(config.withServer(" https://p.example ", "/api/v2").extensions["k"], 1);
    EXPECT_EQ(config.withServer("https://q.example", "/api/v1").extensions, Json::object());
    // Only the outer spaces go; the slashes of the prefix are kept as given.
    EXPECT_EQ(config.withServer("https://q.example", " /x/ ").apiPrefix, "/x/");

    // This config sets no SubFlag, so clash is used. It replaces the flag already in the query
    // rather than adding a second one, and the token is untouched.
    EXPECT_EQ(config.subscriptionUri("https://s.example/sub?token=t&flag=old").toString(),
        "https://s.example/sub?token=t&flag=clash");
    // With an empty flag the address comes back without a flag parameter.
    config.subscriptionFlag.clear();
    EXPECT_EQ(config.subscriptionUri("https://s.example/sub?token=t").toString(), "https://s.example/sub?token=t");
    EXPECT_THROW((void)config.subscriptionUri("http://s.example/sub"), FormatError);

    // The platform's own agent wins, then the general one, and with neither the result is empty.
    EXPECT_EQ(config.userAgentForPlatform("linux"), "Linux/1");
    EXPECT_EQ(config.userAgentForPlatform("macos"), "All/1");
    EXPECT_EQ(XBoardConfig().userAgentForPlatform("macos"), "");

    // A null argument leaves the extension unset, which is how the default is reached.
    const auto interval = [](Json minutes) {
        XBoardConfig c;
        if (!minutes.is_null())
            c.extensions["remoteRefreshMinutes"] = minutes;
        return c.remoteRefreshInterval().count();
    };
    // Stored minutes are clamped to 5 through 1440, so 2 becomes 5 and 5000 becomes 1440. A
    // missing value means 180, and fractions are cut off, so 90.9 gives 90.
    EXPECT_EQ(interval(2), 5);
    EXPECT_EQ(interval(5000), 1440);
    EXPECT_EQ(interval(Json()), 180);
    EXPECT_EQ(interval(90.9), 90);
}

// Nodes alone do not enable the proxy: in direct mode the node is parsed and kept, yet enabled
// stays false. A null mode counts as not given, and skip-cert-verify is accepted when it is false.
TEST(XBoardBuiltinProxy, ModesAndEnabled)
{
    EXPECT_EQ(XBoardBuiltinProxy::parse(Json()), XBoardBuiltinProxy());
    EXPECT_FALSE(XBoardBuiltinProxy::parse(Json()).enabled());
    const auto direct = XBoardBuiltinProxy::parse(parse(R"({"mode": "direct", "nodes": ["ss://a@b:1"]})"));
    EXPECT_EQ(direct.nodes.size(), 1u);
    EXPECT_FALSE(direct.enabled());
    EXPECT_TRUE(XBoardBuiltinProxy::parse(parse(R"({"mode": null, "nodes": [{"type": "trojan", "server": "s",
        "port": 443, "skip-cert-verify": false}]})")).enabled());
    // The settings must be null or an object; a bare mode name is refused.
    EXPECT_THROW((void)XBoardBuiltinProxy::parse(Json("fallback")), FormatError);
}

} // namespace
} // namespace kolven::xboard
