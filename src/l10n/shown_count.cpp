#include "l10n/shown_count.h"

#include "l10n/intl.h"

#include <unicode/numberformatter.h>

#include <charconv>
#include <cmath>
#include <string>

namespace kolven::l10n {

ShownCount compactCount(qint64 value) { return compactCount(value, intl::defaultLocale()); }

ShownCount compactCount(qint64 value, const QString& locale)
{
    ShownCount shown{value, QString::number(value)};
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = locale.toUtf8();
    const icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(icu::Locale(name.constData()))
                                                       .notation(icu::number::Notation::compactShort())
                                                       .formatInt(value, status);
    const icu::UnicodeString text = formatted.toString(status);
    // The decimal number of a compact form is its shown mantissa (1.2 for "1.2K"); the power of
    // ten it stands for follows from the value it was made from.
    const std::string mantissa = formatted.toDecimalNumber<std::string>(status);
    if (U_FAILURE(status))
        return shown;
    shown.text = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    double m = 0;
    std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), m); // not the C locale's separator
    if (m == 0 || value == 0)
        return shown;
    const double scale = std::pow(10.0, std::round(std::log10(std::fabs(double(value) / m))));
    shown.count = qint64(std::llround(m * scale));
    return shown;
}

} // namespace kolven::l10n
