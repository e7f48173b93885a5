/*
 * Turns a JSON configuration document into one value object and derives the panel's addresses from
 * it. fromJson lets parseXBoardClientSettings check the client settings, lays the result over the
 * raw extensions, and then runs the configured addresses through secureUri or endpoint, so a bad
 * one fails at load. Later, endpoint and subscriptionUri build request addresses, while the user
 * agent, refresh interval and proxy getters look up the merged extensions through extension().
 * withServer makes a changed copy and leaves the original as it was.
 */
#include "xboard/xboard_config.h"

#include "xboard/config_schema.h"
#include "xboard/xboard_errors.h"

#include "util/platform_info.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace kolven::xboard {

namespace {

// A missing key and an explicit null both give the fallback, but an empty string counts as a
// value: "apiPrefix": "" replaces the default "/api/v1". A value of another type throws TypeError
// with the key as its text.
QString textOr(const Json& document, const char* key, const QString& fallback)
{
    if (!document.contains(key) || document[key].is_null())
        return fallback;
    if (!document[key].is_string())
        throw TypeError(QString::fromLatin1(key));
    return QString::fromStdString(document[key].get<std::string>());
}

QStringList segments(const QString& path)
{
    QStringList out;
    // Dropping empty pieces makes extra slashes harmless: "/api//v1/" gives "api" and "v1", and
    // "/" gives an empty list. endpoint relies on this to join lists without doubled slashes.
    for (const QString& piece : path.split(QLatin1Char('/')))
        if (!piece.isEmpty())
            out << piece;
    return out;
}

} // namespace

QString xboardPlatformName()
{
    return util::PlatformInfo::current().name;
}

QUrl XBoardConfig::secureUri(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A relative address fails here because its scheme is empty. A query is let through, since
    // subscription addresses may carry one; endpoint refuses it for the base address itself.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasFragment())
        throw FormatError(QStringLiteral("HTTPS address required"));
    return url;
}

XBoardConfig XBoardConfig::fromJson(const Json& document)
{
    if (!document.is_object())
        throw TypeError(QStringLiteral("configuration document"));
    const Json settings = parseXBoardClientSettings(document);

    Json extensions = Json::object();
    if (document.contains("extensions") && !document["extensions"].is_null()) {
        if (!document["extensions"].is_object())
            throw TypeError(QStringLiteral("extensions"));
        extensions = document["extensions"];
    }
    // These keys are taken from the parsed settings alone: the raw entry is erased first, so a
    // value under "extensions" that the parser did not return cannot survive. Keys outside this
    // list pass through unchanged.
    for (const char* key : {"apiUrls", "apiUserAgent", "apiUserAgents", "remoteRefreshMinutes", "builtInProxy",
             "supportApi", "updateFeed"}) {
        extensions.erase(key);
        if (settings.contains(key))
            extensions[key] = settings[key];
    }
    // Overwrites an entry of the same name in the document. An empty apiUrls list still counts as
    // present and gives true.
    extensions["replaceApiUrls"] = settings.contains("apiUrls");

    XBoardConfig config;
    config.name = textOr(document, "name", config.name);
    // The first listed server becomes the active one. With no list or an empty one baseUrl stays
    // empty and isConfigured() answers false.
    if (extensions.contains("apiUrls") && !extensions["apiUrls"].empty())
        config.baseUrl = QString::fromStdString(extensions["apiUrls"][0].get<std::string>());
    config.apiPrefix = textOr(document, "apiPrefix", config.apiPrefix);
    config.subscriptionFlag = textOr(settings, "subscriptionFlag", config.subscriptionFlag);
    config.website = textOr(settings, "website", QString());
    config.telegramGroup = textOr(settings, "telegramGroup", QString());
    if (document.contains("allowServerChange") && !document["allowServerChange"].is_null()) {
        if (!document["allowServerChange"].is_boolean())
            throw TypeError(QStringLiteral("allowServerChange"));
        config.allowServerChange = document["allowServerChange"].get<bool>();
    }
    config.extensions = std::move(extensions);

    // secureUri is called for its exception only, so the result is dropped. An empty link means
    // none was given and is accepted.
    if (!config.website.isEmpty())
        (void)secureUri(config.website);
    if (!config.telegramGroup.isEmpty())
        (void)secureUri(config.telegramGroup);
    if (config.extensions.contains("updateFeed")) {
        const Json& feed = config.extensions["updateFeed"];
        if (!feed.is_null() && !feed.is_string())
            throw TypeError(QStringLiteral("UpdateFeed"));
        if (feed.is_string() && !feed.get<std::string>().empty())
            (void)secureUri(QString::fromStdString(feed.get<std::string>()));
    }
    // Each listed server is tried with the shared prefix, not just the first, so an unusable one
    // is found now and not when it is switched to.
    if (config.extensions.contains("apiUrls"))
        for (const auto& server : config.extensions["apiUrls"])
            (void)config.withServer(QString::fromStdString(server.get<std::string>()), config.apiPrefix).endpoint(QString());
    return config;
}

QUrl XBoardConfig::endpoint(const QString& path) const
{
    // An empty baseUrl throws here, and so does identity(), which is built on this method;
    // isConfigured() tells beforehand.
    QUrl base = secureUri(baseUrl.trimmed());
    // Pieces are percent-decoded before the comparison, so "/api/%2e%2e/v1" is refused just like
    // "/api/../v1". Such a segment could lead out of the base path.
    for (const QString& piece : apiPrefix.split(QLatin1Char('/'))) {
        const QString decoded = QUrl::fromPercentEncoding(piece.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            throw FormatError(QStringLiteral("Invalid API path"));
    }
    const QUrl prefix(apiPrefix, QUrl::StrictMode);
    const QStringList prefixSegments = segments(prefix.path(QUrl::FullyEncoded));
    const bool dotted = std::any_of(prefixSegments.begin(), prefixSegments.end(),
        [](const QString& s) { return s == QLatin1String(".") || s == QLatin1String(".."); });
    // The prefix has to be a bare path. A text like "//other/api" would parse with "other" as its
    // authority and is refused.
    if (base.hasQuery() || base.hasFragment() || !prefix.isValid() || !prefix.authority().isEmpty()
        || !prefix.scheme().isEmpty() || prefix.hasQuery() || prefix.hasFragment() || dotted)
        throw FormatError(QStringLiteral("Invalid panel address"));
    // A base path "/panel/", prefix "/api/v1" and path "user/info" give "/panel/api/v1/user/info".
    // A trailing slash in any of them is lost.
    QStringList all = segments(base.path(QUrl::FullyEncoded)) + prefixSegments + segments(path);
    base.setPath(all.isEmpty() ? QString() : QLatin1Char('/') + all.join(QLatin1Char('/')), QUrl::TolerantMode);
    return base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

XBoardConfig XBoardConfig::withServer(const QString& server, const QString& prefix) const
{
    XBoardConfig out = *this;
    out.baseUrl = server.trimmed();
    out.apiPrefix = prefix.trimmed();
    // Extensions belong to the server they were loaded for, so a new address drops them and the
    // getters fall back to their defaults. Changing the prefix alone keeps them. The comparison is
    // textual: surrounding blanks do not matter, a trailing slash does.
    if (out.baseUrl != baseUrl.trimmed())
        out.extensions = Json::object();
    return out;
}

QUrl XBoardConfig::subscriptionUri(const QString& address) const
{
    QUrl url = secureUri(address);
    if (!subscriptionFlag.isEmpty()) {
        QUrlQuery query(url);
        // Removing first keeps a single flag: with the default, "flag=a&x=1" becomes
        // "x=1&flag=clash". An empty subscriptionFlag leaves the address's own flag in place.
        query.removeAllQueryItems(QStringLiteral("flag"));
        query.addQueryItem(QStringLiteral("flag"), subscriptionFlag);
        url.setQuery(query);
    }
    return url;
}

QString XBoardConfig::userAgentForPlatform(const QString& platform) const
{
    const Json agents = extension("apiUserAgents");
    const std::string key = platform.toStdString();
    // An empty or non-text platform entry is passed over in favour of the common apiUserAgent,
    // which may itself be empty.
    if (agents.is_object() && agents.contains(key) && agents[key].is_string() && !agents[key].get<std::string>().empty())
        return QString::fromStdString(agents[key].get<std::string>());
    return extensionText("apiUserAgent");
}

std::chrono::minutes XBoardConfig::remoteRefreshInterval() const
{
    const Json minutes = extension("remoteRefreshMinutes");
    double value = minutes.is_number() ? minutes.get<double>() : 180.0;
    if (!std::isfinite(value))
        value = 180.0;
    // The fraction is cut before the limits apply: 90.7 gives 90, 4.9 gives 4 and then 5, and 2000
    // gives 1440.
    return std::chrono::minutes(std::clamp<long long>(static_cast<long long>(std::trunc(value)), 5, 1440));
}

XBoardBuiltinProxy XBoardConfig::builtInProxy() const
{
    return XBoardBuiltinProxy::parse(extension("builtInProxy"));
}

Json XBoardConfig::extension(const char* key) const
{
    // The contains() test must come first, because operator[] on a const object does not allow a
    // missing key. Callers cannot tell an absent key from one stored as null.
    return extensions.is_object() && extensions.contains(key) ? extensions[key] : Json();
}

QString XBoardConfig::extensionText(const char* key) const
{
    const Json value = extension(key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace kolven::xboard
