/*
 * Works on section maps as JSON, treating a key such as "fallback-filter.geoip" as the field
 * "geoip" inside the map "fallback-filter". One direction picks selected keys out of a full
 * section into a partial map; the other lays a parsed override over a target and reports which
 * keys it named. Keys travel as indexes into allKeys, so the caller's list fixes what each number
 * means.
 */
#include "models/override_keys.h"

#include "models/config_yaml.h"

#include <map>

namespace kolven::models {

QString keyField(const QString& key)
{
    const auto dot = key.indexOf(QLatin1Char('.'));
    return dot < 0 ? key : key.mid(dot + 1);
}

std::optional<QString> keyParent(const QString& key)
{
    const auto dot = key.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    return key.left(dot);
}

Json overrideJsonOf(const Json& source, const QStringList& allKeys, const std::vector<bool>& selected,
    const std::vector<bool>& keepEmpty)
{
    Json result = Json::object();
    // Both flag vectors are indexed by the key's place in allKeys, so they must be at least as
    // long as that list.
    for (qsizetype i = 0; i < allKeys.size(); ++i) {
        if (!selected[i])
            continue;
        const QString& key = allKeys[i];
        const auto parent = keyParent(key);
        const std::string field = keyField(key).toStdString();
        Json value;
        if (!parent) {
            auto it = source.find(field);
            value = it == source.end() ? Json() : *it;
        } else {
            auto pit = source.find(parent->toStdString());
            if (pit != source.end() && pit->is_object()) {
                auto it = pit->find(field);
                value = it == pit->end() ? Json() : *it;
            }
        }
        // An absent field has become null by now, and this one test decides whether it is left
        // out. The parent map is created only after it, so skipping all its fields leaves no
        // parent behind.
        if (json::isEmptyValue(value) && !keepEmpty[i])
            continue;
        if (!parent) {
            result[field] = value;
        } else {
            Json& nested = result[parent->toStdString()];
            if (!nested.is_object())
                nested = Json::object();
            nested[field] = value;
        }
    }
    return result;
}

std::optional<std::vector<int>> applyOverrideDocument(const Json& document, Json& target, const QString& label,
    const QStringList& allKeys, const std::function<QString(const QString&)>& normalizeField)
{
    if (document.is_null())
        return std::nullopt;
    if (!document.is_object())
        throw FormatError(QStringLiteral("The override must be a map of %1 keys").arg(label));

    QStringList parents;
    for (const auto& k : allKeys) {
        if (auto p = keyParent(k); p && !parents.contains(*p))
            parents << *p;
    }
    // Nested values gather in copies that start from the target's own maps, so fields the override
    // does not name keep their values.
    std::map<QString, Json> working;
    for (const auto& p : parents) {
        auto it = target.find(p.toStdString());
        working[p] = (it != target.end() && it->is_object()) ? *it : Json::object();
    }

    std::vector<int> named;
    auto take = [&](const QString& text, const Json& value) {
        const auto index = allKeys.indexOf(text);
        if (index < 0)
            throw FormatError(QStringLiteral("Unknown %1 key: %2").arg(label, text));
        // A key can come twice, as "sniff.HTTP" at the top level and as "HTTP" inside "sniff"; its
        // index is kept once and the value taken last wins.
        if (std::find(named.begin(), named.end(), int(index)) == named.end())
            named.push_back(int(index));
        if (auto parent = keyParent(text))
            working[*parent][keyField(text).toStdString()] = value;
        else
            target[text.toStdString()] = value;
    };

    for (const auto& [rawKey, value] : document.items()) {
        const QString name = QString::fromStdString(rawKey);
        if (!parents.contains(name)) {
            take(name, value);
            continue;
        }
        if (!value.is_object())
            throw FormatError(QStringLiteral("%1 must be a map").arg(name));
        for (const auto& [innerKey, innerValue] : value.items()) {
            QString field = QString::fromStdString(innerKey);
            if (normalizeField) {
                const QString n = normalizeField(field);
                // A null result keeps the field as written.
                if (!n.isNull())
                    field = n;
            }
            take(name + QLatin1Char('.') + field, innerValue);
        }
    }
    // Each parent is written back even if the override named none of its fields, so a missing or
    // non-map parent becomes an empty map.
    for (const auto& p : parents)
        target[p.toStdString()] = working[p];
    return named;
}

std::optional<std::vector<int>> applyOverrideYamlText(const QString& yaml, Json& target, const QString& label,
    const QStringList& allKeys, const std::function<QString(const QString&)>& normalizeField)
{
    return applyOverrideDocument(loadYamlJson(yaml), target, label, allKeys, normalizeField);
}

} // namespace kolven::models
