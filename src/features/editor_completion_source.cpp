/*
 * Picks the completion source by language, handing the YAML one the root node of the document's
 * kind, and wraps it as a plain callable.
 */
#include "features/editor_completion_source.h"

#include "features/clash_completion_source.h"
#include "features/script_completion_source.h"

#include <memory>

namespace kolven::features {

EdrovinCompletionSource editorCompletionSource(Language language, EditorSchema schema)
{
    switch (language) {
    case Language::yaml: {
        // The source keeps caches between calls, so copies of the callable share one object
        // through the pointer.
        auto source = std::make_shared<ClashCompletionSource>(editorSchemaRoot(schema));
        return [source](const EdrovinCompletionRequest& r) { return (*source)(r); };
    }
    case Language::javaScript: {
        auto source = std::make_shared<ScriptCompletionSource>();
        return [source](const EdrovinCompletionRequest& r) { return (*source)(r); };
    }
    default: return {};
    }
}

} // namespace kolven::features
