#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace kolven::manager {

// Trims, drops empty and hidden (".") names, keeps the first of names equal when lower-cased,
// and sorts by the lower-cased form.
[[nodiscard]] QStringList sortFontFamilies(const QStringList& names);

// Produces the raw list of installed families on a background worker; replaceable for tests.
using FontFamiliesReader = std::function<QCoro::Task<QStringList>()>;
[[nodiscard]] FontFamiliesReader& systemFontFamiliesReader();

// The installed font families, cleaned and sorted; a failing read is logged and gives none.
[[nodiscard]] QCoro::Task<QStringList> loadSystemFontFamilies();

} // namespace kolven::manager
