#include "models/clash_config.h"

#include "platform/runtime/common_print.h"

namespace kolven::models {

QStringList genList(const Json& map, const char* key)
{
    if (map.is_null())
        return {};
    if (!map.is_object())
        json::failType(key, "object", map);
    QStringList out;
    for (const auto& [k, v] : map.items())
        out << QString::fromStdString(k);
    return out;
}

ClashConfig ClashConfig::fromJson(const Json& json)
{
    json::requireObject(json, "configuration");
    ClashConfig c;
    if (const Json* groups = json::arrayField(json, "proxy-groups")) {
        for (const auto& g : *groups)
            c.proxyGroups.push_back(ProxyGroup::fromJson(g));
    }
    if (const Json* rules = json::arrayField(json, "rules")) {
        for (const auto& line : *rules) {
            if (!line.is_string())
                throw FormatError(QStringLiteral("Invalid rule: expected a rule line"));
            const QString text = json::qtext(line);
            if (auto r = Rule::tryParse(text))
                c.rules.push_back(*r);
            else
                c.unknownRules << text;
        }
        if (!c.unknownRules.isEmpty())
            runtime::logWarning(QStringLiteral("Kept %1 rule lines of unknown type as they were: %2")
                                 .arg(c.unknownRules.size())
                                 .arg(c.unknownRules.first()));
    }
    if (const Json* proxies = json::arrayField(json, "proxies")) {
        for (const auto& p : *proxies)
            c.proxies.push_back(Proxy::fromJson(p));
    }
    auto names = [&](const char* key) {
        const Json* v = json::field(json, key);
        return v ? genList(*v, key) : QStringList {};
    };
    c.proxyProviders = names("proxy-providers");
    c.ruleProviders = names("rule-providers");
    c.subRules = names("sub-rules");
    return c;
}

Json ClashConfig::toJson() const
{
    Json j = Json::object();
    Json groups = Json::array();
    for (const auto& g : proxyGroups)
        groups.push_back(g.toJson());
    j["proxy-groups"] = groups;
    Json rs = Json::array();
    for (const auto& r : rules)
        rs.push_back(r.toJson());
    j["rules"] = rs;
    Json ps = Json::array();
    for (const auto& p : proxies)
        ps.push_back(p.toJson());
    j["proxies"] = ps;
    j["proxy-providers"] = json::strList(proxyProviders);
    j["rule-providers"] = json::strList(ruleProviders);
    j["sub-rules"] = json::strList(subRules);
    return j;
}

QString ClashConfig::toString() const
{
    QStringList g, r, p;
    for (const auto& x : proxyGroups)
        g << x.toString();
    for (const auto& x : rules)
        r << x.toString();
    for (const auto& x : proxies)
        p << x.toString();
    return text::Record("ClashConfig")
        .add("proxyGroups", text::show(g))
        .add("rules", text::show(r))
        .add("proxies", text::show(p))
        .add("proxyProviders", proxyProviders)
        .add("ruleProviders", ruleProviders)
        .add("subRules", subRules)
        .add("unknownRules", unknownRules)
        .str();
}

} // namespace kolven::models
