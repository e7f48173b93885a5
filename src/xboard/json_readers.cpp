/*
 * Reads integers that may arrive as JSON numbers or as quoted text: whatever is not stored as an
 * integer is turned into text and parsed, and the caller chooses between an empty result and 0 for
 * unreadable input.
 */
#include "xboard/json_readers.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kolven::xboard {

QString xboardTextForm(const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(d, 'f', 1);
        return QString::number(d, 'g', 17);
    }
    return QString::fromStdString(value.dump());
}

std::optional<std::int64_t> xboardIntegerOf(const nlohmann::ordered_json& value)
{
    // Tested first because is_number_integer also holds for unsigned values, and a signed read
    // would wrap above the int64 maximum.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())
            ? std::nullopt
            : std::optional<std::int64_t>(std::int64_t(value.get<std::uint64_t>()));
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = xboardTextForm(value).trimmed();
    // A float such as 5.0 has become "5.0" here and is refused.
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

std::int64_t xboardInt(const nlohmann::ordered_json& value)
{
    return xboardIntegerOf(value).value_or(0);
}

} // namespace kolven::xboard
