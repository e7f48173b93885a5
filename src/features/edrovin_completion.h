#pragma once

#include "edrovin/completion_types.h"

namespace kolven::features {

// The code editor's completion contract, as the completion sources of these editors use it.
using edrovin::DocumentLines;
using edrovin::EdrovinCompletion;
using edrovin::EdrovinCompletionRequest;
using edrovin::EdrovinSnippet;
using edrovin::EdrovinSuggestion;
using edrovin::LineEdit;
using EdrovinCompletionSource = edrovin::CompletionSource;

} // namespace kolven::features
