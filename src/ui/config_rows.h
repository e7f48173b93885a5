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

#include "platform/reactive/provider_container.h"
#include "ui/list_item.h"
#include "ui/shell_l10n.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace kolven::ui {

namespace config_rows_detail {
// Keeps a row's subscription for as long as the row lives.
class RowSubscription final : public QObject {
public:
    RowSubscription(QWidget* row, reactive::Subscription sub) : QObject(row), m_sub(std::move(sub)) {}

private:
    reactive::Subscription m_sub;
};
void setRowSwitch(QWidget* row, bool value);
void setRowTrailing(QWidget* row, QWidget* trailing);
} // namespace config_rows_detail

using ConfigTitle = std::function<QString(const l10n::AppLocalizations&)>;

// A switch row bound to one setting: shows the watched value, writes the flipped one.
template <class L>
[[nodiscard]] QWidget* configToggleItem(reactive::ProviderContainer& container, const L& provider, ConfigTitle title,
                                        std::function<void(reactive::ProviderContainer&, bool)> onChanged,
                                        ListItemArgs args = {})
{
    auto current = std::make_shared<bool>(container.read(provider));
    args.title = title(shellL10n());
    auto* c = &container;
    QWidget* row = ListItem::toggle(std::move(args), *current, [c, current, onChanged](bool) {
        if (onChanged)
            onChanged(*c, !*current);
    });
    QPointer<QWidget> guard(row);
    new config_rows_detail::RowSubscription(row, container.listen(provider, [current, guard](bool value) {
        *current = value;
        if (guard)
            config_rows_detail::setRowSwitch(guard, value);
    }));
    return row;
}

// A menu-picker row bound to one setting: the options by their texts, the watched one marked.
template <class T, class L>
[[nodiscard]] QWidget* configOptionsItem(reactive::ProviderContainer& container, const L& provider, ConfigTitle title,
                                         std::vector<T> options, std::function<QString(const T&)> textOf,
                                         std::function<void(reactive::ProviderContainer&, T)> onChanged,
                                         ListItemArgs args = {})
{
    auto shared = std::make_shared<const std::vector<T>>(std::move(options));
    QStringList texts;
    for (const T& o : *shared)
        texts << textOf(o);
    auto indexOf = [shared](const T& v) {
        for (std::size_t i = 0; i < shared->size(); ++i)
            if ((*shared)[i] == v)
                return static_cast<int>(i);
        return -1;
    };
    auto* c = &container;
    std::function<void(int)> choose = [c, shared, onChanged](int i) {
        if (onChanged && i >= 0 && i < static_cast<int>(shared->size()))
            onChanged(*c, (*shared)[i]);
    };
    args.title = title(shellL10n());
    auto opener = std::make_shared<std::function<void()>>();
    args.trailing = ListItem::optionsButton(texts, indexOf(container.read(provider)), choose, opener);
    args.onTap = [opener] {
        if (*opener)
            (*opener)();
    };
    QWidget* row = ListItem::optionsRow(std::move(args));
    QPointer<QWidget> guard(row);
    new config_rows_detail::RowSubscription(row, container.listen(provider, [guard, texts, indexOf, choose, opener](const T& v) {
        if (guard)
            config_rows_detail::setRowTrailing(guard, ListItem::optionsButton(texts, indexOf(v), choose, opener));
    }));
    return row;
}

} // namespace kolven::ui
