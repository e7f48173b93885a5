#include "features/editor_schema.h"

namespace kolven::features {

namespace schema_data {
extern const int kNodeCount;
extern const YamlSchema* const kEditorRoots[7];
extern const QLatin1String kEditorWrappingKeys[7];
} // namespace schema_data

const YamlSchema& editorSchemaRoot(EditorSchema schema)
{
    return *schema_data::kEditorRoots[static_cast<int>(schema)];
}

QLatin1String editorSchemaWrappingKey(EditorSchema schema)
{
    return schema_data::kEditorWrappingKeys[static_cast<int>(schema)];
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
