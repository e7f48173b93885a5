#pragma once

#include "util/plain.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace kolven::util {

// Deterministic block-style YAML: the same document always gives the same bytes (configuration
// digests depend on it). Text values are double-quoted unless they fit a literal block; only map
// keys may be plain.
[[nodiscard]] QString writeYaml(const Plain& document);
[[nodiscard]] QString writeYaml(const nlohmann::ordered_json& document);
// The same text as UTF-8, written as such: no UTF-16 copy of a large document is made.
[[nodiscard]] QByteArray writeYamlUtf8(const Plain& document);
[[nodiscard]] QByteArray writeYamlUtf8(const nlohmann::ordered_json& document);

// The shortest text that reads back as the same real ("1.0", "1e+21", ".nan", "-.inf").
[[nodiscard]] QString formatYamlReal(double value);
// A real as the writer prints it: formatYamlReal, with a point in an exponent's mantissa
// ("1.0e+21") so that YAML 1.1 readers take it for a number too.
[[nodiscard]] QString yamlRealText(double value);
// A null, boolean or number as the writer prints it; a text as it is; anything else as its
// debug text.
[[nodiscard]] QString yamlScalarText(const Plain& value);

} // namespace kolven::util
