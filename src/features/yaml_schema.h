#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace kolven::features {

enum class YamlKind { scalar, map, list };

// What a scalar's text means; the names are completed from the document for the last three.
enum class YamlScalar { plain, rule, rulePayload, policy, outbound, proxyProvider, ruleProvider, subRule };

struct YamlSchema;

struct YamlField {
    QLatin1String key;
    const YamlSchema* node;
};
using YamlFields = std::span<const YamlField>;

// The keys a map entry adds when its sibling "type" names this variant; merged holds the map's own
// keys followed by these, so a lookup never builds a map.
struct YamlVariant {
    QLatin1String type;
    YamlFields keys;
    YamlFields merged;
};

// One node of the constant tree of the core's configuration keys. Nodes are built once by the
// build and never change; equal nodes are one instance, so nodes compare by address.
struct YamlSchema {
    YamlKind kind;
    YamlFields fields;
    std::span<const YamlVariant> variants;
    // fields followed by the keys of every variant, each key at its first place.
    YamlFields unionFields;
    // A list's element, or the value of any key of a map that is not among its fields.
    const YamlSchema* item;
    std::span<const QLatin1String> values;
    YamlScalar scalarKind;

    [[nodiscard]] bool isMap() const { return kind == YamlKind::map; }
    [[nodiscard]] bool isList() const { return kind == YamlKind::list; }
    [[nodiscard]] bool isScalar() const { return kind == YamlKind::scalar; }

    // The keys a mapping of this node accepts, for the entry's type when given.
    [[nodiscard]] YamlFields fieldsFor(std::optional<QStringView> type = std::nullopt) const;
    // The detail text shown beside a key suggestion of this node.
    [[nodiscard]] QString hint() const;
};

// The node under key among fields, or null.
[[nodiscard]] const YamlSchema* findField(YamlFields fields, QStringView key);
// The first field whose key equals key without regard to ASCII case, or null.
[[nodiscard]] const YamlField* findFieldIgnoringCase(YamlFields fields, QStringView key);

} // namespace kolven::features
