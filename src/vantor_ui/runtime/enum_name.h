#pragma once

#include <QLatin1String>
#include <QString>

#include <cstddef>

namespace vantor_ui {

// The name of a value of an enum whose values run 0..N-1 in the order of names, after a prefix
// ("SurfaceLevel."); the empty text for a value outside the table.
template <class E, std::size_t N>
[[nodiscard]] QString enumName(E value, const char* const (&names)[N], QLatin1String prefix = {})
{
    const auto i = static_cast<std::size_t>(value);
    if (i >= N)
        return {};
    return QString(prefix) + QLatin1String(names[i]);
}

} // namespace vantor_ui
