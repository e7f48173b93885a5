#pragma once

#include "models/json_fields.h"

#include <QSizeF>
#include <QString>

#include <optional>

namespace kolven::models {

// The saved geometry of the normal window, in logical pixels.
struct WindowProps {
    double width = 0;
    double height = 0;
    std::optional<double> top;
    std::optional<double> left;
    std::optional<double> scale;

    // Null gives the default record.
    [[nodiscard]] static WindowProps fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    // None unless both width and height are greater than 0.
    [[nodiscard]] std::optional<QSizeF> savedSize() const;
    friend bool operator==(const WindowProps&, const WindowProps&) = default;
};

} // namespace kolven::models
