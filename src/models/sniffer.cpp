/*
 * Reads and writes the sniffer settings and applies partial overrides to them. The field tables
 * tie JSON keys to members and drive the conversion. On typed values, an override starts from
 * overrideSource, has the chosen keys picked out or replaced, and returns through fromJson. On raw
 * JSON, mergeSnifferOverride lays an override over a base, with rawSniff first bringing the base's
 * protocols into one shape.
 */
#include "models/sniffer.h"

#include "util/salvage.h"

#include "models/config_yaml.h"
#include "models/record_fields.h"

namespace kolven::models {

// Null counts as an empty list, while another non-array value is reported as a type failure. Items
// may be numbers or texts: [80, "8080-8880"] gives "80" and "8080-8880".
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

namespace {

const fieldtable::LazyRecordFields<SnifferConfig> kSnifferConfigFields {[] {
    return fieldtable::RecordFields<SnifferConfig> {"SnifferConfig", "sniff", {
        {"ports", &SnifferConfig::ports,
            [](const Json& o) {
                // Uses its own reader so that numeric ports are accepted; a missing key gives an
                // empty list.
                const Json* p = json::field(o, "ports");
                return p ? formJsonPorts(*p) : QStringList();
            }},
        {"override-destination", "overrideDest", &SnifferConfig::overrideDest, fieldtable::Need::omittedWhenNone},
    }};
}};

const fieldtable::LazyRecordFields<Sniffer> kSnifferFields {[] {
    return fieldtable::RecordFields<Sniffer> {"Sniffer", "sniffer", {
        {"enable", &Sniffer::enable},
        {"override-destination", "overrideDest", &Sniffer::overrideDest},
        {"force-dns-mapping", &Sniffer::forceDnsMapping},
        {"parse-pure-ip", &Sniffer::parsePureIp},
        {"force-domain", &Sniffer::forceDomain},
        {"skip-domain", &Sniffer::skipDomain},
        {"skip-src-address", &Sniffer::skipSrcAddress},
        {"skip-dst-address", &Sniffer::skipDstAddress},
        {"sniff", &Sniffer::sniff},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(SnifferConfig, kSnifferConfigFields)

KOLVEN_RECORD_BY_FIELDS(Sniffer, kSnifferFields)

Sniffer safeSnifferFromJson(const Json& json)
{
    return util::decodeSalvaging(QStringLiteral("sniffer config"), json, &Sniffer::fromJson);
}

SnifferConfig Sniffer::sniffOf(SnifferOverrideKey key) const
{
    const SnifferConfig* c = sniff.find(keyField(overrideKey(key)));
    return c ? *c : SnifferConfig {};
}

// Changes a copy, so the sniffer it is called on keeps its settings.
Sniffer Sniffer::withSniff(SnifferOverrideKey key, const SnifferConfig& config) const
{
    Sniffer copy = *this;
    copy.sniff.insert(keyField(overrideKey(key)), config);
    return copy;
}

// Rebuilds "sniff" with one entry for each of the three override keys. A protocol without settings
// appears with empty ones, and protocols outside the three are left out.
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
    // target is both the starting point and the result: it is turned back into a Sniffer below.
    // Protocol names are compared in upper case.
    auto keys = models::applyOverrideYaml<SnifferOverrideKey>(yaml, target, QStringLiteral("sniffer"),
        [](const QString& f) { return f.toUpper(); });
    // Without a usable override, no keys are reported and the sniffer is returned unchanged.
    if (!keys)
        return { {}, *this };
    return { *keys, Sniffer::fromJson(target) };
}

// A non-empty "sniff" object wins; otherwise the "sniffing" list is converted, with the shared
// port list copied to each protocol. "sniffing" of ["tls"] with "port-whitelist" of ["443"] gives
// {"TLS": {"ports": ["443"]}}.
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

// Override keys replace those of the base, except that "sniff" is merged by protocol. A base that
// is not an object counts as empty, and an override that is not one changes nothing.
Json mergeSnifferOverride(const Json& base, const Json& override)
{
    Json r = base.is_object() ? base : Json::object();
    if (!override.is_object())
        return r;
    for (const auto& [k, v] : override.items()) {
        if (k == "sniff" && v.is_object()) {
            // Names are compared in upper case, so an override for "TLS" displaces a base entry
            // "tls" instead of standing beside it.
            QStringList names;
            for (const auto& [pk, pv] : v.items())
                names << QString::fromStdString(pk).toUpper();
            Json merged = Json::object();
            // Taken through rawSniff so that protocols given in the list form survive the merge.
            const Json baseSniff = rawSniff(base);
            for (const auto& [bk, bv] : baseSniff.items()) {
                if (!names.contains(QString::fromStdString(bk).toUpper()))
                    merged[bk] = bv;
            }
            // A protocol's entry is replaced whole: ports set in the base are not carried into an
            // override entry that lacks them.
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
