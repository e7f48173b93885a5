// Arbitrary text through the relaxed reading, the YAML loader and configuration completion:
// none of them may crash or hang on it.
#include "features/clash_completion_source.h"
#include "features/editor_schema.h"
#include "features/relaxed_yaml.h"

#include "util/yaml_loader.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class Lines final : public kolven::features::EdrovinDocumentLines {
public:
    explicit Lines(QStringList lines) : m_lines(std::move(lines)) {}
    int lineCount() const override { return int(m_lines.size()); }
    QString line(int index) const override { return m_lines.at(index); }

private:
    QStringList m_lines;
};

} // namespace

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
    EdrovinCompletionRequest request;
    request.lines = std::make_shared<Lines>(lines);
    request.version = 1;
    for (int n = 0; n < lines.size(); n += 10) {
        request.line = n;
        request.lineText = lines[n];
        request.column = int(lines[n].size());
        (void)source(request);
    }
    return 0;
}
