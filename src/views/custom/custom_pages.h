#pragma once

// What the pages of the custom profile editor share: how a row opens its page, the rows of the
// overview, and the openers the rest of the application reaches the editor through.

#include "models/custom_issue.h"
#include "models/custom_proxy.h"
#include "platform/reactive/provider_container.h"
#include "ui/forms/selection_sheet.h"
#include "ui/refresh_soon.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/runtime/glyph.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kolven::views::custom {

// Inside a sheet's pages the page opens as the sheet's next page, else as a page of its own.
void pushCustomPage(QWidget* context, std::function<QWidget*()> make);

using ui::refreshSoon;

// A page's scrolling column, its top clear of the page bar; rows go in with replaceRows.
[[nodiscard]] QScrollArea* pageBody(QVBoxLayout*& column);
// Puts next in the column's first place, in current's stead.
void replaceRows(QVBoxLayout* column, QWidget*& current, QWidget* next);

// Shows option among the shown ones, in its place in all; false when it was shown already.
template <class Option>
bool showOption(std::vector<Option>& shown, Option option, const std::vector<Option>& all)
{
    if (std::ranges::find(shown, option) != shown.end())
        return false;
    std::vector<Option> next;
    for (const Option o : all)
        if (o == option || std::ranges::find(shown, o) != shown.end())
            next.push_back(o);
    shown = std::move(next);
    return true;
}

// Closes the page that holds page (a picker after its pick); nothing once it went.
void closePageOf(QWidget* page);

// Opens a picker over context as the next page of its sheet (or in a sheet of its own); a pick
// goes to picked and closes the page.
template <class T>
void showPickerPage(QWidget* context, ui::SelectionSheetArgs<T> args, std::function<void(const T&)> picked)
{
    auto holder = std::make_shared<QPointer<QWidget>>();
    args.onSelected = [picked = std::move(picked), holder](const T& value) {
        picked(value);
        closePageOf(*holder);
    };
    (void)vantor_ui::showInSheetRoute(context, [args = std::move(args), holder](QWidget*) -> QWidget* {
        auto* view = ui::makeSelectionSheet(args);
        *holder = view;
        return view;
    });
}

// The application's custom proxies, none while they load.
[[nodiscard]] std::vector<models::CustomProxy> customProxiesOf(reactive::ProviderContainer& container);
// A custom proxy's "type", empty when it has none.
[[nodiscard]] QString proxyTypeOf(const models::CustomProxy& proxy);
// A row's value text (in the error colour when invalid) and its chevron.
[[nodiscard]] QWidget* valueWithChevron(const QString& text, bool invalid);

// A form row's title in a colour of the scheme: the error colour for Delete, the primary one
// for an add row (the row's own label takes the plain colour).
[[nodiscard]] QWidget* tintedTitle(const QString& text, bool error);

// The colour a status text of an overview row takes.
enum class StatusTone { plain, enabled, error };

// One row of the overview: icon, title, the status on the right, a chevron; a tap opens make's page.
[[nodiscard]] QWidget* sectionRow(const vantor_ui::Glyph& glyph, const QString& title, const QString& status,
                                  StatusTone tone, std::function<QWidget*()> make);

// The rows of an optional setting, led by its remove button (owned by the row): a switch (a tap
// on the row writes the opposite), a whole number of at most 10 digits with its unit, a text of
// at most limit characters (empty writes none), and a value that opens a picker.
[[nodiscard]] QWidget* optionSwitchRow(const QString& title, QWidget* remove, bool on, std::function<void(bool)> write);
[[nodiscard]] QWidget* optionNumberRow(const QString& title, QWidget* remove, std::optional<qint64> value,
                                       const QString& unit, std::function<void(std::optional<qint64>)> write);
[[nodiscard]] QWidget* optionTextRow(const QString& title, QWidget* remove, const std::optional<QString>& value, int limit,
                                     bool url, std::function<void(std::optional<QString>)> write);
[[nodiscard]] QWidget* optionPickerRow(const QString& title, QWidget* remove, const QString& value, bool invalid,
                                       std::function<void()> open);
// The "Add setting" row with its add button.
[[nodiscard]] QWidget* addSettingRow(std::function<void()> add);

// "issues / count" while there are issues, else the count; nothing while the count is unknown.
[[nodiscard]] QString countText(std::optional<qint64> count, qint64 issues);

// The trailing mark of an item with issues: an alert glyph whose tooltip lists them.
[[nodiscard]] QWidget* issueMark(const std::vector<models::CustomIssue>& issues);

// The editor in the kit's sheet (its pages stack inside it), for an existing profile.
void showCustomProfileSheet(reactive::ProviderContainer& container, QWidget* context, qint64 profileId);
// The editor as a page; isNew for a profile the user has just added.
void openCustomProfilePage(reactive::ProviderContainer& container, QWidget* context, qint64 profileId, bool isNew);

// Registers the editor with the profiles screen and the dashboard.
void installCustomProfilePages(reactive::ProviderContainer& container);

} // namespace kolven::views::custom
