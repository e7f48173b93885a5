#pragma once

#include <QDateTime>
#include <QString>

namespace kolven::l10n {

class AppLocalizations;

// The localised age of a value ("Just now", "3 days ago"; with compact "3d ago"), measured
// against now; a value from 1970 or earlier reads "Unknown".
[[nodiscard]] QString lastUpdateTimeDesc(const AppLocalizations& l, const QDateTime& value, const QDateTime& now,
                                         bool compact = false);
// The same age as it reads inside a sentence such as "Updated {time}" ("just now", not "Just now").
[[nodiscard]] QString lastUpdateTimeInSentence(const AppLocalizations& l, const QDateTime& value, const QDateTime& now);

} // namespace kolven::l10n
