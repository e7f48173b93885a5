/*
 * Builds the rows, labels and page bodies that the custom profile editor's pages are put together
 * from, and opens those pages. Values, flags and write callbacks are captured when a row is made,
 * so a changed value is shown by making a new row, which replaceRows can swap into a column from
 * pageBody. A tap on a section row goes through pushCustomPage to the page its factory makes.
 * installCustomProfilePages puts both ways into the editor, sheet and page, among the dashboard's
 * openers, and both end in a CustomProfileView.
 */
#include "providers/stored_lists.h"
#include "views/custom/custom_pages.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/scheduler.h"
#include "ui/forms/entry_button.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "ui/forms/info_message_button.h"
#include "ui/forms/issue_messages.h"
#include "ui/list_item.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/sheets/sheet_navigator.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/custom/custom_profile_view.h"
#include "views/settings/settings_page_body.h"
#include "views/dashboard/dashboard_openers.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::custom {

// Takes a factory instead of a finished widget and moves it on, so the page is not built here.
void pushCustomPage(QWidget* context, std::function<QWidget*()> make)
{
    vantor_ui::pushPageFrom(context, std::move(make), {.onRootNavigator = true});
}

std::vector<models::CustomProxy> customProxiesOf(reactive::ProviderContainer& container)
{
    // Read once and returned as a copy: the caller has to listen to the provider itself to learn
    // of later changes.
    const auto v = container.read(providers::customProxiesProvider);
    const auto* list = v.valueOrNull();
    return list ? *list : std::vector<models::CustomProxy>{};
}

QString proxyTypeOf(const models::CustomProxy& proxy)
{
    // The type is checked before get, so a "type" that is a number or an object gives an empty
    // text, just as a missing one does.
    const auto it = proxy.definition.find("type");
    return it != proxy.definition.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QWidget* valueWithChevron(const QString& text, bool invalid)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new vantor_ui::TextLabel(text, {}, box);
    label->setObjectName(QStringLiteral("row-value"));
    label->setMaxLines(1);
    // The colour is a function of the scheme and not a fixed value; invalid is captured by value,
    // so a row whose validity changes needs a new widget.
    label->setColorRole([invalid](const vantor_ui::ColorScheme& s) { return invalid ? s.error : s.onSurfaceVariant; });
    layout->addWidget(label);
    layout->addWidget(new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight(), box));
    return box;
}

QWidget* tintedTitle(const QString& text, bool error)
{
    auto* label = new vantor_ui::TextLabel(text);
    label->setRole(vantor_ui::AppTextStyle::body);
    label->setMaxLines(1);
    label->setColorRole([error](const vantor_ui::ColorScheme& s) { return error ? s.error : s.primary; });
    return label;
}

// column is an output: settingsPageBody sets it to the layout the caller then fills.
QScrollArea* pageBody(QVBoxLayout*& column)
{
    QWidget* content = nullptr;
    // The layout's own spacing (-1): these pages space their rows themselves.
    QScrollArea* scroll = settings::settingsPageBody(content, column, QMargins(16, 0, 16, 24), 8, -1);
    // The stretch takes the spare height, so rows stay at the top. It has to remain the last item:
    // rows go in at index 0, or at count() - 1 when they belong after the rows already there.
    column->addStretch(1);
    return scroll;
}

// current is the caller's own pointer and is updated here, so the next call knows what to take
// out. A null next just empties the place. next must not be current itself, which is about to be
// deleted.
void replaceRows(QVBoxLayout* column, QWidget*& current, QWidget* next)
{
    if (current) {
        column->removeWidget(current);
        // deleteLater and not delete, because the replacement can be set off by a handler of the
        // old rows that still has to return.
        current->deleteLater();
    }
    current = next;
    if (next)
        column->insertWidget(0, next);
}

QWidget* optionSwitchRow(const QString& title, QWidget* remove, bool on, std::function<void(bool)> write)
{
    auto* sw = new vantor_ui::Switch(on, write);
    sw->setAccessibleName(title);
    // The tap writes the opposite of the value the row was built with, not of what the switch
    // shows at that moment. With on true it writes false on each tap until a new row is built.
    return new ui::FormRow({.title = title, .leading = remove, .trailing = sw, .onPressed = [write, on] { write(!on); }});
}

QWidget* optionNumberRow(const QString& title, QWidget* remove, std::optional<qint64> value, const QString& unit,
                         std::function<void(std::optional<qint64>)> write)
{
    auto* field = new ui::FormRowTextField({.initialValue = value ? QString::number(*value) : QString(),
                                            .hint = l10n::currentAppLocalizations().optional(),
                                            .keyboardType = vantor_ui::KeyboardType::number,
                                            .inputFormatters = {vantor_ui::digitsOnlyFormatter(), vantor_ui::lengthLimitingFormatter(10)},
                                            .obscureText = false,
                                            .autofocus = false,
                                            .autocorrect = false,
                                            .enableSuggestions = false,
                                            .onChanged = [write](const QString& text) {
                                                bool ok = false;
                                                // The formatters let through digits only and at most
                                                // 10 of them, so the largest input, 9999999999, fits
                                                // a qint64. The conversion therefore fails only for
                                                // an empty field, which writes no value; "0" is
                                                // still written as zero.
                                                const qint64 n = text.toLongLong(&ok);
                                                write(ok ? std::optional<qint64>(n) : std::nullopt);
                                            }});
    field->setAccessibleName(title);
    QWidget* trailing = field;
    // With a unit the field shares a box with its label and takes the stretch, so the unit keeps
    // its own width at the right end. Without one the field is the trailing widget itself.
    if (!unit.isEmpty()) {
        trailing = new QWidget;
        auto* box = new QHBoxLayout(trailing);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(6);
        box->addWidget(field, 1);
        auto* label = new vantor_ui::TextLabel(unit);
        label->setRole(vantor_ui::AppTextStyle::subheadline);
        box->addWidget(label);
    }
    return new ui::FormRow({.title = title, .leading = remove, .trailing = trailing});
}

QWidget* optionTextRow(const QString& title, QWidget* remove, const std::optional<QString>& value, int limit, bool url,
                       std::function<void(std::optional<QString>)> write)
{
    auto* field = new ui::FormRowTextField({.initialValue = value.value_or(QString()),
                                            .hint = l10n::currentAppLocalizations().optional(),
                                            .keyboardType = url ? std::optional(vantor_ui::KeyboardType::url) : std::nullopt,
                                            .inputFormatters = {vantor_ui::lengthLimitingFormatter(limit)},
                                            .obscureText = false,
                                            .autofocus = false,
                                            .autocorrect = false,
                                            .enableSuggestions = false,
                                            .onChanged = [write](const QString& text) {
                                                // An emptied field is written as no value and not as
                                                // an empty string, so "not set" has a single form.
                                                write(text.isEmpty() ? std::nullopt : std::optional(text));
                                            }});
    field->setAccessibleName(title);
    return new ui::FormRow({.title = title, .leading = remove, .trailing = field});
}

QWidget* optionPickerRow(const QString& title, QWidget* remove, const QString& value, bool invalid, std::function<void()> open)
{
    // invalid goes to the value's colour and to the row as well, so both show the same state.
    auto* row = new ui::FormRow(
        {.title = title, .leading = remove, .trailing = valueWithChevron(value, invalid), .invalid = invalid, .onPressed = std::move(open)});
    row->setAccessibleName(title);
    return row;
}

QWidget* addSettingRow(std::function<void()> add)
{
    const QString title = l10n::currentAppLocalizations().addSettingEntry();
    // The add button and the label together, the label in the primary colour.
    auto* leading = new QWidget;
    auto* box = new QHBoxLayout(leading);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The same callback serves the button and the row around it, so a press on either adds a
    // setting.
    box->addWidget(new ui::EntryButton(add, true));
    QWidget* label = tintedTitle(title, false);
    label->setObjectName(QStringLiteral("add-setting-label"));
    box->addWidget(label);
    auto* row = new ui::FormRow({.leading = leading, .onPressed = add});
    row->setAccessibleName(title);
    row->setObjectName(QStringLiteral("add-setting"));
    return row;
}

void closePageOf(QWidget* page)
{
    if (!page)
        return;
    // Looks up the route that holds page and pops that one by name. A page without a route, or a
    // route without a navigator, is left alone.
    if (vantor_ui::Route* route = vantor_ui::Route::of(page); route && route->navigator())
        route->navigator()->popRoute(route);
}

QWidget* sectionRow(const vantor_ui::Glyph& glyph, const QString& title, const QString& status, StatusTone tone,
                    std::function<QWidget*()> make)
{
    auto* trailing = new QWidget;
    auto* layout = new QHBoxLayout(trailing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* text = new vantor_ui::TextLabel(status, {}, trailing);
    text->setObjectName(QStringLiteral("section-status"));
    text->setRole(vantor_ui::AppTextStyle::body);
    text->setMaxLines(1);
    text->setColorRole([tone](const vantor_ui::ColorScheme& s) {
        // Error comes before enabled, and a plain status takes the muted colour.
        return tone == StatusTone::error ? s.error : tone == StatusTone::enabled ? s.tertiary : s.onSurfaceVariant;
    });
    layout->addWidget(text);
    layout->addWidget(new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight(), trailing));
    // The tap needs the row as its context, but the row exists only after its arguments are built.
    // The shared holder is captured empty and filled just after; being a QPointer, it reads null
    // once the row is destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    QWidget* row = ui::ListItem::plain({.leading = new vantor_ui::GlyphIcon(glyph),
                                        .title = title,
                                        .trailing = trailing,
                                        .onTap = [holder, make] { pushCustomPage(holder->data(), make); },
                                        .grouped = true});
    *holder = row;
    row->setAccessibleName(title);
    return row;
}

QString countText(std::optional<qint64> count, qint64 issues)
{
    const QString n = count ? QString::number(*count) : QString();
    // With 15 items and 2 issues this gives "2 / 15"; with no issues just "15", and a known count
    // of none gives "0".
    if (issues != 0)
        return QString::number(issues) + QStringLiteral(" / ") + n;
    return n;
}

QWidget* issueMark(const std::vector<models::CustomIssue>& issues)
{
    // Null stands for "no mark", so the caller must be ready for a missing widget.
    if (issues.empty())
        return nullptr;
    auto* mark = new ui::InfoMessageButton(ui::customIssuesMessage(issues));
    mark->setObjectName(QStringLiteral("custom-issue-mark"));
    return mark;
}

// Passes false for isNew, so a profile opened in the sheet is neither offered a name nor deleted
// on leaving.
void showCustomProfileSheet(reactive::ProviderContainer& container, QWidget* context, qint64 profileId)
{
    vantor_ui::SheetProps props;
    // Alpha 0: the outer sheet paints no background of its own behind the nested paged sheet.
    props.backgroundColor = vantor_ui::Color::fromArgb32(0x00000000);
    (void)vantor_ui::showSheetRoute(
        [&container, profileId](QWidget*) -> QWidget* {
            return new vantor_ui::NestedPagedSheet({.builder = [&container, profileId](QWidget*) -> QWidget* {
                return new CustomProfileView(container, profileId, false);
            }});
        },
        context, props);
}

void openCustomProfilePage(reactive::ProviderContainer& container, QWidget* context, qint64 profileId, bool isNew)
{
    pushCustomPage(context, [&container, profileId, isNew] { return new CustomProfileView(container, profileId, isNew); });
}

void installCustomProfilePages(reactive::ProviderContainer& container)
{
    // The openers are shared and keep the container by reference, so it must outlive their last
    // use. Installing again replaces the earlier callbacks.
    auto& openers = dashboard::dashboardOpeners();
    openers.customProfileSheet = [&container](QWidget* context, qint64 profileId) {
        showCustomProfileSheet(container, context, profileId);
    };
    openers.customProfilePage = [&container](QWidget* context, qint64 profileId, bool isNew) {
        openCustomProfilePage(container, context, profileId, isNew);
    };
}

} // namespace kolven::views::custom
