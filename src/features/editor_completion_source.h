#pragma once

#include "features/edrovin_completion.h"
#include "features/editor_schema.h"

namespace kolven::features {

// The completion source for an editor of this language and kind of document: configuration YAML
// and scripts have their own, every other language none (the editor then completes words).
// Each call makes a fresh source with empty caches.
[[nodiscard]] EdrovinCompletionSource editorCompletionSource(Language language, EditorSchema schema);

} // namespace kolven::features
