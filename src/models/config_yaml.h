#pragma once

#include "models/config_json.h"

namespace kolven::models {

// The first YAML document of text as a JSON-like value with text keys; null for an empty
// document. Fails with the YAML reader's message on a syntax error.
Json loadYamlJson(const QString& text);

// One YAML document in block style that reads back to the same value.
QString writeYamlJson(const Json& value);

} // namespace kolven::models
