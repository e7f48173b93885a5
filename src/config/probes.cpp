/*
 * Asks the core for the outbound IP and for the reachability of services, and turns its answers
 * into model types. For the IP, lookupOutboundIp sends the URLs of ipInfoSources, and
 * parseOutboundIp later uses the URL in the result to find the matching reader in the same table.
 * For services, checkServices sends wire names from serviceTargets, and serviceChecksOf maps the
 * names in the answer back to targets. Both tables are built on first use and do not change
 * afterwards.
 */
#include "config/probes.h"

#include "models/format_error.h"
#include "util/json_depth.h"

#include <algorithm>

namespace kolven::config {

namespace {

using models::Json;

// Malformed text, too deep nesting and a top level that is not an object all end as the same
// FormatError, so parseOutboundIp has one exception type to handle.
Json jsonObject(const QString& body)
{
    Json json;
    try {
        const std::string bytes = body.toStdString();
        // The depth is checked on the raw bytes first, so an excessively nested answer is never
        // built into a tree.
        if (util::scanJsonText(bytes).tooDeep)
            throw models::FormatError(QStringLiteral("invalid json"));
        json = Json::parse(bytes);
    } catch (const Json::exception&) {
        throw models::FormatError(QStringLiteral("invalid json"));
    }
    // Arrays, numbers and null are valid JSON too, but the readers look up members by name.
    if (!json.is_object())
        throw models::FormatError(QStringLiteral("invalid json"));
    return json;
}

// The IP-information answers are read by the data model's readers; this gives them the object.
IpInfoReader jsonReader(models::IpInfo (*read)(const Json&))
{
    // The function pointer is captured by value, so the reader can live in the static table after
    // this call returns.
    return [read](const QString& body) { return read(jsonObject(body)); };
}

} // namespace

// The rows must follow the order of the enum, because serviceTargetInfo uses the enum value as
// index: netflix is 6 and takes the seventh row. The icon name can differ from the wire name, as
// it does for chatgpt and claude.
const std::vector<ServiceTargetInfo>& serviceTargets()
{
    static const std::vector<ServiceTargetInfo> targets = {
        {ServiceTarget::google, "google", "Google", "google"},
        {ServiceTarget::github, "github", "GitHub", "github"},
        {ServiceTarget::youtube, "youtube", "YouTube", "youtube"},
        {ServiceTarget::chatgpt, "chatgpt", "ChatGPT", "openai"},
        {ServiceTarget::claude, "claude", "Claude", "anthropic"},
        {ServiceTarget::gemini, "gemini", "Gemini", "gemini"},
        {ServiceTarget::netflix, "netflix", "Netflix", "netflix"},
        {ServiceTarget::disneyPlus, "disney-plus", "Disney+", "disneyplus"},
        {ServiceTarget::primeVideo, "prime-video", "Prime Video", "primevideo"},
        {ServiceTarget::spotify, "spotify", "Spotify", "spotify"},
        {ServiceTarget::tiktok, "tiktok", "TikTok", "tiktok"},
        {ServiceTarget::discord, "discord", "Discord", "discord"},
        {ServiceTarget::bilibili, "bilibili", "Bilibili", "bilibili"},
    };
    return targets;
}

// The index is not checked, so the target has to be one of the enum's named values.
const ServiceTargetInfo& serviceTargetInfo(ServiceTarget target) { return serviceTargets()[std::size_t(target)]; }

// The match is exact, including case. An unknown name gives no target, which lets callers skip
// names that this build does not have.
std::optional<ServiceTarget> serviceTargetByWireName(const QString& name)
{
    for (const auto& info : serviceTargets())
        if (name == QLatin1String(info.wireName))
            return info.target;
    return std::nullopt;
}

QString serviceTargetIconPath(ServiceTarget target)
{
    return QStringLiteral("assets/images/services/%1.svg").arg(QLatin1String(serviceTargetInfo(target).iconName));
}

std::vector<ServiceTarget> orderServiceTargets(const QStringList& savedOrder)
{
    std::vector<ServiceTarget> out;
    // The search is linear, which is fine for a list this short. Of a name saved twice the first
    // position counts: netflix, x, netflix gives netflix, then google, github and the rest. A
    // target added later lands behind the saved ones.
    auto kept = [&](ServiceTarget t) { return std::find(out.begin(), out.end(), t) != out.end(); };
    for (const QString& name : savedOrder)
        if (auto target = serviceTargetByWireName(name); target && !kept(*target))
            out.push_back(*target);
    for (const auto& info : serviceTargets())
        if (!kept(info.target))
            out.push_back(info.target);
    return out;
}

// The URL doubles as the key for finding the reader, so it must be the exact string that was sent.
// The first source answers in plain text and takes the body directly; the others go through
// jsonReader.
const std::vector<std::pair<QString, IpInfoReader>>& ipInfoSources()
{
    static const std::vector<std::pair<QString, IpInfoReader>> sources = {
        {QStringLiteral("https://www.cloudflare.com/cdn-cgi/trace"), models::IpInfo::fromCloudflareTrace},
        {QStringLiteral("https://api.ip.sb/geoip"), jsonReader(models::IpInfo::fromIpSbJson)},
        {QStringLiteral("https://ipinfo.io/json"), jsonReader(models::IpInfo::fromIpInfoIoJson)},
        {QStringLiteral("https://ipwho.is/"), jsonReader(models::IpInfo::fromIpWhoIsJson)},
        {QStringLiteral("https://get.geojs.io/v1/ip/geo.json"), jsonReader(models::IpInfo::fromGeoJsJson)},
        {QStringLiteral("https://api.country.is/"), jsonReader(models::IpInfo::fromCountryIsJson)},
        {QStringLiteral("https://api.ipquery.io/?format=json"), jsonReader(models::IpInfo::fromIpQueryJson)},
        {QStringLiteral("https://ident.me/json"), jsonReader(models::IpInfo::fromIdentMeJson)},
    };
    return sources;
}

// A failed lookup, an empty body, a URL outside the table and an answer its reader rejects all
// give no value, so the caller cannot tell them apart. Exceptions other than FormatError pass
// through.
std::optional<models::IpInfo> parseOutboundIp(const models::OutboundIpResult& result)
{
    if (result.error || result.body.isEmpty())
        return std::nullopt;
    for (const auto& [url, reader] : ipInfoSources()) {
        if (url != result.url)
            continue;
        try {
            return reader(result.body);
        } catch (const models::FormatError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The core is held by reference and has to outlive the task, while the proxy name is taken by
// value so that it lives in the coroutine.
QCoro::Task<models::OutboundIpResult> lookupOutboundIp(core::CoreHandlerInterface& core, QString proxyName)
{
    models::OutboundIpParams params;
    params.proxyName = std::move(proxyName);
    for (const auto& source : ipInfoSources())
        params.urls << source.first;
    params.timeout = kOutboundIpTimeoutMs;
    auto task = core.outboundIp(params.toJson());
    co_return co_await std::move(task);
}

std::map<ServiceTarget, models::ServiceCheck> serviceChecksOf(const std::vector<models::ServiceCheckItem>& items)
{
    std::map<ServiceTarget, models::ServiceCheck> out;
    for (const auto& item : items)
        if (auto target = serviceTargetByWireName(item.name))
            out.insert_or_assign(*target, models::ServiceCheck::of(item));
    return out;
}

// The targets are taken by value for the same reason as the name. A target for which the core
// returns no item is missing from the map, so a caller cannot expect an entry for each one it
// asked for. The map is ordered by enum value, not by the order requested.
QCoro::Task<std::map<ServiceTarget, models::ServiceCheck>>
checkServices(core::CoreHandlerInterface& core, QString proxyName, std::vector<ServiceTarget> targets)
{
    models::ServiceCheckParams params;
    params.proxyName = std::move(proxyName);
    for (ServiceTarget target : targets)
        params.names << QLatin1String(serviceTargetInfo(target).wireName);
    params.timeout = kServiceCheckTimeoutMs;
    auto task = core.serviceCheck(params.toJson());
    const std::vector<models::ServiceCheckItem> items = co_await std::move(task);
    co_return serviceChecksOf(items);
}

} // namespace kolven::config
