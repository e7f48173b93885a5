#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace kolven::sim {

using Json = nlohmann::ordered_json;

// Reads a YAML document into JSON: maps, lists and scalars (plain scalars that look like
// numbers, booleans or null are typed). Throws std::runtime_error with the parser's text.
Json parseYaml(const std::string& text);

} // namespace kolven::sim
