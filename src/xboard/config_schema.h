#pragma once

#include <nlohmann/json.hpp>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

// The panel client settings of a configuration document (PascalCase keys) checked and
// normalised under their extension names; only keys present in the document appear in the
// result. A refused value throws FormatError with its fixed message.
[[nodiscard]] Json parseXBoardClientSettings(const Json& document);

} // namespace kolven::xboard
