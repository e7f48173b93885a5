/*
 * Turns panel dates, day counts, byte counts and stored exceptions into display text; the
 * functions keep no state here, and the data pages' error text is the general failure lookup with
 * its fallback filled in.
 */
#include "views/xboard/xboard_texts.h"

#include "util/format.h"

#include <QDateTime>

namespace kolven::views::xboard {

using kolven::xboard::XBoardException;

l10n::AppLocalizations textsOf(const QWidget*)
{
    return l10n::currentAppLocalizations();
}

QString xboardDateText(std::int64_t ms)
{
    // Seconds are cut off, not rounded: an instant at 10:15:59 reads 10:15.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString xboardDaysText(const l10n::AppLocalizations& t, std::int64_t days)
{
    return t.xboardDays(days);
}

QString xboardFailureText(const l10n::AppLocalizations& t, const std::exception_ptr& error, const QString& otherwise)
{
    try {
        // Rethrowing is how the stored error's type is found; the pointer must not be null, since
        // rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const XBoardException& e) {
        // An absent or empty message falls through to the label, so no blank error is returned
        // here.
        if (e.message() && !e.message()->isEmpty())
            return *e.message();
        return kolven::xboard::xboardFailureLabel(t, e.failure());
    } catch (...) {
        // Any other failure is told the screen's way.
    }
    return otherwise;
}

QString xboardError(const l10n::AppLocalizations& t, const std::exception_ptr& error)
{
    return xboardFailureText(t, error, t.xboardResponseError());
}

QString xboardAccountBytes(std::int64_t bytes)
{
    // Mebibytes with one decimal below a gibibyte, so 1073741823 bytes read "1024.0 MB".
    constexpr std::int64_t kGiB = 1073741824;
    const int unit = bytes < kGiB ? util::kByteUnitMB : util::kByteUnitGB;
    // The same first and last unit pins the choice made above: 1610612736 bytes read "1.50 GB",
    // the zero kept.
    return util::bytesShow(double(bytes), {.first = unit, .last = unit, .decimals = unit == util::kByteUnitMB ? 1 : 2,
                                           .trimZeros = false})
        .spaced();
}

} // namespace kolven::views::xboard
