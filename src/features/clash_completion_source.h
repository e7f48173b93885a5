#pragma once

#include "features/document_names.h"
#include "features/edrovin_completion.h"
#include "features/yaml_document_lines.h"
#include "features/yaml_schema.h"

#include <optional>

namespace kolven::features {

// Completion of configuration YAML: keys the caret's mapping still lacks, the values a key takes,
// the names the document declares and the parts of rule lines. Reads only the caret line and what
// indentation leads to from it, so it works on text that does not parse. One per editor; UI thread.
class ClashCompletionSource final {
public:
    explicit ClashCompletionSource(const YamlSchema& root);

    [[nodiscard]] std::optional<EdrovinCompletion> operator()(const EdrovinCompletionRequest& request);

    // How many times the names were gathered from scratch.
    [[nodiscard]] int namesGatherings() const { return m_namesGatherings; }

private:
    const YamlDocumentLines& linesOf(const EdrovinCompletionRequest& request);
    const DocumentNames& namesOf(const EdrovinCompletionRequest& request);

    const YamlSchema* m_root;
    std::int64_t m_linesVersion = -1;
    std::optional<YamlDocumentLines> m_lines;
    std::int64_t m_namesVersion = -1;
    std::optional<DocumentNames> m_names;
    int m_namesGatherings = 0;
};

// The escape of "$", "}" and "\" inside a snippet template.
[[nodiscard]] QString escapeSnippet(const QString& text);

} // namespace kolven::features
