/*
 * Reads a core configuration into the parts the application works with and writes them back. Rule
 * lines are parsed one by one into known rules and lines of unknown type, while provider and
 * sub-rule maps are reduced to their keys. The table at the end ties these readers to their keys.
 */
#include "models/clash_config.h"

#include "models/record_fields.h"

#include "platform/runtime/common_print.h"

namespace kolven::models {

// Collects the keys of a map: {"a": {}, "b": {}} gives a and b, whatever their values. Null gives
// an empty list; any other non-object fails under the given key.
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

namespace {

// Rule lines of a type this application does not know are kept beside the rules, not dropped.
void readRuleLines(ClashConfig& c, const Json& o)
{
    const Json* rules = json::arrayField(o, "rules");
    if (!rules)
        return;
    for (const auto& line : *rules) {
        // An element that is not text fails the whole read, unlike a text line of unknown type.
        if (!line.is_string())
            throw FormatError(QStringLiteral("Invalid rule: expected a rule line"));
        const QString text = json::qtext(line);
        if (auto r = Rule::tryParse(text))
            c.rules.push_back(*r);
        else
            c.unknownRules << text;
    }
    // One warning for the whole read, with the count and the first line, so a long list does not
    // flood the log.
    if (!c.unknownRules.isEmpty())
        runtime::logWarning(QStringLiteral("Kept %1 rule lines of unknown type as they were: %2")
                             .arg(c.unknownRules.size())
                             .arg(c.unknownRules.first()));
}

// The providers and sub-rules are maps in the core's form; only their names are kept.
QStringList namesOf(const Json& o, const char* key)
{
    const Json* v = json::field(o, key);
    return v ? genList(*v, key) : QStringList {};
}

const fieldtable::LazyRecordFields<ClashConfig> kClashConfigFields {[] {
    return fieldtable::RecordFields<ClashConfig> {"ClashConfig", "configuration", {
        {"proxy-groups", &ClashConfig::proxyGroups},
        {"rules", "rules", readRuleLines,
            [](const ClashConfig& c) {
                // Starts as an array, so a configuration without rules writes [] and not null.
                Json rs = Json::array();
                for (const auto& r : c.rules)
                    rs.push_back(r.toJson());
                return rs;
            },
            [](const ClashConfig& c) { return text::show(c.rules); }},
        {"proxies", &ClashConfig::proxies},
        {"proxy-providers", &ClashConfig::proxyProviders, [](const Json& o) { return namesOf(o, "proxy-providers"); }},
        {"rule-providers", &ClashConfig::ruleProviders, [](const Json& o) { return namesOf(o, "rule-providers"); }},
        {"sub-rules", &ClashConfig::subRules, [](const Json& o) { return namesOf(o, "sub-rules"); }},
        // Read with the rules; shown but not written.
        {"unknownRules", "unknownRules", {}, [](const ClashConfig&) { return Json(Json::value_t::discarded); },
            [](const ClashConfig& c) { return text::show(c.unknownRules); }},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(ClashConfig, kClashConfigFields)

} // namespace kolven::models
