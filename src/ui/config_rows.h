#pragma once

#include "l10n/app_localizations.h"

#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <optional>

namespace kolven::ui {

// The text rule of a configuration text row: how a typed text is normalised, checked and
// whether it is written back. Pure, so the row and its tests share it.
struct ConfigTextRule {
    // The row's own sentence refusing an empty text (a row title cannot be pasted into one in
    // every language); none: "Value cannot be empty".
    std::function<QString(const l10n::AppLocalizations&)> emptyText;
    std::function<std::optional<QString>(const QString&, const l10n::AppLocalizations&)> validator;
    // Answers a replacement, or none to keep the text.
    std::function<std::optional<QString>(const QString&)> normalize;
    bool allowEmpty = false;

    [[nodiscard]] std::optional<QString> normalized(const std::optional<QString>& text) const;
    // The dialog's check: the empty text's sentence for an empty text unless allowed.
    [[nodiscard]] std::optional<QString> validate(const std::optional<QString>& text,
                                                  const l10n::AppLocalizations& l10n) const;
    // What to write for the dialog's result: none for a dismissed dialog or an unchanged value.
    [[nodiscard]] std::optional<QString> changeFor(const std::optional<QString>& result, const QString& current) const;
};

// The subtitle of a list row: "None" for no entries, else the entry count.
[[nodiscard]] QString configListSummary(const QStringList& list, const l10n::AppLocalizations& l10n);

// What a list row writes when its editor page closes: the closed-with list when it differs
// element by element from the current one; nothing for any other result.
[[nodiscard]] std::optional<QStringList> configListChange(const std::any& result, const QStringList& current);

// What the list editor page is opened with.
struct ListEditRequest {
    QString title;
    std::optional<QString> description;
    QStringList items;
    int itemMaxLength = 0;
    // Bound to the current localisation; none without an item validator.
    std::function<std::optional<QString>(const QString&)> itemValidator;
};

// How a list row builds its editor page: the shell's ListEditView unless another one is
// registered. The page closes with a QStringList when saved.
using ListEditViewFactory = std::function<QWidget*(ListEditRequest request)>;
void setListEditViewFactory(ListEditViewFactory factory);
[[nodiscard]] const ListEditViewFactory& listEditViewFactory();

} // namespace kolven::ui

#include "platform/reactive/provider_container.h"
#include "ui/list_item.h"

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
void setRowSubtitle(QWidget* row, const QString& subtitle);
// The copy button of a secret row: the only way the secret leaves it, and only when pressed.
[[nodiscard]] QWidget* secretCopyButton(std::shared_ptr<const QString> secret);
} // namespace config_rows_detail

using ConfigTitle = std::function<QString(const l10n::AppLocalizations&)>;

// A switch row bound to one setting: shows the watched value, writes the flipped one.
template <class L>
[[nodiscard]] QWidget* configToggleItem(reactive::ProviderContainer& container, const L& provider, ConfigTitle title,
                                        std::function<void(reactive::ProviderContainer&, bool)> onChanged,
                                        ListItemArgs args = {})
{
    auto current = std::make_shared<bool>(container.read(provider));
    args.title = title(l10n::currentAppLocalizations());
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
    args.title = title(l10n::currentAppLocalizations());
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

// The options of a text row beyond its title and setting.
struct ConfigTextOptions {
    int maxLength = 0;
    std::optional<vantor_ui::KeyboardType> keyboardType;
    std::function<std::optional<QString>(const QString&, const l10n::AppLocalizations&)> validator;
    std::function<std::optional<QString>(const QString&)> normalize;
    bool allowEmpty = false;
    // The row's sentence refusing an empty text, e.g. "Account cannot be empty".
    std::function<QString(const l10n::AppLocalizations&)> emptyText;
    // A secret: the row shows a fixed run of dots and the dialog masks the text.
    bool secret = false;
};

// How a secret stands in a row: a fixed run of dots, so not even its length shows; none when empty.
[[nodiscard]] QString configSecretMask(const QString& secret);

// A text row bound to one setting: the watched text as subtitle (none when empty), edited in the
// input dialog; a normalised result that differs from the watched text is written.
template <class L>
[[nodiscard]] QWidget* configTextItem(reactive::ProviderContainer& container, const L& provider, ConfigTitle title,
                                      std::function<void(reactive::ProviderContainer&, QString)> onChanged,
                                      ConfigTextOptions options = {}, ListItemArgs args = {})
{
    auto current = std::make_shared<QString>(container.read(provider));
    const QString titleText = title(l10n::currentAppLocalizations());
    auto rule = std::make_shared<const ConfigTextRule>(
        ConfigTextRule{options.emptyText, options.validator, options.normalize, options.allowEmpty});
    const bool secret = options.secret;
    const auto shown = [secret](const QString& value) { return secret ? configSecretMask(value) : value; };
    args.title = titleText;
    args.subtitle = shown(*current);
    if (secret && !args.trailing)
        args.trailing = config_rows_detail::secretCopyButton(current);
    auto* c = &container;
    const int maxLength = options.maxLength;
    const auto keyboard = options.keyboardType;
    QWidget* row = ListItem::input(
        std::move(args),
        [current, rule, titleText, maxLength, keyboard, secret] {
            ListItemInput in;
            in.dialogTitle = titleText;
            in.value = *current;
            in.validator = [rule](const QString& text) { return rule->validate(text, l10n::currentAppLocalizations()); };
            if (maxLength > 0)
                in.maxLength = maxLength;
            in.keyboardType = keyboard;
            in.obscureText = secret;
            return in;
        },
        [c, current, rule, onChanged](std::optional<QString> result) {
            if (auto change = rule->changeFor(result, *current); change && onChanged)
                onChanged(*c, *change);
        });
    QPointer<QWidget> guard(row);
    new config_rows_detail::RowSubscription(row, container.listen(provider, [current, guard, shown](const QString& value) {
        *current = value;
        if (guard)
            config_rows_detail::setRowSubtitle(guard, shown(value));
    }));
    return row;
}

// The options of a list row beyond its title and setting.
struct ConfigListOptions {
    int itemMaxLength = 0;
    std::function<std::optional<QString>(const QString&, const l10n::AppLocalizations&)> itemValidator;
    std::function<QString(const l10n::AppLocalizations&)> description;
    // The row's subtitle for the current list; "None" or the count without one.
    std::function<QString(const l10n::AppLocalizations&, const QStringList&)> summary;
};

// A row that opens the list editor on one list setting and writes back a changed list.
template <class L>
[[nodiscard]] QWidget* configListEditItem(reactive::ProviderContainer& container, const L& provider, ConfigTitle title,
                                          std::function<void(reactive::ProviderContainer&, QStringList)> onChanged,
                                          ConfigListOptions options = {}, ListItemArgs args = {})
{
    auto current = std::make_shared<QStringList>(container.read(provider));
    auto shared = std::make_shared<const ConfigListOptions>(std::move(options));
    const QString titleText = title(l10n::currentAppLocalizations());
    const auto summaryOf = [shared](const QStringList& list) {
        return shared->summary ? shared->summary(l10n::currentAppLocalizations(), list)
                               : configListSummary(list, l10n::currentAppLocalizations());
    };
    args.title = titleText;
    args.subtitle = summaryOf(*current);
    auto* c = &container;
    QWidget* row = ListItem::open(
        std::move(args),
        [current, shared, titleText]() -> QWidget* {
            const auto& factory = listEditViewFactory();
            if (!factory)
                return nullptr;
            ListEditRequest request;
            request.title = titleText;
            if (shared->description)
                request.description = shared->description(l10n::currentAppLocalizations());
            request.items = *current;
            request.itemMaxLength = shared->itemMaxLength;
            if (shared->itemValidator) {
                request.itemValidator = [validator = shared->itemValidator, l10n = l10n::currentAppLocalizations()](const QString& text) {
                    return validator(text, l10n);
                };
            }
            return factory(std::move(request));
        },
        [c, current, onChanged](std::any result) {
            if (auto change = configListChange(result, *current); change && onChanged)
                onChanged(*c, *change);
        });
    QPointer<QWidget> guard(row);
    new config_rows_detail::RowSubscription(
        row, container.listen(provider, [current, guard, summaryOf](const QStringList& value) {
            *current = value;
            if (guard)
                config_rows_detail::setRowSubtitle(guard, summaryOf(value));
        }));
    return row;
}

} // namespace kolven::ui
