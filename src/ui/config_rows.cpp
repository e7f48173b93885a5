#include "ui/config_rows.h"

namespace kolven::ui {

std::optional<QString> ConfigTextRule::normalized(const std::optional<QString>& text) const
{
    if (!text)
        return std::nullopt;
    if (normalize) {
        if (auto replaced = normalize(*text))
            return replaced;
    }
    return text;
}

std::optional<QString> ConfigTextRule::validate(const std::optional<QString>& text, const l10n::AppLocalizations& l10n) const
{
    const auto value = normalized(text);
    if (value && !value->isEmpty())
        return validator ? validator(*value, l10n) : std::nullopt;
    if (allowEmpty)
        return std::nullopt;
    return l10n.emptyTip(title);
}

std::optional<QString> ConfigTextRule::changeFor(const std::optional<QString>& result, const QString& current) const
{
    const auto value = normalized(result);
    if (!value || *value == current)
        return std::nullopt;
    return value;
}

QString configListSummary(const QStringList& list, const l10n::AppLocalizations& l10n)
{
    return list.isEmpty() ? l10n.none() : l10n.itemsCount(list.size());
}

} // namespace kolven::ui
