#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>

namespace kolven::xboard {

// The text form of a panel value as the panel's other clients print it: a text as it is,
// 5.0 as "5.0", anything else as its JSON text.
[[nodiscard]] QString xboardTextForm(const nlohmann::ordered_json& value);
// An integer, or a text (trimmed, optionally signed) that holds one; none otherwise.
[[nodiscard]] std::optional<std::int64_t> xboardIntegerOf(const nlohmann::ordered_json& value);
// xboardIntegerOf, 0 when unreadable.
[[nodiscard]] std::int64_t xboardInt(const nlohmann::ordered_json& value);

} // namespace kolven::xboard
