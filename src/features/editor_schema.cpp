/*
 * Turns the header's enumerators and names into lookups: a kind becomes an int for the schema_data
 * functions, and a text is matched against a small table. The whole configuration is the config
 * case of the same lookup and takes the same path.
 */
#include "features/editor_schema.h"

namespace kolven::features {

namespace schema_data {
extern const int kNodeCount;
const YamlSchema& editorRoot(int editor);
QLatin1String editorWrappingKey(int editor);
} // namespace schema_data

const YamlSchema& editorSchemaRoot(EditorSchema schema)
{
    // The enumerator's position is the number passed on, config as 0 up to provider as 6, so a
    // reordering of EditorSchema must go together with the data behind editorRoot.
    return schema_data::editorRoot(static_cast<int>(schema));
}

QLatin1String editorSchemaWrappingKey(EditorSchema schema)
{
    return schema_data::editorWrappingKey(static_cast<int>(schema));
}

std::optional<EditorSchema> editorSchemaNamed(const QString& name)
{
    // The comparison is exact and case-sensitive: "dns" gives EditorSchema::dns, "DNS" gives
    // nothing.
    static const std::pair<QLatin1String, EditorSchema> kNames[] = {
        {QLatin1String("config"), EditorSchema::config},         {QLatin1String("dns"), EditorSchema::dns},
        {QLatin1String("ntp"), EditorSchema::ntp},               {QLatin1String("sniffer"), EditorSchema::sniffer},
        {QLatin1String("proxyGroup"), EditorSchema::proxyGroup}, {QLatin1String("rules"), EditorSchema::rules},
        {QLatin1String("provider"), EditorSchema::provider}};
    for (const auto& [n, schema] : kNames)
        if (name == n)
            return schema;
    return std::nullopt;
}

std::optional<Language> languageNamed(const QString& name)
{
    static const std::pair<QLatin1String, Language> kNames[] = {
        {QLatin1String("yaml"), Language::yaml}, {QLatin1String("javaScript"), Language::javaScript},
        {QLatin1String("json"), Language::json}, {QLatin1String("ini"), Language::ini},
        {QLatin1String("xml"), Language::xml},   {QLatin1String("text"), Language::text}};
    for (const auto& [n, language] : kNames)
        if (name == n)
            return language;
    return std::nullopt;
}

const YamlSchema& configSchemaRoot()
{
    return editorSchemaRoot(EditorSchema::config);
}

int configSchemaNodeCount()
{
    return schema_data::kNodeCount;
}

} // namespace kolven::features
