#pragma once

#include <QDateTime>
#include <QString>

namespace kolven::l10n {

class AppLocalizations;

// The localised age of a value ("Just now", "3 days ago"; with compact "3d ago"), measured
// against now; a value from 1970 or earlier reads "Unknown".
[[nodiscard]] QString lastUpdateTimeDesc(const AppLocalizations& l, const QDateTime& value, const QDateTime& now,
                                         bool compact = false);

} // namespace kolven::l10n
