#pragma once

#include "util/plain.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace kolven::util {

// Deterministic block-style YAML: the same document always gives the same bytes (configuration
// digests depend on it). Text values are double-quoted unless they fit a literal block; only map
// keys may be plain.
[[nodiscard]] QString writeYaml(const Plain& document);
[[nodiscard]] QString writeYaml(const nlohmann::ordered_json& document);

// The shortest text that reads back as the same real, as the writer prints it ("1.0", "1e+21",
// ".nan", "-.inf").
[[nodiscard]] QString formatYamlReal(double value);

} // namespace kolven::util
