/*
 * Answers lookups on the constant schema tree by linear search, returning spans and pointers into
 * it without copying any nodes. fieldsFor picks the key set that the two find functions can then
 * search.
 */
#include "features/yaml_schema.h"

namespace kolven::features {

YamlFields YamlSchema::fieldsFor(std::optional<QStringView> type) const
{
    if (variants.empty())
        return fields;
    if (type) {
        for (const YamlVariant& v : variants) {
            if (v.type == *type)
                return v.merged;
        }
    }
    // A missing type and one that matches no variant both end here, so the keys of every variant
    // are offered.
    return unionFields;
}

QString YamlSchema::hint() const
{
    switch (kind) {
    case YamlKind::map: return QStringLiteral("{…}");
    case YamlKind::list: return QStringLiteral("[…]");
    case YamlKind::scalar: break;
    }
    QString out;
    // Four values a, b, c, d give "a | b | c | …"; a scalar without values gives an empty text.
    const std::size_t shown = values.size() > 3 ? 3 : values.size();
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            out += QLatin1String(" | ");
        out += values[i];
    }
    if (values.size() > 3)
        out += QStringLiteral(" | …");
    return out;
}

const YamlSchema* findField(YamlFields fields, QStringView key)
{
    for (const YamlField& f : fields) {
        if (f.key == key)
            return f.node;
    }
    return nullptr;
}

const YamlField* findFieldIgnoringCase(YamlFields fields, QStringView key)
{
    for (const YamlField& f : fields) {
        if (QtPrivate::compareStrings(f.key, key, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

} // namespace kolven::features
