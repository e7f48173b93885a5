#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

// The proxy nodes the panel client may route its own requests through when the panel cannot
// be reached directly. Immutable.
struct XBoardBuiltinProxy {
    static constexpr int kMaxNodes = 6;

    QString mode = QStringLiteral("fallback"); // "fallback", "proxy-only" or "direct"
    Json nodes = Json::array(); // share-link texts or proxy objects

    bool operator==(const XBoardBuiltinProxy&) const = default;

    // Null gives fallback mode without nodes; a refused value throws FormatError.
    [[nodiscard]] static XBoardBuiltinProxy parse(const Json& value);
    [[nodiscard]] bool enabled() const { return mode != QLatin1String("direct") && !nodes.empty(); }
    [[nodiscard]] Json toJson() const;
};

} // namespace kolven::xboard
