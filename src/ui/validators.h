#pragma once

#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace kolven::ui {

// Checks of texts typed into configuration rows and list editors: each answers the error text
// to show, or nothing when the text is valid. They never throw.
[[nodiscard]] std::optional<QString> validatePortRange(const std::optional<QString>& text, const l10n::AppLocalizations& l10n);
[[nodiscard]] std::optional<QString> validateListenAddress(const std::optional<QString>& text, const l10n::AppLocalizations& l10n);
[[nodiscard]] std::optional<QString> validateHost(const std::optional<QString>& text, const l10n::AppLocalizations& l10n);
[[nodiscard]] std::optional<QString> validateCidr(const std::optional<QString>& text, const l10n::AppLocalizations& l10n);
[[nodiscard]] std::optional<QString> validateIpMatcher(const std::optional<QString>& text, const l10n::AppLocalizations& l10n);

// A domain or an IP address: IPv6 when it holds ":", else at most 253 characters of labels.
[[nodiscard]] bool isHostText(const QString& text);

} // namespace kolven::ui
