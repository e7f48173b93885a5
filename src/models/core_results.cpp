#include "models/core_results.h"

#include "models/record_text.h"

namespace kolven::models {



namespace {

// Everything but the configuration map, read and checked.
ProfileBase profileBaseFields(const Json& o)
{
    json::requireObject(o, "profileBase");
    (void)json::requiredObject(o, "config");
    ProfileBase b;
    b.digest = json::requiredText(o, "digest");
    b.matchRules = json::textList(o, "match-rules");
    b.proxies = json::integer(o, "proxies");
    b.proxyGroups = json::integer(o, "proxy-groups");
    b.rules = json::integer(o, "rules");
    return b;
}

} // namespace

ProfileBase ProfileBase::fromJson(const Json& o)
{
    ProfileBase b = profileBaseFields(o);
    b.config = json::requiredObject(o, "config");
    return b;
}

ProfileBase ProfileBase::fromJson(Json&& o)
{
    ProfileBase b = profileBaseFields(o);
    b.config = std::move(*o.find("config"));
    return b;
}

Json ProfileBase::toJson() const
{
    Json o = Json::object();
    o["config"] = config;
    o["digest"] = json::str(digest);
    o["match-rules"] = json::strList(matchRules);
    o["proxies"] = proxies;
    o["proxy-groups"] = proxyGroups;
    o["rules"] = rules;
    return o;
}

QString ProfileBase::toString() const
{
    return text::Record("ProfileBase")
        .add("config", config)
        .add("digest", digest)
        .add("matchRules", matchRules)
        .add("proxies", proxies)
        .add("proxyGroups", proxyGroups)
        .add("rules", rules)
        .str();
}

bool operator==(const ProfileBase& a, const ProfileBase& b)
{
    return a.digest == b.digest && a.matchRules == b.matchRules && a.proxies == b.proxies
        && a.proxyGroups == b.proxyGroups && a.rules == b.rules && json::deepEquals(a.config, b.config);
}

ProxiesData ProxiesData::fromJson(const Json& o)
{
    json::requireObject(o, "proxiesData");
    return {json::requiredObject(o, "proxies"), json::requiredTextList(o, "all")};
}

ProxiesData ProxiesData::fromJson(Json&& o)
{
    json::requireObject(o, "proxiesData");
    (void)json::requiredObject(o, "proxies");
    QStringList all = json::requiredTextList(o, "all");
    return {std::move(*o.find("proxies")), std::move(all)};
}

Json ProxiesData::toJson() const
{
    Json o = Json::object();
    o["proxies"] = proxies;
    o["all"] = json::strList(all);
    return o;
}

QString ProxiesData::toString() const
{
    return text::Record("ProxiesData").add("proxies", proxies).add("all", all).str();
}

bool operator==(const ProxiesData& a, const ProxiesData& b)
{
    return a.all == b.all && json::deepEquals(a.proxies, b.proxies);
}

std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    json::requireObject(value, "subscription-info");
    SubscriptionInfo info;
    info.upload = json::integer(value, "Upload");
    info.download = json::integer(value, "Download");
    info.total = json::integer(value, "Total");
    info.expire = json::integer(value, "Expire");
    return info;
}

ExternalProvider ExternalProvider::fromJson(const Json& o)
{
    json::requireObject(o, "provider");
    ExternalProvider p;
    p.name = json::requiredText(o, "name");
    p.type = json::requiredText(o, "type");
    p.path = json::optText(o, "path");
    p.count = json::requiredInteger(o, "count");
    p.subscriptionInfo = subscriptionInfoFormCore(json::at(o, "subscription-info"));
    p.vehicleType = json::requiredText(o, "vehicle-type");
    p.updateAt = json::requiredDateTime(o, "update-at");
    return p;
}

Json ExternalProvider::toJson() const
{
    Json o = Json::object();
    o["name"] = json::str(name);
    o["type"] = json::str(type);
    o["path"] = json::optStr(path);
    o["count"] = count;
    o["subscription-info"] = subscriptionInfo ? subscriptionInfo->toJson() : Json(nullptr);
    o["vehicle-type"] = json::str(vehicleType);
    o["update-at"] = json::dateTimeText(updateAt);
    return o;
}

QString ExternalProvider::toString() const
{
    return text::Record("ExternalProvider")
        .add("name", name)
        .add("type", type)
        .add("path", path)
        .add("count", count)
        .add("subscriptionInfo", subscriptionInfo)
        .add("vehicleType", vehicleType)
        .add("updateAt", updateAt)
        .str();
}

ChangeProxyResult ChangeProxyResult::fromJson(const Json& o)
{
    json::requireObject(o, "changeProxyResult");
    return {json::text(o, "message"), json::boolean(o, "changed")};
}

Json ChangeProxyResult::toJson() const
{
    Json o = Json::object();
    o["message"] = json::str(message);
    o["changed"] = changed;
    return o;
}

QString ChangeProxyResult::toString() const
{
    return text::Record("ChangeProxyResult").add("message", message).add("changed", changed).str();
}

Delay Delay::fromJson(const Json& o)
{
    json::requireObject(o, "delay");
    return {json::requiredText(o, "name"), json::requiredText(o, "url"), json::optInteger(o, "value")};
}

Json Delay::toJson() const
{
    Json o = Json::object();
    o["name"] = json::str(name);
    o["url"] = json::str(url);
    o["value"] = json::opt(value);
    return o;
}

QString Delay::toString() const
{
    return text::Record("Delay").add("name", name).add("url", url).add("value", value).str();
}

CoreMemoryStats CoreMemoryStats::fromJson(const Json& o)
{
    json::requireObject(o, "coreMemoryStats");
    return {json::integer(o, "rss"), json::integer(o, "heap-inuse"), json::integer(o, "heap-idle"),
        json::integer(o, "stack-inuse"), json::integer(o, "runtime-other")};
}

Json CoreMemoryStats::toJson() const
{
    Json o = Json::object();
    o["rss"] = rss;
    o["heap-inuse"] = heapInuse;
    o["heap-idle"] = heapIdle;
    o["stack-inuse"] = stackInuse;
    o["runtime-other"] = runtimeOther;
    return o;
}

QString CoreMemoryStats::toString() const
{
    return text::Record("CoreMemoryStats")
        .add("rss", rss)
        .add("heapInuse", heapInuse)
        .add("heapIdle", heapIdle)
        .add("stackInuse", stackInuse)
        .add("runtimeOther", runtimeOther)
        .str();
}

} // namespace kolven::models
