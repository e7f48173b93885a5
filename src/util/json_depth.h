#pragma once

#include <string_view>

namespace kolven::util {

// The deepest nesting of arrays and objects read from outside, as the YAML loader's limit: trees
// are copied, compared and converted recursively, so a deeper one is refused before it is built.
inline constexpr int kMaxJsonDepth = 512;

// What a scan of JSON text found before any tree is built.
struct JsonTextScan {
    bool tooDeep = false; // arrays and objects nest deeper than the limit
    bool nulByte = false; // a NUL byte outside a text, which the JSON parser takes for the end
};

// Scans JSON text for nesting deeper than limit and NUL bytes outside texts; it stops at the first
// of either. Nothing else is checked: the parser words every other error.
[[nodiscard]] JsonTextScan scanJsonText(std::string_view text, int limit = kMaxJsonDepth);

} // namespace kolven::util
