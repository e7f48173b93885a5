#include "models/sniffer.h"

#include "util/salvage.h"

#include "models/config_yaml.h"

namespace kolven::models {

QStringList formJsonPorts(const Json& list)
{
    QStringList out;
    if (list.is_null())
        return out;
    if (!list.is_array())
        json::failType("ports", "array", list);
    for (const auto& item : list)
        out << textOf(item);
    return out;
}

SnifferConfig SnifferConfig::fromJson(const Json& json)
{
    json::requireObject(json, "sniff");
    SnifferConfig c;
    if (const Json* p = json::field(json, "ports"))
        c.ports = formJsonPorts(*p);
    c.overrideDest = json::optBool(json, "override-destination");
    return c;
}

Json SnifferConfig::toJson() const
{
    Json j = Json::object();
    j["ports"] = json::strList(ports);
    if (overrideDest)
        j["override-destination"] = *overrideDest;
    return j;
}

QString SnifferConfig::toString() const
{
    return text::Record("SnifferConfig").add("ports", ports).add("overrideDest", overrideDest).str();
}

Sniffer Sniffer::fromJson(const Json& json)
{
    json::requireObject(json, "sniffer");
    Sniffer s;
    s.enable = json::boolean(json, "enable", false);
    s.overrideDest = json::boolean(json, "override-destination", true);
    s.forceDnsMapping = json::boolean(json, "force-dns-mapping", true);
    s.parsePureIp = json::boolean(json, "parse-pure-ip", true);
    s.forceDomain = json::textList(json, "force-domain");
    s.skipDomain = json::textList(json, "skip-domain");
    s.skipSrcAddress = json::textList(json, "skip-src-address");
    s.skipDstAddress = json::textList(json, "skip-dst-address");
    if (const Json* m = json::objectField(json, "sniff")) {
        for (const auto& [k, v] : m->items())
            s.sniff.insert(QString::fromStdString(k), SnifferConfig::fromJson(v));
    }
    return s;
}

Sniffer safeSnifferFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("sniffer config"), json, &Sniffer::fromJson);
}

Json Sniffer::toJson() const
{
    Json j = Json::object();
    j["enable"] = enable;
    j["override-destination"] = overrideDest;
    j["force-dns-mapping"] = forceDnsMapping;
    j["parse-pure-ip"] = parsePureIp;
    j["force-domain"] = json::strList(forceDomain);
    j["skip-domain"] = json::strList(skipDomain);
    j["skip-src-address"] = json::strList(skipSrcAddress);
    j["skip-dst-address"] = json::strList(skipDstAddress);
    Json m = Json::object();
    for (const auto& [k, v] : sniff)
        m[k.toStdString()] = v.toJson();
    j["sniff"] = m;
    return j;
}

QString Sniffer::toString() const
{
    QStringList parts;
    for (const auto& [k, v] : sniff)
        parts << k + QStringLiteral(": ") + v.toString();
    return text::Record("Sniffer")
        .add("enable", enable)
        .add("overrideDest", overrideDest)
        .add("forceDnsMapping", forceDnsMapping)
        .add("parsePureIp", parsePureIp)
        .add("forceDomain", forceDomain)
        .add("skipDomain", skipDomain)
        .add("skipSrcAddress", skipSrcAddress)
        .add("skipDstAddress", skipDstAddress)
        .add("sniff", QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}'))
        .str();
}

SnifferConfig Sniffer::sniffOf(SnifferOverrideKey key) const
{
    const SnifferConfig* c = sniff.find(keyField(overrideKey(key)));
    return c ? *c : SnifferConfig {};
}

Sniffer Sniffer::withSniff(SnifferOverrideKey key, const SnifferConfig& config) const
{
    Sniffer copy = *this;
    copy.sniff.insert(keyField(overrideKey(key)), config);
    return copy;
}

Json Sniffer::overrideSource() const
{
    Json j = toJson();
    Json m = Json::object();
    for (auto key : { SnifferOverrideKey::sniffHttp, SnifferOverrideKey::sniffTls, SnifferOverrideKey::sniffQuic })
        m[keyField(overrideKey(key)).toStdString()] = sniffOf(key).toJson();
    j["sniff"] = m;
    return j;
}

Json Sniffer::overrideJson(const KeySet<SnifferOverrideKey>& keys) const
{
    return models::overrideJson(overrideSource(), keys);
}

QString Sniffer::overrideYaml(const KeySet<SnifferOverrideKey>& keys) const
{
    return writeYamlJson(overrideJson(keys));
}

Sniffer::Applied Sniffer::applyOverrideYaml(const QString& yaml) const
{
    Json target = overrideSource();
    auto keys = models::applyOverrideYaml<SnifferOverrideKey>(yaml, target, QStringLiteral("sniffer"),
        [](const QString& f) { return f.toUpper(); });
    if (!keys)
        return { {}, *this };
    return { *keys, Sniffer::fromJson(target) };
}

Json rawSniff(const Json& sniffer)
{
    if (!sniffer.is_object())
        return Json::object();
    auto s = sniffer.find("sniff");
    if (s != sniffer.end() && s->is_object() && !s->empty())
        return *s;
    auto list = sniffer.find("sniffing");
    if (list != sniffer.end() && list->is_array()) {
        auto ports = sniffer.find("port-whitelist");
        Json out = Json::object();
        for (const auto& item : *list) {
            Json entry = Json::object();
            if (ports != sniffer.end() && ports->is_array())
                entry["ports"] = *ports;
            out[textOf(item).toUpper().toStdString()] = entry;
        }
        return out;
    }
    return Json::object();
}

Json mergeSnifferOverride(const Json& base, const Json& override)
{
    Json r = base.is_object() ? base : Json::object();
    if (!override.is_object())
        return r;
    for (const auto& [k, v] : override.items()) {
        if (k == "sniff" && v.is_object()) {
            QStringList names;
            for (const auto& [pk, pv] : v.items())
                names << QString::fromStdString(pk).toUpper();
            Json merged = Json::object();
            const Json baseSniff = rawSniff(base);
            for (const auto& [bk, bv] : baseSniff.items()) {
                if (!names.contains(QString::fromStdString(bk).toUpper()))
                    merged[bk] = bv;
            }
            for (const auto& [pk, pv] : v.items())
                merged[pk] = pv;
            r[k] = merged;
        } else {
            r[k] = v;
        }
    }
    return r;
}

} // namespace kolven::models
