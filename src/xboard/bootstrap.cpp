/*
 * Builds the client configuration in layers: it decodes the shipped document, then merges a remote
 * settings document over it, fetched from a list of sources or taken from the preferences. Loading
 * reads the cache first, because the cached settings also shape the HTTP client that does the
 * fetching, then tries the sources in order and stores the first body that merges. The cache holds
 * the source's body, not the merged result, so a read decodes and merges it again over the
 * configuration passed in. A bad cache entry or source is absorbed, but a malformed source list or
 * shipped document throws.
 */
#include "xboard/bootstrap.h"

#include "xboard/config_schema.h"
#include "xboard/payload.h"
#include "xboard/public_download.h"
#include "xboard/transport.h"
#include "xboard/xboard_errors.h"

#include "platform/runtime/scheduler.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/secure/secret_box.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace kolven::xboard {

namespace {

// Shared by xboardRemoteCacheKey and removePlaintextEntries: entries stored under another prefix
// are neither read nor cleared here.
const QString kCachePrefix = QStringLiteral("xboard.bootstrap.v2.");
constexpr qint64 kMaxDocumentBytes = 1048576;
constexpr Millis kBudget{30000};
constexpr Millis kAttempt{12000};

QString jsonText(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

Json parseObject(const QString& textValue, const char* what)
{
    Json value;
    try {
        value = Json::parse(textValue.toStdString());
    } catch (const Json::exception&) {
        throw FormatError(QStringLiteral("Invalid JSON ") + QLatin1String(what));
    }
    if (!value.is_object())
        throw FormatError(QStringLiteral("Expected a JSON object ") + QLatin1String(what));
    return value;
}

// Hours are cut to whole numbers and then held to 1 to 720: 1.9 gives 1 hour, 0.5 is cut to 0 and
// raised to 1, 5000 gives 720. A missing, non-numeric or non-finite setting means 72. The clamp
// yields a qint64, which the product needs, as 720 hours are 2592000000 ms and exceed a signed
// 32-bit integer.
qint64 maxAgeMs(const XBoardConfig& config)
{
    const Json hours = config.extension("cacheMaxAgeHours");
    double value = hours.is_number() ? hours.get<double>() : 72.0;
    if (!std::isfinite(value))
        value = 72.0;
    return std::clamp<qint64>(qint64(std::trunc(value)), 1, 720) * 3600 * 1000;
}

Json sources(const XBoardConfig& config)
{
    const Json value = config.extension("remoteSources");
    if (value.is_null())
        return Json::array();
    // Null means that no sources are configured; any other value that is not an array is an error
    // in the configuration and throws.
    if (!value.is_array())
        throw TypeError(QStringLiteral("remoteSources"));
    return value;
}

// The arguments are taken by value so that they live in the coroutine's own frame while it is
// suspended on the decryption. A source without a textual "encryption" counts as "plain", and one
// without a textual "key" passes an empty key on. The opened text must be a JSON object before it
// is merged.
QCoro::Task<XBoardConfig> decodeAndMerge(QString body, Json source, XBoardConfig config)
{
    if (!source.is_object())
        throw FormatError(QStringLiteral("Invalid remote source"));
    const QString form = source.contains("encryption") && source["encryption"].is_string() ? jsonText(source["encryption"])
                                                                                           : QStringLiteral("plain");
    const QString key = source.contains("key") && source["key"].is_string() ? jsonText(source["key"]) : QString();
    const QString opened = co_await decryptXBoardPayload(body, form, key);
    co_return mergeXBoardRemoteConfig(config, parseObject(opened, "remote document"));
}

// The stored body sealed with the local configuration key, so share links with passwords
// never rest in the plain preference file.
QCoro::Task<QString> sealBody(QString body)
{
    (void)co_await secure::localConfigEncryption().key();
    // sealSecret takes no key and is not awaited, so the key is fetched by the await before it.
    co_return secure::sealSecret(body);
}

QCoro::Task<std::optional<XBoardConfig>> readCache(XBoardConfig config, XBoardPreferences& preferences)
{
    // Without a panel there is no cache key (its address is part of it).
    if (!config.isConfigured())
        co_return std::nullopt;
    // Whatever fails in this block, be it broken JSON, a body that does not open or a merge that
    // is refused, counts as having no cache, so callers need no error handling.
    try {
        const QString key = xboardRemoteCacheKey(config);
        const std::optional<QString> stored = preferences.getString(key);
        if (!stored)
            co_return std::nullopt;
        const Json entry = Json::parse(stored->toStdString());
        if (!entry.is_object() || !entry.contains("time") || !entry["time"].is_number_integer() || !entry.contains("source")
            || !entry["source"].is_number_integer() || !entry.contains("body") || !entry["body"].is_string())
            co_return std::nullopt;
        // A negative age means the wall clock was set back after the entry was written, and the
        // entry is not used. The limit itself is already too old: with 72 hours an age of
        // 259199999 ms passes and 259200000 does not.
        const qint64 age = runtime::Scheduler::instance().wallClockMs() - entry["time"].get<qint64>();
        if (age < 0 || age >= maxAgeMs(config))
            co_return std::nullopt;
        const Json list = sources(config);
        // The entry names its source by position, which tells decodeAndMerge which encryption and
        // key belong to the body. The position stays right because the source list is part of the
        // cache key, so a changed list looks up a different entry.
        const qint64 index = entry["source"].get<qint64>();
        if (index < 0 || index >= qint64(list.size()))
            co_return std::nullopt;
        QString body = jsonText(entry["body"]);
        const bool sealed = secure::isSealedSecret(body);
        if (sealed) {
            (void)co_await secure::localConfigEncryption().key();
            body = secure::openSecret(body);
        }
        XBoardConfig merged = co_await decodeAndMerge(body, list[std::size_t(index)], config);
        if (!sealed) {
            // An entry from before bodies were sealed: read once, then stored sealed.
            Json resealed = entry;
            // The copy keeps the old "time", so sealing an entry again does not extend its life.
            resealed["body"] = (co_await sealBody(body)).toStdString();
            preferences.setString(key, QString::fromStdString(resealed.dump()));
        }
        co_return merged;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Goes through all entries under the cache prefix, not just the current one, so those of other
// panels and earlier source lists are covered too. A body that starts with a brace is taken as
// readable JSON and its entry is removed. The caller runs this only when all sources are
// encrypted, since otherwise such a body can be a valid one.
void removePlaintextEntries(XBoardPreferences& preferences)
{
    for (const QString& key : preferences.keys()) {
        if (!key.startsWith(kCachePrefix))
            continue;
        try {
            const auto stored = preferences.getString(key);
            if (!stored)
                continue;
            const Json entry = Json::parse(stored->toStdString());
            if (entry.is_object() && entry.contains("body") && entry["body"].is_string()
                && jsonText(entry["body"]).trimmed().startsWith(QLatin1Char('{')))
                preferences.remove(key);
        } catch (...) {
            // An entry that does not parse is not one of the stale ones: it is left alone.
        }
    }
}

// Makes the configuration used only for fetching the remote document. It takes over the base URL
// and the extensions and leaves the other fields at their defaults. With a cache, the cached user
// agents replace the configured ones, even by being absent, and the proxy mode becomes "fallback"
// whatever either side had set.
XBoardConfig bootstrapClientConfig(const XBoardConfig& config, const std::optional<XBoardConfig>& cached)
{
    XBoardConfig out;
    out.baseUrl = config.baseUrl;
    out.extensions = config.extensions;
    if (cached) {
        for (const char* key : {"apiUserAgent", "apiUserAgents"}) {
            out.extensions.erase(key);
            if (cached->extensions.contains(key))
                out.extensions[key] = cached->extensions[key];
        }
        Json nodes = cached->builtInProxy().nodes;
        for (const auto& node : config.builtInProxy().nodes)
            nodes.push_back(node);
        // Cached nodes come first, then the configured ones, cut to kMaxNodes because
        // XBoardBuiltinProxy::parse refuses a longer list. With 4 cached and 4 configured nodes,
        // all the cached ones and the first 2 configured ones remain.
        Json first = Json::array();
        for (std::size_t i = 0; i < nodes.size() && i < std::size_t(XBoardBuiltinProxy::kMaxNodes); ++i)
            first.push_back(nodes[i]);
        out.extensions["builtInProxy"] = Json{{"mode", "fallback"}, {"nodes", first}};
    }
    return out;
}

} // namespace

QCoro::Task<XBoardConfig> decodeXBoardAssetConfig(QString assetText, QString buildKey)
{
    Json document = parseObject(assetText, "client asset");
    // The mere presence of "encryption" makes this a wrapper, so a null or unknown value there
    // throws and is not read as a plain document. The opened text replaces the wrapper and is not
    // unwrapped a second time.
    if (document.contains("encryption")) {
        if (document["encryption"] != "aes-gcm" || !document.contains("payload") || !document["payload"].is_string())
            throw FormatError(QStringLiteral("Invalid encrypted client asset"));
        const QString opened = co_await decryptXBoardPayload(jsonText(document["payload"]), QStringLiteral("aes-gcm"), buildKey);
        document = parseObject(opened, "client asset");
    }
    co_return XBoardConfig::fromJson(document);
}

QString xboardRemoteCacheKey(const XBoardConfig& config)
{
    // The pair is hashed as a JSON array, which keeps the two parts distinct. The JSON type keeps
    // insertion order, so even reordering the fields of a source gives another key and leaves the
    // old entry unused.
    const Json pair = Json::array({config.identity().toStdString(), config.extension("remoteSources")});
    return kCachePrefix
        + QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(pair.dump()), QCryptographicHash::Sha256).toHex());
}

// Works on copies and returns a new configuration, so a refused document leaves nothing half
// applied.
XBoardConfig mergeXBoardRemoteConfig(const XBoardConfig& config, const Json& remote)
{
    if (remote.contains("schemaVersion") && !remote["schemaVersion"].is_null() && remote["schemaVersion"] != Json(1))
        throw FormatError(QStringLiteral("Unsupported remote config version"));
    const Json settings = parseXBoardClientSettings(remote);
    // A JSON object without one known setting is refused, so a source that answers with something
    // unrelated counts as failed and the next one gets its turn.
    if (settings.empty())
        throw FormatError(QStringLiteral("No client settings"));
    Json extensions = config.extensions;
    for (const char* key : {"apiUserAgent", "remoteRefreshMinutes", "supportApi"})
        if (settings.contains(key))
            extensions[key] = settings[key];
    if (settings.contains("apiUserAgents")) {
        // Agents are merged by platform: if the configuration has windows and linux and the
        // document only windows, the linux agent is kept.
        Json agents = config.extension("apiUserAgents").is_object() ? config.extension("apiUserAgents") : Json::object();
        for (const auto& [platform, agent] : settings["apiUserAgents"].items())
            agents[platform] = agent;
        extensions["apiUserAgents"] = agents;
    }
    if (settings.contains("apiUrls")) {
        const Json& urls = settings["apiUrls"];
        if (!urls.is_array() || urls.empty() || urls.size() > 8)
            throw FormatError(QStringLiteral("Invalid remote API servers"));
        // The result is dropped; the call is made only so that an unusable address can throw
        // before the list is stored.
        for (const auto& url : urls)
            (void)config.withServer(jsonText(url), config.apiPrefix).endpoint(QString());
        extensions["apiUrls"] = urls;
        extensions["replaceApiUrls"] = true;
    }
    if (settings.contains("updateFeed")) {
        const Json& feed = settings["updateFeed"];
        if (!feed.is_string())
            throw TypeError(QStringLiteral("UpdateFeed"));
        // An empty feed skips the address check but is still stored, so a remote document can
        // blank the configured feed.
        if (!feed.get<std::string>().empty())
            (void)XBoardConfig::secureUri(jsonText(feed));
        extensions["updateFeed"] = feed;
    }
    if (settings.contains("builtInProxy"))
        extensions["builtInProxy"] = XBoardBuiltinProxy::parse(settings["builtInProxy"]).toJson();
    // A missing or null setting keeps the current value, while an empty text replaces it. The type
    // check is needed because parseXBoardClientSettings passes HomePage on as it came.
    const auto textSetting = [&settings](const char* key, const QString& fallback) {
        if (!settings.contains(key) || settings[key].is_null())
            return fallback;
        if (!settings[key].is_string())
            throw TypeError(QString::fromLatin1(key));
        return jsonText(settings[key]);
    };
    XBoardConfig out = config;
    out.website = textSetting("website", config.website);
    out.telegramGroup = textSetting("telegramGroup", config.telegramGroup);
    // The final values are checked, so a link inherited from the configuration has to pass as well
    // as a remote one.
    for (const QString& link : {out.website, out.telegramGroup})
        if (!link.isEmpty())
            (void)XBoardConfig::secureUri(link);
    out.subscriptionFlag = textSetting("subscriptionFlag", config.subscriptionFlag);
    out.extensions = std::move(extensions);
    return out;
}

QCoro::Task<XBoardConfig> restoreXBoardRemoteConfig(XBoardConfig config, XBoardPreferences& preferences)
{
    const std::optional<XBoardConfig> cached = co_await readCache(config, preferences);
    co_return cached ? *cached : config;
}

QCoro::Task<XBoardConfig> loadXBoardRemoteConfig(XBoardConfig config, XBoardPreferences& preferences)
{
    const Json list = sources(config);
    if (list.empty())
        co_return config;
    const bool allSealed = std::all_of(list.begin(), list.end(),
        [](const Json& s) { return s.is_object() && s.contains("encryption") && s["encryption"] == "aes-gcm"; });
    // This comes before readCache so that a readable entry left from a time with plain sources is
    // gone before the lookup.
    if (allSealed)
        removePlaintextEntries(preferences);
    const QString key = xboardRemoteCacheKey(config);
    const std::optional<XBoardConfig> cached = co_await readCache(config, preferences);
    auto client = createXBoardDio(bootstrapClientConfig(config, cached));

    auto& scheduler = runtime::Scheduler::instance();
    const Millis started = scheduler.now();
    for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
        // The attempts share one budget: if the first two sources hang for 12 s each, the third
        // gets the remaining 6 s and a fourth is not tried.
        const Millis remaining = kBudget - (scheduler.now() - started);
        if (remaining <= Millis(0))
            break;
        // Each source gets its own token, so a timeout on one does not cancel the next. The
        // timer's callback shares ownership of it.
        auto token = std::make_shared<CancelToken>();
        runtime::Timer limit;
        limit.start(std::min(kAttempt, remaining), [token] { token->cancel(); });
        std::optional<XBoardConfig> result;
        try {
            const Json& source = list[i];
            if (!source.is_object() || !source.contains("url") || !source["url"].is_string())
                throw FormatError(QStringLiteral("Invalid remote source"));
            const QUrl url = XBoardConfig::secureUri(jsonText(source["url"]));
            XBoardDownloadOptions options;
            options.cancel = token;
            options.maxBytes = kMaxDocumentBytes;
            const XBoardDownload download = co_await downloadXBoardPublic(client, url.toString(QUrl::FullyEncoded), options);
            const QString body = download.text();
            // The limit is checked again on the UTF-8 form of the text, which is what gets stored
            // and need not be as long as the bytes received.
            if (body.toUtf8().size() > kMaxDocumentBytes)
                throw FormatError(QStringLiteral("Config too large"));
            // Merging comes before storing, so a body that does not open or is refused cannot
            // overwrite the last good entry.
            XBoardConfig merged = co_await decodeAndMerge(body, source, config);
            const Json entry{{"time", scheduler.wallClockMs()}, {"source", i},
                {"body", (co_await sealBody(body)).toStdString()}};
            if (!preferences.setString(key, QString::fromStdString(entry.dump())))
                throw XBoardException(XBoardFailure::storage);
            // Set last, so a source whose body could not be stored counts as failed and the loop
            // moves on.
            result = std::move(merged);
        } catch (...) {
            // The next source is tried; a failed source is not reported.
        }
        // Reached after success and failure alike, because the catch block swallows the error; the
        // timer must not outlive its attempt.
        limit.cancel();
        token->cancel();
        if (result) {
            client->close();
            co_return *result;
        }
    }
    client->close();
    co_return cached ? *cached : config;
}

} // namespace kolven::xboard
