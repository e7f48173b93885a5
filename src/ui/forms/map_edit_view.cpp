/*
 * Edits a map of texts as two parallel lists, the keys as list items and the values at the same
 * indexes. The constructor splits the map; add, edit and quickEdit hand a new row list to
 * setMapEntries, which splits it again for the base list. save folds the rows back into a map and
 * pops it, and mapEditChange tells whether the popped result changes anything. The entry form runs
 * in its own sheet and answers with one trimmed pair, checked by issueOf.
 */
#include "ui/forms/map_edit_view.h"

#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "ui/list_edit_view_quick_edit.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kolven::ui {

namespace {

// Takes the keys in iteration order. valuesOf walks the same map the same way, so a map of a=1,
// b=2 gives items [a, b] and values [1, 2], and one index finds both halves of an entry.
ListEditRequest keysRequest(const MapEditRequest& request)
{
    ListEditRequest out{.title = request.title, .description = request.description};
    for (const auto& [key, value] : request.map)
        out.items << key;
    return out;
}

QStringList valuesOf(const models::StringMap& map)
{
    QStringList out;
    for (const auto& [key, value] : map)
        out << value;
    return out;
}

} // namespace

MapEditView::MapEditView(MapEditRequest request, QWidget* parent)
    : ListEditView(keysRequest(request), valuesOf(request.map), parent)
    , m_maxKeyLength(request.maxKeyLength)
    , m_maxValueLength(request.maxValueLength)
{
    setObjectName(QStringLiteral("MapEditView"));
}

std::vector<MapEntry> MapEditView::mapEntries() const
{
    std::vector<MapEntry> out;
    // A values list shorter than the keys gives an empty value here, since value() returns a
    // default instead of reading out of range.
    for (int i = 0; i < entries().size(); ++i)
        out.emplace_back(entries()[i], values().value(i));
    return out;
}

models::StringMap MapEditView::map() const
{
    models::StringMap out;
    for (const auto& [key, value] : mapEntries())
        out.insert(key, value);
    return out;
}

// Both lists are built in one pass and set in one call, so they have equal length and a row can't
// show another key's value.
void MapEditView::setMapEntries(const std::vector<MapEntry>& entries)
{
    QStringList keys;
    QStringList values;
    for (const auto& [key, value] : entries) {
        keys << key;
        values << value;
    }
    setEntries(std::move(keys), std::move(values));
}

std::optional<std::pair<QString, bool>> MapEditView::subtitleOf(int index) const
{
    return std::pair(values().value(index), false);
}

QCoro::Task<void> MapEditView::add()
{
    const QSet<QString> taken(entries().begin(), entries().end());
    const auto entry = co_await scope().guard(showMapEntryForm(this, std::nullopt, taken, m_maxKeyLength, m_maxValueLength));
    if (!entry || !shown())
        co_return;
    // Read after the wait, so the entry is appended to the rows as they stand now, not to a copy
    // from before the form opened.
    auto all = mapEntries();
    all.push_back(*entry);
    setMapEntries(all);
}

QCoro::Task<void> MapEditView::edit(QString key)
{
    const int index = static_cast<int>(entries().indexOf(key));
    if (index < 0)
        co_return;
    const QSet<QString> taken(entries().begin(), entries().end());
    const auto entry = co_await scope().guard(
        showMapEntryForm(this, MapEntry{key, values().value(index)}, taken, m_maxKeyLength, m_maxValueLength));
    if (!entry || !shown())
        co_return;
    // Rows are matched by the old key instead of the index found earlier, which may be stale after
    // the wait. Editing b to c=3 in a=1, b=2 gives a=1, c=3 with the row in its place; if b is
    // gone by now, nothing is replaced.
    auto all = mapEntries();
    for (auto& e : all)
        if (e.first == key)
            e = *entry;
    setMapEntries(all);
}

QCoro::Task<void> MapEditView::quickEdit()
{
    // The callback replaces the whole row list. If it runs after the view is gone or no longer
    // shown, the guarded pointer and shown() drop its result.
    QPointer<MapEditView> self(this);
    co_await scope().guard(showMapQuickEdit(
        this, mapEntries(), m_maxKeyLength,
        [self](std::vector<util::MapInputEntry> entries) {
            if (self && self->shown())
                self->setMapEntries(entries);
        },
        request().title, m_maxValueLength));
}

void MapEditView::save()
{
    // The any has to hold exactly a models::StringMap: mapEditChange casts to that type and takes
    // anything else for no change.
    popWith(std::any(map()));
}

std::optional<models::StringMap> mapEditChange(const std::any& result, const models::StringMap& current)
{
    // The pointer form of any_cast gives null for an empty any or another type, where the
    // reference form would throw.
    const auto* map = std::any_cast<models::StringMap>(&result);
    if (!map || *map == current)
        return std::nullopt;
    return *map;
}

// The controllers take their starting text from m_entry, not from the parameter, which has been
// moved from by then; this relies on m_entry being declared before them.
MapEntryForm::MapEntryForm(std::optional<MapEntry> entry, QSet<QString> takenKeys, int maxKeyLength, int maxValueLength,
                           QWidget* parent)
    : KitWidget(parent)
    , m_entry(std::move(entry))
    , m_taken(std::move(takenKeys))
    , m_key(new vantor_ui::TextEditingController(m_entry ? m_entry->first : QString(), this))
    , m_value(new vantor_ui::TextEditingController(m_entry ? m_entry->second : QString(), this))
{
    setObjectName(QStringLiteral("MapEntryForm"));
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<MapEntryForm> self(this);
    const auto changed = [self](const QString&) {
        if (self && self->m_submitted)
            self->refresh();
    };
    auto* valueField = new FormRowTextField({.controller = m_value,
                                             .hint = l10n.required(),
                                             .textInputAction = vantor_ui::TextInputAction::done,
                                             .inputFormatters = {vantor_ui::lengthLimitingFormatter(maxValueLength)},
                                             .obscureText = false,
                                             .autofocus = false,
                                             .autocorrect = false,
                                             .enableSuggestions = true,
                                             .onChanged = changed,
                                             .onFieldSubmitted = [self](const QString&) { if (self) self->submit(); }});
    QPointer<FormRowTextField> valueGuard(valueField);
    auto* keyField = new FormRowTextField({.controller = m_key,
                                           .hint = l10n.required(),
                                           .textInputAction = vantor_ui::TextInputAction::next,
                                           .inputFormatters = {vantor_ui::lengthLimitingFormatter(maxKeyLength)},
                                           .obscureText = false,
                                           .autofocus = true,
                                           .autocorrect = false,
                                           .enableSuggestions = true,
                                           .onChanged = changed,
                                           .onFieldSubmitted = [valueGuard](const QString&) {
                                               if (valueGuard)
                                                   valueGuard->field()->setFocus(Qt::TabFocusReason);
                                           }});
    m_keyRow = new FormRow({.title = l10n.key(), .trailing = keyField});
    m_valueRow = new FormRow({.title = l10n.value(), .trailing = valueField});
    m_page = new FormPage({.title = m_entry ? l10n.edit() : l10n.add(),
                           .onSave = [self] { if (self) self->submit(); },
                           .saveTooltip = l10n.confirm(),
                           .children = {vantor_ui::generateSection({m_keyRow, m_valueRow})}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    refresh();
}

QSize MapEntryForm::sizeHint() const
{
    return m_page->sizeHint();
}

int MapEntryForm::heightForWidth(int width) const
{
    return m_page->heightForWidth(width);
}

std::optional<MapEntryForm::Issue> MapEntryForm::issueOf(const QString& key, const QString& value,
                                                         const std::optional<MapEntry>& entry, const QSet<QString>& takenKeys)
{
    const auto l10n = l10n::currentAppLocalizations();
    // The checks use the trimmed key because submit returns it trimmed; otherwise a key typed with
    // a leading space could pass beside an existing one and then collide with it.
    const QString k = key.trimmed();
    if (k.isEmpty())
        return Issue{Field::key, l10n.keyEmpty()};
    // The key of the entry being edited is among the taken keys too. With a and b taken while b is
    // edited, b passes as its own key and a is refused.
    if (takenKeys.contains(k) && !(entry && entry->first == k))
        return Issue{Field::key, l10n.keyExists()};
    if (value.trimmed().isEmpty())
        return Issue{Field::value, l10n.valueEmpty()};
    return std::nullopt;
}

std::optional<MapEntryForm::Issue> MapEntryForm::issue() const
{
    return issueOf(m_key->text(), m_value->text(), m_entry, m_taken);
}

void MapEntryForm::refresh()
{
    // issueOf reports one problem at a time, so at most one row is marked, and a solved problem
    // clears the page error and both marks.
    const auto current = m_submitted ? issue() : std::nullopt;
    m_page->setError(current ? std::optional<QString>(current->text) : std::nullopt);
    m_keyRow->setInvalid(current && current->field == Field::key);
    m_valueRow->setInvalid(current && current->field == Field::value);
}

void MapEntryForm::submit()
{
    if (issue()) {
        // Stays set until the form closes, which turns on the checks in the change handler.
        m_submitted = true;
        refresh();
        return;
    }
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (route && route->navigator())
        route->navigator()->popRoute(route, std::any(MapEntry{m_key->text().trimmed(), m_value->text().trimmed()}));
}

QCoro::Task<std::optional<MapEntry>> showMapEntryForm(QWidget* context, std::optional<MapEntry> entry,
                                                      QSet<QString> takenKeys, int maxKeyLength, int maxValueLength)
{
    co_return co_await vantor_ui::showFormSheet<MapEntry>(
        [entry, takenKeys, maxKeyLength, maxValueLength](QWidget*) -> QWidget* {
            return new MapEntryForm(entry, takenKeys, maxKeyLength, maxValueLength);
        },
        context);
}

} // namespace kolven::ui
