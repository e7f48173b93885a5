/*
 * Reads, stores and shows a proxy group, and turns it into the mapping the core reads and back
 * again from edited YAML. One field table drives fromJson(), toJson() and toString(), while
 * definition() builds the narrower core form by hand and leaves out what does not apply to the
 * group's type. withDefinitionYaml() joins the two: it takes the stored fields that definition()
 * leaves out, lays the edited document over them and sends the result through fromJson(). Both
 * directions use effectiveUsePosition(), so an edited group keeps just the positions the core form
 * would carry.
 */
#include "models/proxy_group.h"

#include "models/config_yaml.h"
#include "models/record_fields.h"

#include "util/snowflake.h"

namespace kolven::models {

namespace {

// There is no fallback type on reading, although the member itself starts as Selector: a missing
// type, one that is not a string and an unknown text all end in the same FormatError.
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

} // namespace

std::optional<bool> readIncludeAll(const Json& json, const char* key)
{
    // Only a boolean true wins here. With "include-all" false and "include-all-proxies" true the
    // result is still true, because false falls through to the key's own value.
    auto all = json.find("include-all");
    if (all != json.end() && all->is_boolean() && all->get<bool>())
        return true;
    return json::optBool(json, key);
}

namespace {

std::optional<PositionMap> storedUsePosition(const Json& o)
{
    const Json* p = json::objectField(o, "use-position");
    if (!p)
        return std::nullopt;
    PositionMap m;
    for (const auto& [k, v] : p->items())
        m.insert(QString::fromStdString(k), json::toInteger(v, "use-position"));
    return m;
}

// None becomes an explicit null, so the stored object has the key either way.
Json usePositionJson(const std::optional<PositionMap>& positions)
{
    if (!positions)
        return nullptr;
    Json m = Json::object();
    for (const auto& [k, v] : *positions)
        m[k.toStdString()] = v;
    return m;
}

// A group without an id gets a new one; "include-all" turns both include switches on.
const fieldtable::LazyRecordFields<ProxyGroup> kProxyGroupFields {[] {
    // The order of the entries is the order of the text form. The shown name is the camel-cased
    // key unless one is given: "disable-udp" would come out as "disableUdp", so it names
    // "disableUDP" itself. Reading the same object without an id twice gives two different ids.
    return fieldtable::RecordFields<ProxyGroup> {"ProxyGroup", "proxy group", {
        {"profileId", &ProxyGroup::profileId},
        {"id", &ProxyGroup::id,
            [](const Json& o) { return json::field(o, "id") ? json::integer(o, "id") : util::snowflake().id(); }},
        {"name", &ProxyGroup::name, fieldtable::Need::required},
        {"type", "type", [](ProxyGroup& g, const Json& o) { g.type = readGroupType(o); },
            [](const ProxyGroup& g) { return json::str(groupTypeStored(g.type)); },
            [](const ProxyGroup& g) { return groupTypeText(g.type); }},
        {"proxies", &ProxyGroup::proxies},
        {"use", &ProxyGroup::use},
        {"use-position", "usePosition", [](ProxyGroup& g, const Json& o) { g.usePosition = storedUsePosition(o); },
            [](const ProxyGroup& g) { return usePositionJson(g.usePosition); },
            [](const ProxyGroup& g) { return g.usePosition ? text::show(*g.usePosition) : QStringLiteral("null"); }},
        {"interval", &ProxyGroup::interval},
        {"lazy", &ProxyGroup::lazy},
        {"disable-udp", "disableUDP", &ProxyGroup::disableUDP},
        {"url", &ProxyGroup::url},
        {"timeout", &ProxyGroup::timeout},
        {"max-failed-times", &ProxyGroup::maxFailedTimes},
        {"filter", &ProxyGroup::filter},
        {"exclude-filter", &ProxyGroup::excludeFilter},
        {"exclude-type", &ProxyGroup::excludeType},
        {"expected-status", &ProxyGroup::expectedStatus},
        {"tolerance", &ProxyGroup::tolerance},
        {"strategy", &ProxyGroup::strategy, kLoadBalanceStrategyValues, "LoadBalanceStrategy", fieldtable::Need::optional,
            &kLoadBalanceStrategyNames},
        {"hash-key", &ProxyGroup::hashKey},
        {"default-selected", &ProxyGroup::defaultSelected},
        {"empty-fallback", &ProxyGroup::emptyFallback},
        {"include-all-proxies", &ProxyGroup::includeAllProxies,
            [](const Json& o) { return readIncludeAll(o, "include-all-proxies"); }},
        {"include-all-providers", &ProxyGroup::includeAllProviders,
            [](const Json& o) { return readIncludeAll(o, "include-all-providers"); }},
        {"hidden", &ProxyGroup::hidden},
        {"icon", &ProxyGroup::icon},
        {"order", &ProxyGroup::order},
        {"memberLayout", &ProxyGroup::memberLayout},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(ProxyGroup, kProxyGroupFields)

std::optional<PositionMap> ProxyGroup::effectiveUsePosition() const
{
    // The number of named proxies bounds the positions; without a list it is 0, and any position
    // from 0 up is dropped.
    const qint64 n = proxies ? proxies->size() : 0;
    PositionMap out;
    if (use && usePosition) {
        // Walking the providers in use, not the position map, skips positions left behind by
        // providers the group no longer uses.
        for (const QString& provider : *use) {
            const qint64* p = usePosition->find(provider);
            // With three proxies, providers a, b and c in use and positions a: -1, b: 2, c: 3, the
            // result is a: 0 and b: 2. The 3 is not below n, so c is dropped, and -1 is raised to
            // 0.
            if (!p || *p >= n)
                continue;
            out.insert(provider, std::max<qint64>(*p, 0));
        }
    }
    // None instead of an empty map lets definition() leave the key out altogether.
    if (out.empty())
        return std::nullopt;
    return out;
}

// What is written here decides how a YAML edit behaves: a key that appears can be cleared by
// deleting it from the text, while a field left out, such as order or memberLayout, is carried
// over by withDefinitionYaml().
Json ProxyGroup::definition() const
{
    Json d = Json::object();
    d["name"] = name.toStdString();
    d["type"] = groupTypeStored(type).toStdString();
    json::putPresent(d, "proxies", proxies);
    json::putPresent(d, "use", use);
    if (auto positions = effectiveUsePosition()) {
        Json m = Json::object();
        for (const auto& [k, v] : *positions)
            m[k.toStdString()] = v;
        d["use-position"] = m;
    }
    json::putPresent(d, "url", url);
    json::putSet(d, "interval", interval);
    json::putSet(d, "timeout", timeout);
    json::putSet(d, "max-failed-times", maxFailedTimes);
    json::putPresent(d, "empty-fallback", emptyFallback);
    json::putSet(d, "lazy", lazy);
    json::putSet(d, "disable-udp", disableUDP);
    json::putPresent(d, "filter", filter);
    json::putPresent(d, "exclude-filter", excludeFilter);
    json::putPresent(d, "exclude-type", excludeType);
    json::putPresent(d, "expected-status", expectedStatus);
    // Only true is written, so an explicit false looks the same as unset in the result.
    if (includeAllProxies.value_or(false))
        d["include-all-proxies"] = true;
    if (includeAllProviders.value_or(false))
        d["include-all-providers"] = true;
    json::putSet(d, "hidden", hidden);
    json::putPresent(d, "icon", icon);
    // From here on the keys depend on the type. The record keeps such a value when it does not
    // apply, so a tolerance set on a URLTest group is still stored after a change to Selector.
    if (type == GroupType::URLTest && tolerance)
        d["tolerance"] = *tolerance;
    if (type == GroupType::Selector && present(defaultSelected))
        d["default-selected"] = defaultSelected->toStdString();
    if (type == GroupType::LoadBalance) {
        if (strategy)
            d["strategy"] = kLoadBalanceStrategyValues.name(*strategy);
        // An unset strategy also differs from roundRobin, so the hash key is written in that case
        // too.
        if (strategy != LoadBalanceStrategy::roundRobin && present(hashKey))
            d["hash-key"] = hashKey->toStdString();
    }
    return d;
}

QString ProxyGroup::definitionYaml() const
{
    return writeYamlJson(definition());
}

// Tolerant reading: an entry whose text is not a whole number is skipped instead of failing the
// whole map. A mapping with no usable entry gives an empty map, and none is returned only when the
// value is not a mapping.
std::optional<PositionMap> usePositionOf(const Json& value, const StringMap& renames)
{
    if (!value.is_object())
        return std::nullopt;
    PositionMap out;
    for (const auto& [k, v] : value.items()) {
        QString key = QString::fromStdString(k);
        // Each key is looked up once, so with renames a to b and b to c, a becomes b and not c.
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
    // YAML reads an unquoted name such as 123 as a number, so numbers pass here and are turned
    // into text below. The type must already be text; fromJson() checks its value.
    if (name == doc.end() || !(name->is_string() || name->is_number()) || type == doc.end() || !type->is_string())
        throw FormatError(QStringLiteral("Not a proxy group mapping"));

    const Json shown = definition();
    Json work = Json::object();
    const Json stored = toJson();
    // Carries over what the user could not see in the YAML, such as the tolerance of a Fallback
    // group. Positions are excepted, so hidden ones do not return after the edit.
    for (const auto& [k, v] : stored.items()) {
        if (k != "use-position" && !shown.contains(k))
            work[k] = v;
    }
    // The document goes on top so that its keys win. A key that was shown but is now gone is in
    // neither source, which is how deleting a line clears the field.
    for (const auto& [k, v] : doc.items())
        work[k] = v;
    // Unquoted scalars may arrive as numbers or booleans, so an expected-status of 204 becomes the
    // text "204". Null is left alone, or it would turn into a text as well.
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
    // Replaces the raw mapping copied above, so entries that are not whole numbers are gone before
    // the field table reads it.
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
    // Set after the document was laid over, so an "id" key in the YAML cannot change which group
    // this is. The profile and order are put back after reading for the same reason.
    work["id"] = id;
    ProxyGroup g = fromJson(work);
    g.profileId = profileId;
    g.order = order;
    // Must follow fromJson(), since the bounds come from the edited proxies and use lists.
    g.usePosition = g.effectiveUsePosition();
    return g;
}

} // namespace kolven::models
