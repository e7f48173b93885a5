#pragma once

#include <QString>

#include <optional>

#include "features/yaml_schema.h"

namespace kolven::features {

// The language of an edited document.
enum class Language { yaml, javaScript, json, ini, xml, text };

// The kind of YAML document being edited.
enum class EditorSchema { config, dns, ntp, sniffer, proxyGroup, rules, provider };

// The node that drives completion of this kind of document.
[[nodiscard]] const YamlSchema& editorSchemaRoot(EditorSchema schema);
// The key a section edited alone is nested under in a whole configuration; null when none.
[[nodiscard]] QLatin1String editorSchemaWrappingKey(EditorSchema schema);

// The schema and the language a caller names as text ("dns", "yaml"); none for a name not known.
[[nodiscard]] std::optional<EditorSchema> editorSchemaNamed(const QString& name);
[[nodiscard]] std::optional<Language> languageNamed(const QString& name);

// The top level of a whole configuration.
[[nodiscard]] const YamlSchema& configSchemaRoot();

// Number of distinct nodes in the key tree.
[[nodiscard]] int configSchemaNodeCount();

} // namespace kolven::features
