/*
 * Translates the fields of a client settings document into the names used by the configuration's
 * extensions, such as RemoteHosts into apiUrls. Only fields that are present reach the result, so
 * mergeXBoardRemoteConfig can tell an unset value from an empty one and keep its own. Unknown
 * names are skipped, and a field that fails its check throws, which discards the whole document.
 * HomePage and UpdateFeed are copied unchecked, and the merge examines them.
 */
#include "xboard/config_schema.h"

#include "xboard/builtin_proxy.h"
#include "xboard/xboard_errors.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <cmath>

namespace kolven::xboard {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw FormatError(message);
}

QString settingText(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

Json remoteHosts(const Json& value)
{
    if (!value.is_array())
        fail(QStringLiteral("Invalid RemoteHosts"));
    Json out = Json::array();
    for (const auto& entry : value) {
        if (!entry.is_string())
            fail(QStringLiteral("Invalid RemoteHosts"));
        // Blank and repeated entries are dropped before the count, so ten entries with three
        // repeats leave seven and pass, while a list of blanks fails as empty. Repeats are found
        // by exact text, so two spellings of one address count as two.
        const std::string trimmed = settingText(entry).trimmed().toStdString();
        if (trimmed.empty() || std::find(out.begin(), out.end(), Json(trimmed)) != out.end())
            continue;
        out.push_back(trimmed);
    }
    if (out.empty() || out.size() > 8)
        fail(QStringLiteral("Expected 1 to 8 API addresses"));
    return out;
}

Json supportApi(const Json& value)
{
    const QString message = QStringLiteral("SupportApi must be an HTTPS origin");
    if (!value.is_string())
        fail(message);
    const QUrl url(settingText(value).trimmed(), QUrl::StrictMode);
    const QString path = url.path();
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment() || !(path.isEmpty() || path == QLatin1String("/")))
        fail(message);
    // Removing the path makes an origin with a closing slash and one without it give the same
    // text. A port is kept.
    return url.adjusted(QUrl::RemovePath).toString(QUrl::FullyEncoded).toStdString();
}

Json userAgent(const Json& value, const char* key)
{
    const QString message = QStringLiteral("Invalid ") + QLatin1String(key);
    if (!value.is_string())
        fail(message);
    const QString agent = settingText(value);
    if (agent.size() > 512)
        fail(message);
    // Only printable ASCII is accepted, and the test runs before trimming, so a trailing tab or
    // line break is refused and not quietly removed. The 512 limit also counts outer spaces.
    for (QChar c : agent)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            fail(message);
    return agent.trimmed().toStdString();
}

Json cloudUpdateMinutes(const Json& value)
{
    const QString message = QStringLiteral("Invalid CloudUpdateHours");
    if (!value.is_number())
        fail(message);
    // The lower bound of a twelfth of an hour is 5 minutes and the upper one 1440. The result is
    // rounded to whole minutes, so 0.5 gives 30 and 0.11, which is 6.6 minutes, gives 7.
    const double hours = value.get<double>();
    if (!std::isfinite(hours) || hours < 1.0 / 12.0 || hours > 24.0)
        fail(message);
    return static_cast<long long>(std::llround(hours * 60.0));
}

} // namespace

Json parseXBoardClientSettings(const Json& document)
{
    Json out = Json::object();
    // A value that is not an object gives an empty result instead of an error; the merge refuses
    // empty settings itself.
    if (!document.is_object())
        return out;
    // A null field counts as present, so a null UserAgent or SubFlag throws where a missing one is
    // skipped.
    const auto present = [&document](const char* key) { return document.contains(key); };
    if (present("RemoteHosts"))
        out["apiUrls"] = remoteHosts(document["RemoteHosts"]);
    if (present("SubFlag")) {
        // The pattern allows an empty flag, which lets a document clear the configured one.
        static const QRegularExpression flag(QStringLiteral("^[a-zA-Z0-9_-]{0,64}$"));
        const Json& value = document["SubFlag"];
        if (!value.is_string() || !flag.match(settingText(value)).hasMatch())
            fail(QStringLiteral("Invalid SubFlag"));
        out["subscriptionFlag"] = value;
    }
    if (present("HomePage"))
        out["website"] = document["HomePage"];
    if (present("TelegramGroup")) {
        const Json& value = document["TelegramGroup"];
        if (!value.is_string())
            fail(QStringLiteral("Invalid TelegramGroup"));
        out["telegramGroup"] = settingText(value).trimmed().toStdString();
    }
    if (present("SupportApi"))
        out["supportApi"] = supportApi(document["SupportApi"]);
    if (present("UpdateFeed"))
        out["updateFeed"] = document["UpdateFeed"];
    if (present("UserAgent"))
        out["apiUserAgent"] = userAgent(document["UserAgent"], "UserAgent");
    static const std::pair<const char*, const char*> platforms[] = {{"UserAgentAndroid", "android"},
        {"UserAgentWindows", "windows"}, {"UserAgentMacOS", "macos"}, {"UserAgentLinux", "linux"}};
    Json agents = Json::object();
    for (const auto& [key, platform] : platforms)
        if (present(key))
            agents[platform] = userAgent(document[key], key);
    // Left out when no platform is set, so that an empty object does not make an otherwise empty
    // document look as if it had settings.
    if (!agents.empty())
        out["apiUserAgents"] = agents;
    if (present("CloudUpdateHours"))
        out["remoteRefreshMinutes"] = cloudUpdateMinutes(document["CloudUpdateHours"]);
    // Either field is enough, and the other takes its default. The pair is checked together, so a
    // mode of "proxy-only" without any nodes throws.
    if (present("BuiltInProxies") || present("BuiltInProxyMode")) {
        const auto orDefault = [&document](const char* key, Json fallback) {
            return document.contains(key) && !document[key].is_null() ? document[key] : fallback;
        };
        const Json proxy{{"mode", orDefault("BuiltInProxyMode", "fallback")},
            {"nodes", orDefault("BuiltInProxies", Json::array())}};
        out["builtInProxy"] = XBoardBuiltinProxy::parse(proxy).toJson();
    }
    return out;
}

} // namespace kolven::xboard
