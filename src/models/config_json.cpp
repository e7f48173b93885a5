/*
 * Turns a JSON value into display text, recursing through arrays and objects, so nested text also
 * stays unquoted and the result is not meant to be parsed back.
 */
#include "models/config_json.h"

#include <cmath>

namespace kolven::models {

QString textOf(const Json& value)
{
    if (value.is_string())
        return json::qtext(value);
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_number_float()) {
        double d = value.get<double>();
        // Whole values print as 3.0; the bound keeps the cast within qint64. Others use 17
        // significant digits, so 0.1 shows as 0.10000000000000001.
        if (d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d)) + QStringLiteral(".0");
        return QString::number(d, 'g', 17);
    }
    if (value.is_array()) {
        QStringList parts;
        for (const auto& v : value)
            parts << textOf(v);
        return text::show(parts);
    }
    if (value.is_object()) {
        QStringList parts;
        for (const auto& [k, v] : value.items())
            parts << QString::fromStdString(k) + QStringLiteral(": ") + textOf(v);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return QString::fromStdString(value.dump());
}

} // namespace kolven::models
