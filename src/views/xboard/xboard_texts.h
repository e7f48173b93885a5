#pragma once

#include "l10n/app_localizations.h"
#include "xboard/xboard_errors.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

class QWidget;

namespace kolven::views::xboard {

// The messages of the nearest localisation scope above a widget, else of the locale loaded last
// (English before any): usable while a widget is still being put together.
[[nodiscard]] l10n::AppLocalizations textsOf(const QWidget* context);

// An instant (milliseconds since 1970) in local time as year-month-day hours:minutes.
[[nodiscard]] QString xboardDateText(std::int64_t ms);
// "1 day", else the number and " days", in the user's language.
[[nodiscard]] QString xboardDaysText(const l10n::AppLocalizations& t, std::int64_t days);
// The failure text of an error on a panel screen: a panel error's own message, else its kind's
// label; any other error reads as `otherwise` (the network text on the sign-in page, the
// response text on the data pages).
[[nodiscard]] QString xboardFailureText(const l10n::AppLocalizations& t, const std::exception_ptr& error,
                                        const QString& otherwise);
// The response text for anything that is no panel error (the data pages' rule).
[[nodiscard]] QString xboardError(const l10n::AppLocalizations& t, const std::exception_ptr& error);
// A byte count as MB with one decimal below 1 GiB, else as GB with two.
[[nodiscard]] QString xboardAccountBytes(std::int64_t bytes);

} // namespace kolven::views::xboard
