#include "models/proxy_group.h"

#include "models/config_yaml.h"

#include "util/snowflake.h"

namespace kolven::models {

namespace {

GroupType readGroupType(const Json& json)
{
    const Json* v = json::field(json, "type");
    if (v && v->is_string()) {
        const QString text = json::qtext(*v);
        for (auto t : { GroupType::Selector, GroupType::URLTest, GroupType::Fallback, GroupType::LoadBalance, GroupType::Relay }) {
            if (groupTypeStored(t) == text)
                return t;
        }
    }
    throw FormatError(unsupportedValueMessage(v ? textOf(*v) : QStringLiteral("null"),
                                              QStringLiteral("select, url-test, fallback, load-balance, relay")));
}

bool present(const std::optional<QString>& s) { return s && !s->isEmpty(); }
bool present(const std::optional<QStringList>& s) { return s && !s->isEmpty(); }

} // namespace

std::optional<bool> readIncludeAll(const Json& json, const char* key)
{
    auto all = json.find("include-all");
    if (all != json.end() && all->is_boolean() && all->get<bool>())
        return true;
    return json::optBool(json, key);
}

ProxyGroup ProxyGroup::fromJson(const Json& json)
{
    json::requireObject(json, "proxy group");
    ProxyGroup g;
    g.profileId = json::optInteger(json, "profileId");
    g.id = json::field(json, "id") ? json::integer(json, "id", 0) : util::snowflake().id();
    g.name = json::requiredText(json, "name");
    g.type = readGroupType(json);
    g.proxies = json::optTextList(json, "proxies");
    g.use = json::optTextList(json, "use");
    if (const Json* p = json::objectField(json, "use-position")) {
        PositionMap m;
        for (const auto& [k, v] : p->items())
            m.insert(QString::fromStdString(k), json::toInteger(v, "use-position"));
        g.usePosition = m;
    }
    g.interval = json::optInteger(json, "interval");
    g.lazy = json::optBool(json, "lazy");
    g.disableUDP = json::optBool(json, "disable-udp");
    g.url = json::optText(json, "url");
    g.timeout = json::optInteger(json, "timeout");
    g.maxFailedTimes = json::optInteger(json, "max-failed-times");
    g.filter = json::optText(json, "filter");
    g.excludeFilter = json::optText(json, "exclude-filter");
    g.excludeType = json::optText(json, "exclude-type");
    g.expectedStatus = json::optText(json, "expected-status");
    g.tolerance = json::optInteger(json, "tolerance");
    g.strategy = json::optEnumField(json, "strategy", kLoadBalanceStrategyValues);
    g.hashKey = json::optText(json, "hash-key");
    g.defaultSelected = json::optText(json, "default-selected");
    g.emptyFallback = json::optText(json, "empty-fallback");
    g.includeAllProxies = readIncludeAll(json, "include-all-proxies");
    g.includeAllProviders = readIncludeAll(json, "include-all-providers");
    g.hidden = json::optBool(json, "hidden");
    g.icon = json::optText(json, "icon");
    g.order = json::optText(json, "order");
    g.memberLayout = json::optTextList(json, "memberLayout");
    return g;
}

Json ProxyGroup::toJson() const
{
    Json j = Json::object();
    j["profileId"] = json::opt(profileId);
    j["id"] = id;
    j["name"] = name.toStdString();
    j["type"] = groupTypeStored(type).toStdString();
    j["proxies"] = json::opt(proxies);
    j["use"] = json::opt(use);
    if (usePosition) {
        Json m = Json::object();
        for (const auto& [k, v] : *usePosition)
            m[k.toStdString()] = v;
        j["use-position"] = m;
    } else {
        j["use-position"] = nullptr;
    }
    j["interval"] = json::opt(interval);
    j["lazy"] = json::opt(lazy);
    j["disable-udp"] = json::opt(disableUDP);
    j["url"] = json::opt(url);
    j["timeout"] = json::opt(timeout);
    j["max-failed-times"] = json::opt(maxFailedTimes);
    j["filter"] = json::opt(filter);
    j["exclude-filter"] = json::opt(excludeFilter);
    j["exclude-type"] = json::opt(excludeType);
    j["expected-status"] = json::opt(expectedStatus);
    j["tolerance"] = json::opt(tolerance);
    j["strategy"] = strategy ? Json(kLoadBalanceStrategyValues.name(*strategy)) : Json();
    j["hash-key"] = json::opt(hashKey);
    j["default-selected"] = json::opt(defaultSelected);
    j["empty-fallback"] = json::opt(emptyFallback);
    j["include-all-proxies"] = json::opt(includeAllProxies);
    j["include-all-providers"] = json::opt(includeAllProviders);
    j["hidden"] = json::opt(hidden);
    j["icon"] = json::opt(icon);
    j["order"] = json::opt(order);
    j["memberLayout"] = json::opt(memberLayout);
    return j;
}

QString ProxyGroup::toString() const
{
    QString positions = QStringLiteral("null");
    if (usePosition) {
        QStringList parts;
        for (const auto& [k, v] : *usePosition)
            parts << k + QStringLiteral(": ") + QString::number(v);
        positions = QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return text::Record("ProxyGroup")
        .add("profileId", profileId)
        .add("id", id)
        .add("name", name)
        .add("type", groupTypeText(type))
        .add("proxies", proxies)
        .add("use", use)
        .add("usePosition", positions)
        .add("interval", interval)
        .add("lazy", lazy)
        .add("disableUDP", disableUDP)
        .add("url", url)
        .add("timeout", timeout)
        .add("maxFailedTimes", maxFailedTimes)
        .add("filter", filter)
        .add("excludeFilter", excludeFilter)
        .add("excludeType", excludeType)
        .add("expectedStatus", expectedStatus)
        .add("tolerance", tolerance)
        .add("strategy",
             strategy ? enumText("LoadBalanceStrategy", kLoadBalanceStrategyNames, *strategy) : QStringLiteral("null"))
        .add("hashKey", hashKey)
        .add("defaultSelected", defaultSelected)
        .add("emptyFallback", emptyFallback)
        .add("includeAllProxies", includeAllProxies)
        .add("includeAllProviders", includeAllProviders)
        .add("hidden", hidden)
        .add("icon", icon)
        .add("order", order)
        .add("memberLayout", memberLayout)
        .str();
}

std::optional<PositionMap> ProxyGroup::effectiveUsePosition() const
{
    const qint64 n = proxies ? proxies->size() : 0;
    PositionMap out;
    if (use && usePosition) {
        for (const QString& provider : *use) {
            const qint64* p = usePosition->find(provider);
            if (!p || *p >= n)
                continue;
            out.insert(provider, std::max<qint64>(*p, 0));
        }
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

Json ProxyGroup::definition() const
{
    Json d = Json::object();
    d["name"] = name.toStdString();
    d["type"] = groupTypeStored(type).toStdString();
    if (present(proxies))
        d["proxies"] = json::strList(*proxies);
    if (present(use))
        d["use"] = json::strList(*use);
    if (auto positions = effectiveUsePosition()) {
        Json m = Json::object();
        for (const auto& [k, v] : *positions)
            m[k.toStdString()] = v;
        d["use-position"] = m;
    }
    if (present(url))
        d["url"] = url->toStdString();
    if (interval)
        d["interval"] = *interval;
    if (timeout)
        d["timeout"] = *timeout;
    if (maxFailedTimes)
        d["max-failed-times"] = *maxFailedTimes;
    if (present(emptyFallback))
        d["empty-fallback"] = emptyFallback->toStdString();
    if (lazy)
        d["lazy"] = *lazy;
    if (disableUDP)
        d["disable-udp"] = *disableUDP;
    if (present(filter))
        d["filter"] = filter->toStdString();
    if (present(excludeFilter))
        d["exclude-filter"] = excludeFilter->toStdString();
    if (present(excludeType))
        d["exclude-type"] = excludeType->toStdString();
    if (present(expectedStatus))
        d["expected-status"] = expectedStatus->toStdString();
    if (includeAllProxies.value_or(false))
        d["include-all-proxies"] = true;
    if (includeAllProviders.value_or(false))
        d["include-all-providers"] = true;
    if (hidden)
        d["hidden"] = *hidden;
    if (present(icon))
        d["icon"] = icon->toStdString();
    if (type == GroupType::URLTest && tolerance)
        d["tolerance"] = *tolerance;
    if (type == GroupType::Selector && present(defaultSelected))
        d["default-selected"] = defaultSelected->toStdString();
    if (type == GroupType::LoadBalance) {
        if (strategy)
            d["strategy"] = kLoadBalanceStrategyValues.name(*strategy);
        if (strategy != LoadBalanceStrategy::roundRobin && present(hashKey))
            d["hash-key"] = hashKey->toStdString();
    }
    return d;
}

QString ProxyGroup::definitionYaml() const
{
    return writeYamlJson(definition());
}

std::optional<PositionMap> usePositionOf(const Json& value, const StringMap& renames)
{
    if (!value.is_object())
        return std::nullopt;
    PositionMap out;
    for (const auto& [k, v] : value.items()) {
        QString key = QString::fromStdString(k);
        if (const QString* renamed = renames.find(key))
            key = *renamed;
        bool ok = false;
        const qint64 n = textOf(v).toLongLong(&ok);
        if (ok)
            out.insert(key, n);
    }
    return out;
}

ProxyGroup ProxyGroup::withDefinitionYaml(const QString& yaml) const
{
    const Json doc = loadYamlJson(yaml);
    if (!doc.is_object())
        throw FormatError(QStringLiteral("Not a proxy group mapping"));
    auto name = doc.find("name");
    auto type = doc.find("type");
    if (name == doc.end() || !(name->is_string() || name->is_number()) || type == doc.end() || !type->is_string())
        throw FormatError(QStringLiteral("Not a proxy group mapping"));

    const Json shown = definition();
    Json work = Json::object();
    const Json stored = toJson();
    for (const auto& [k, v] : stored.items()) {
        if (k != "use-position" && !shown.contains(k))
            work[k] = v;
    }
    for (const auto& [k, v] : doc.items())
        work[k] = v;
    for (const char* k : { "name", "url", "filter", "exclude-filter", "exclude-type", "expected-status", "hash-key",
             "default-selected", "empty-fallback", "icon" }) {
        auto it = doc.find(k);
        if (it != doc.end() && !it->is_null() && !it->is_string())
            work[k] = textOf(*it).toStdString();
    }
    for (const char* k : { "proxies", "use" }) {
        auto it = doc.find(k);
        if (it != doc.end() && it->is_array()) {
            Json list = Json::array();
            for (const auto& item : *it)
                list.push_back(textOf(item).toStdString());
            work[k] = list;
        }
    }
    if (auto it = doc.find("use-position"); it != doc.end()) {
        auto positions = usePositionOf(*it);
        if (positions) {
            Json m = Json::object();
            for (const auto& [k, v] : *positions)
                m[k.toStdString()] = v;
            work["use-position"] = m;
        } else {
            work["use-position"] = nullptr;
        }
    }
    work["id"] = id;
    ProxyGroup g = fromJson(work);
    g.profileId = profileId;
    g.order = order;
    g.usePosition = g.effectiveUsePosition();
    return g;
}

} // namespace kolven::models
