#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace kolven::util {

// Parses JSON text into an ordered tree in time linear in the text. The library's own parser puts
// every key through the ordered map's linear find, so an object of n keys (a core's proxy list)
// costs n² comparisons. Same tree, same key order, same exceptions; a repeated key keeps its first
// place and its last value, as the library's parser does.
[[nodiscard]] nlohmann::ordered_json parseJson(std::string_view text);

} // namespace kolven::util
