#pragma once

#include "l10n/app_localizations.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kolven::ui {

// The text rule of a configuration text row: how a typed text is normalised, checked and
// whether it is written back. Pure, so the row and its tests share it.
struct ConfigTextRule {
    QString title;
    std::function<std::optional<QString>(const QString&, const l10n::AppLocalizations&)> validator;
    // Answers a replacement, or none to keep the text.
    std::function<std::optional<QString>(const QString&)> normalize;
    bool allowEmpty = false;

    [[nodiscard]] std::optional<QString> normalized(const std::optional<QString>& text) const;
    // The dialog's check: the row title "cannot be empty" for an empty text unless allowed.
    [[nodiscard]] std::optional<QString> validate(const std::optional<QString>& text,
                                                  const l10n::AppLocalizations& l10n) const;
    // What to write for the dialog's result: none for a dismissed dialog or an unchanged value.
    [[nodiscard]] std::optional<QString> changeFor(const std::optional<QString>& result, const QString& current) const;
};

// The subtitle of a list row: "None" for no entries, else the entry count.
[[nodiscard]] QString configListSummary(const QStringList& list, const l10n::AppLocalizations& l10n);

} // namespace kolven::ui
