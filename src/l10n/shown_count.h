#pragma once

#include <QString>

namespace kolven::l10n {

// A count as a screen shows it and the number that shown form stands for. A compact form
// ("123 тыс.", "1.2K") is rounded, and the plural choice must read the number as displayed:
// "123 тыс. правил" (123000 takes "many"), where the exact 123452 would take "few".
struct ShownCount {
    qint64 count = 0; // hand this to the message as its count
    QString text;     // and this as its {countText}
};

// The short compact form in the current default locale (intl::defaultLocale()).
[[nodiscard]] ShownCount compactCount(qint64 value);
// The same for a named locale ("ru", "fr_FR").
[[nodiscard]] ShownCount compactCount(qint64 value, const QString& locale);

} // namespace kolven::l10n
