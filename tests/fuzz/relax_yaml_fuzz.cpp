// Arbitrary text through the relaxed reading, the YAML loader and configuration completion:
// none of them may crash or hang on it.
#include "features/clash_completion_source.h"
#include "features/editor_schema.h"
#include "features/relaxed_yaml.h"

#include "util/yaml_loader.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kolven::features;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (EditorSchema schema : {EditorSchema::config, EditorSchema::dns, EditorSchema::proxyGroup}) {
        const auto relaxed = relaxYaml(text, schema);
        if (!relaxed)
            __builtin_trap();
        try {
            (void)kolven::util::loadPlainYaml(*relaxed);
        } catch (const kolven::util::YamlLoadError&) {
        }
    }

    // Completion with the caret at the end of every tenth line.
    const QStringList lines = text.split(u'\n');
    ClashCompletionSource source(configSchemaRoot());
    EdrovinCompletionRequest request{
        .lines = DocumentLines(lines.size(), [lines](std::int64_t start, std::int64_t end) {
            return lines.mid(qsizetype(start), qsizetype(end - start));
        }),
        .version = 1,
    };
    for (int n = 0; n < lines.size(); n += 10) {
        request.line = n;
        request.lineText = lines[n];
        request.column = lines[n].size();
        (void)source(request);
    }
    return 0;
}
