/*
 * Edits a list of texts on a working copy and hands the result back through the route that shows
 * the page. Changes to the entries, their parallel values or the selection end in one refresh,
 * which re-keys and rebinds the rows, switches between list and empty state and rebuilds the bar.
 * Actions that need a dialog are coroutines: they wait inside the view's lifetime scope, check
 * that the page is still shown, and only then touch the entries. An attempt to leave goes through
 * the pop guard, which asks the view whether the page may go.
 */
#include "ui/list_edit_view.h"
#include "ui/list_edit_view_quick_edit.h"

#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/entry_dialog.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "l10n/app_localizations.h"
#include "util/list_input.h"
#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"

#include <QVBoxLayout>

namespace kolven::ui {

std::optional<QString> listEntryIssue(const QString& text, const QStringList& items, const std::optional<QString>& entry,
                                      int itemMaxLength, const ListItemValidator& itemValidator)
{
    const auto l10n = l10n::currentAppLocalizations();
    const std::optional<int> limit = itemMaxLength > 0 ? std::optional<int>(itemMaxLength) : std::nullopt;
    const auto parsed = util::parseListInput(text, limit);
    // Any issue is reported as too long, because the parser is given the length limit but no
    // validity check; the item validator runs separately at the end.
    if (!parsed.issues.isEmpty())
        return l10n.valueMaxLengthTip(itemMaxLength);
    if (parsed.values.isEmpty())
        return l10n.valueEmpty();
    if (parsed.values.size() > 1)
        return l10n.valueSingleTip();
    const QString& value = parsed.values.front();
    // With no entry being edited the optional is empty and differs from any text, so a text
    // already in the list is refused. When "a" is edited in the list a, b, the text "a" passes and
    // "b" is refused.
    if (value != entry && items.contains(value))
        return l10n.valueExists();
    if (itemValidator)
        return itemValidator(value);
    return std::nullopt;
}

// Parses with the same limit as listEntryIssue, so the stored text is the one that was checked. A
// text without items gives a null string.
QString listEntryValue(const QString& text, int itemMaxLength)
{
    const auto parsed = util::parseListInput(text, itemMaxLength > 0 ? std::optional<int>(itemMaxLength) : std::nullopt);
    return parsed.values.isEmpty() ? QString() : parsed.values.front();
}

// The list, entry and validator are taken by value because the coroutine is suspended while the
// dialog is open, and a reference could outlive the caller's object.
QCoro::Task<std::optional<QString>> showListEntryDialog(QWidget* context, QStringList items, std::optional<QString> entry,
                                                        int itemMaxLength, ListItemValidator itemValidator)
{
    const auto l10n = l10n::currentAppLocalizations();
    EntryDialog::Args args;
    args.title = entry ? l10n.edit() : l10n.add();
    args.field.label = l10n.value();
    args.field.value = entry.value_or(QString());
    // The validator holds its own copies, so duplicates are judged against the list as it was when
    // the dialog opened.
    args.field.validator = [items, entry, itemMaxLength, itemValidator](const QString& text) {
        return listEntryIssue(text, items, entry, itemMaxLength, itemValidator);
    };
    if (itemMaxLength > 0)
        args.maxLength = itemMaxLength;
    const auto text = co_await EntryDialog::show(std::move(args), context);
    if (!text)
        co_return std::nullopt;
    co_return listEntryValue(*text, itemMaxLength);
}

namespace {

// createRow picks the widget type from these kinds, and bindRow relies on there being just these
// two.
constexpr int kListEditEntryRow = 1;
constexpr int kListEditFooterRow = 2;

} // namespace

// One grouped row per entry, then the description as the list's caption.
class ListEditView::Rows final : public vantor_ui::ListDelegate {
public:
    // The view owns this delegate through m_rows, so a plain reference is enough. No entries are
    // copied here; the answers follow the view's current state.
    explicit Rows(ListEditView& view) : m_view(view) {}

    [[nodiscard]] bool hasFooter() const
    {
        return m_view.m_request.description && !m_view.m_request.description->isEmpty();
    }
    // Three entries with a description give 4 rows, the caption at index 3. With no entries the
    // caption still counts as 1, so refresh judges emptiness by the entries and not by this
    // number.
    int count() const override { return static_cast<int>(m_view.m_entries.size()) + (hasFooter() ? 1 : 0); }
    vantor_ui::RowKey keyOf(int index) const override
    {
        // Entries are their own keys (a repeated one counts its earlier copies); the caption's
        // key holds a character no entry starts with.
        const QStringList& entries = m_view.m_entries;
        if (index >= entries.size())
            return QStringLiteral("\u0001footer");
        // For the entries a, b, a the third row finds one earlier copy, so its key is "a", the
        // separator character and 1. Without the suffix both rows would share one key.
        const int earlier = static_cast<int>(entries.mid(0, index).count(entries[index]));
        return earlier == 0 ? entries[index] : entries[index] + QStringLiteral("\u0001%1").arg(earlier);
    }
    double estimateExtent(std::optional<int>, double) const override { return 56; }
    int kindOf(int index) const override
    {
        return index < m_view.m_entries.size() ? kListEditEntryRow : kListEditFooterRow;
    }
    QWidget* createRow(int kind) override
    {
        if (kind == kListEditFooterRow)
            return new vantor_ui::ListFooter(QString());
        auto* item = new vantor_ui::DecorationListItem();
        // The checkbox is created once per row widget without a handler; bindRow finds it by type
        // and sets its value and handler for the entry at hand.
        item->row()->setTrailing(new vantor_ui::Checkbox(false));
        item->setSortIndex(0);
        return item;
    }
    void bindRow(QWidget* row, int index) override
    {
        if (auto* footer = qobject_cast<vantor_ui::ListFooter*>(row)) {
            footer->setFooter(m_view.m_request.description.value_or(QString()));
            return;
        }
        // The cast rests on createRow: whatever is not a ListFooter was made there as a
        // DecorationListItem.
        auto* item = static_cast<vantor_ui::DecorationListItem*>(row);
        // A copy, because the handlers below outlive this call and must act on the text that was
        // bound, not on whatever later stands at this index. The selection is also kept by text,
        // so equal entries are marked together.
        const QString entry = m_view.m_entries[index];
        const bool selected = m_view.m_selection.contains(entry);
        item->row()->setTitleText(entry);
        if (const auto subtitle = m_view.subtitleOf(index)) {
            auto style = vantor_ui::BuildContextExtension::listSubtitleStyle(item);
            if (subtitle->second)
                style = style.withColor(m_view.scheme().error);
            item->row()->setSubtitle(new vantor_ui::TextLabel(subtitle->first, style));
        } else {
            // Cleared explicitly, since a row bound again may still carry the message of an
            // earlier binding.
            item->row()->setSubtitle(nullptr);
        }
        if (auto* check = item->findChild<vantor_ui::Checkbox*>()) {
            check->setValue(selected);
            QPointer<ListEditView> view(&m_view);
            check->setOnChanged([view, entry](bool) {
                if (view)
                    view->toggleSelected(entry);
            });
        }
        // The group is measured without the caption: with 3 entries and a caption, index 2 is
        // placed as the last of 3 and closes the group.
        const int entries = static_cast<int>(m_view.m_entries.size());
        item->setPosition(vantor_ui::itemPositionInGroup(entries, index));
        item->setSortIndex(index);
        item->setSorting(m_view.m_list->sorting(), false);
        QPointer<ListEditView> view(&m_view);
        // Whether a tap selects or edits is decided when it happens, not when the row is bound.
        // QCoro tasks start at once, so the edit goes on although its task is dropped.
        item->setOptions({.selected = selected, .hasError = false, .onTap = [view, entry] {
                              if (!view)
                                  return;
                              if (view->selecting())
                                  view->toggleSelected(entry);
                              else
                                  (void)view->edit(entry);
                          }});
    }

private:
    ListEditView& m_view;
};

// An empty value list stands for entries without values; reorder and deleteSelected then have
// nothing to keep in step.
ListEditView::ListEditView(ListEditRequest request, QWidget* parent)
    : ListEditView(std::move(request), QStringList(), parent)
{
}

// Members are initialised in the order the class declares them, which matters here: m_request must
// be filled before m_entries and m_initial copy its items, and m_values must copy values before
// m_initialValues moves it away.
ListEditView::ListEditView(ListEditRequest request, QStringList values, QWidget* parent)
    : KitWidget(parent)
    , m_request(std::move(request))
    , m_entries(m_request.items)
    , m_initial(m_request.items)
    , m_values(values)
    , m_initialValues(std::move(values))
    , m_rows(std::make_unique<Rows>(*this))
{
    setObjectName(QStringLiteral("ListEditView"));
    const auto l10n = l10n::currentAppLocalizations();
    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new vantor_ui::VirtualList;
    // The bar floats over the page: the first entry starts below it and scrolls under it.
    followContentTop(m_list, 4, [list = m_list](int top) { list->setPadding({16, double(top), 16, 24}); });
    m_list->setAnimateMoves(true);
    // The list gets a bare pointer and m_rows keeps ownership, so the list has to go before m_rows
    // does.
    m_list->setDelegate(m_rows.get());
    column->addWidget(m_list);
    m_empty = new vantor_ui::NullStatus(dataIllustration(), l10n.noData(), m_request.description);
    column->addWidget(m_empty);
    connect(m_list, &vantor_ui::VirtualList::reorderRequested, this, [this](int from, int to) { reorder(from, to); });

    m_scaffold = new Scaffold({.title = m_request.title, .body = m_body, .sortable = true});
    connect(m_scaffold, &Scaffold::sortModeChanged, this, [this](bool sorting) {
        // The mode is set before the rows are bound again, because bindRow reads it back from the
        // list for each entry.
        m_list->setSorting(sorting);
        m_list->rowsChanged(0, m_rows->count());
    });
    QPointer<ListEditView> self(this);
    m_guard = new vantor_ui::PopGuard(m_scaffold, [self](QWidget*) -> QCoro::Task<bool> {
        // A view that is already gone has nothing left to save, so the pop may proceed.
        if (!self)
            co_return true;
        co_return co_await self->handleBack();
    });
    m_guard->setParent(this);
    // Comes last, as it uses the list, the empty state and the scaffold created above.
    refresh();
}

// Members are destroyed before the QWidget base deletes its children. Without the explicit delete,
// m_rows would free the delegate while the list still pointed at it.
ListEditView::~ListEditView()
{
    m_scope.dropAll(); // nothing of a dialog's answer lands while the view goes
    // The list asks its delegate while it goes.
    delete m_guard;
}

void ListEditView::resizeEvent(QResizeEvent*)
{
    // No layout holds the guard, so it is stretched over the view by hand.
    m_guard->setGeometry(rect());
}

std::optional<QString> ListEditView::issueOf(const QString& entry) const
{
    return m_request.itemValidator ? m_request.itemValidator(entry) : std::nullopt;
}

std::optional<std::pair<QString, bool>> ListEditView::subtitleOf(int index) const
{
    // The true marks the line as an error, and bindRow then paints it in the error colour. An
    // override can return false for an ordinary line.
    if (auto issue = issueOf(m_entries[index]))
        return std::pair(*issue, true);
    return std::nullopt;
}

// Leaving out values empties m_values, so a caller whose entries carry values must pass both lists
// in the same order.
void ListEditView::setEntries(QStringList entries, QStringList values)
{
    m_entries = std::move(entries);
    m_values = std::move(values);
    // Marks of entries that are gone go with them.
    const QSet<QString> keys(m_entries.begin(), m_entries.end());
    m_selection.intersect(keys);
    refresh();
}

// Pops the route this view belongs to, not whichever is on top; without a route or navigator
// nothing happens.
void ListEditView::popWith(std::any result)
{
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (route && route->navigator())
        route->navigator()->popRoute(route, std::move(result));
}

// A view outside any route counts as shown, so it also works on its own. Inside one, the route
// must be active and still have a navigator. Actions test this after waiting, because the page may
// have been left in the meantime.
bool ListEditView::shown() const
{
    const vantor_ui::Route* route = vantor_ui::Route::of(this);
    return !route || (route->isActive() && route->navigator());
}

void ListEditView::refresh()
{
    const bool empty = m_entries.isEmpty();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    m_list->applyKeys();
    // A key does not reflect a row's mark, message or place in the group, so all rows are bound
    // again even where the keys stayed the same.
    m_list->rowsChanged(0, m_rows->count());
    // Nothing to put in another order with fewer than two entries.
    m_scaffold->setSortable(m_entries.size() > 1);
    updateActions();
}

void ListEditView::updateActions()
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<ListEditView> self(this);
    std::vector<IconButtonData> actions;
    std::optional<IconButtonData> confirmation;
    // A selection replaces the whole bar, so add, reset and save are not offered until the marks
    // are cleared.
    if (selecting()) {
        actions = selectionBarActions([self] { if (self) (void)self->deleteSelected(); },
                                      [self] { if (self) self->selectAll(); });
    } else {
        // The helper can be a local, since the action it returns holds copies of its handlers.
        // Whether quick edit is offered is settled at this point, not when the button is pressed.
        ListEditorAddAction add{.onAdd = [self] { if (self) (void)self->add(); },
                                .onQuickEdit = [self] { if (self) (void)self->quickEdit(); }};
        actions.push_back(add.action(m_scaffold));
        if (changed()) {
            actions.push_back({.glyph = &resetGlyph(),
                               .onPressed = [self] { if (self) (void)self->reset(); },
                               .tooltip = l10n.reset()});
            confirmation = IconButtonData{.glyph = &vantor_ui::Glyphs::check(),
                                          .onPressed = [self] { if (self) self->save(); },
                                          .tooltip = l10n.save()};
        }
    }
    m_scaffold->setActions(std::move(actions), std::move(confirmation));
}

void ListEditView::toggleSelected(const QString& entry)
{
    // QSet::remove tells whether the text was marked; only an unmarked one is inserted.
    if (!m_selection.remove(entry))
        m_selection.insert(entry);
    refresh();
}

void ListEditView::selectAll()
{
    const QSet<QString> all(m_entries.begin(), m_entries.end());
    m_selection = m_selection.contains(all) ? QSet<QString>() : all;
    refresh();
}

void ListEditView::reorder(int from, int to)
{
    // Indices from the list may include the caption row: with 3 entries, a move from 3 is ignored
    // and a move to 3 is clamped to 2.
    const int n = static_cast<int>(m_entries.size());
    if (from < 0 || from >= n || to < 0)
        return;
    // The caption row below the entries is not a place to land on.
    m_entries.move(from, std::min(to, n - 1));
    // A value shares its entry's index, so it has to make the same move.
    if (!m_values.isEmpty())
        m_values.move(from, std::min(to, n - 1));
    refresh();
}

QCoro::Task<void> ListEditView::deleteSelected()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto answer = co_await m_scope.guard(Dialogs::instance().showMessage(
        l10n.deleteSelectedItemsTip(m_request.title), {.confirmText = l10n.delete_(), .destructive = true}));
    // Comparing with true also turns away an empty answer.
    if (answer != true || !shown())
        co_return;
    // Both lists are rebuilt in one pass so that entries and values stay aligned. Every copy of a
    // marked text is dropped, and the index check covers a list without values.
    QStringList kept;
    QStringList keptValues;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_selection.contains(m_entries[i]))
            continue;
        kept << m_entries[i];
        if (i < m_values.size())
            keptValues << m_values[i];
    }
    m_entries = kept;
    m_values = keptValues;
    m_selection.clear();
    refresh();
}

QCoro::Task<void> ListEditView::add()
{
    const auto value = co_await m_scope.guard(
        showListEntryDialog(this, m_entries, std::nullopt, m_request.itemMaxLength, m_request.itemValidator));
    if (!value || !shown())
        co_return;
    // Length, single item and duplicates are checked by the validator given to the dialog, so the
    // answer is appended as it is.
    m_entries << *value;
    refresh();
}

// The text is taken by value, because the row handler that passed it can be replaced while the
// dialog is open.
QCoro::Task<void> ListEditView::edit(QString entry)
{
    const auto value = co_await m_scope.guard(
        showListEntryDialog(this, m_entries, entry, m_request.itemMaxLength, m_request.itemValidator));
    if (!value || !shown())
        co_return;
    // Every copy changes in place: editing a to c in a, b, a gives c, b, c. Indices stay, so the
    // values still match.
    for (QString& e : m_entries)
        if (e == entry)
            e = *value;
    // A selected entry keeps its mark under its new text.
    if (m_selection.remove(entry))
        m_selection.insert(*value);
    refresh();
}

QCoro::Task<void> ListEditView::reset()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto answer = co_await m_scope.guard(Dialogs::instance().showMessage(
        l10n.resetPageChangesTip(), {.confirmText = l10n.reset(), .destructive = true}));
    if (answer != true || !shown())
        co_return;
    m_entries = m_initial;
    m_values = m_initialValues;
    m_selection.clear();
    refresh();
}

QCoro::Task<void> ListEditView::quickEdit()
{
    QPointer<ListEditView> self(this);
    // The editor's text replaces the whole list. A text with issues throws before this callback
    // runs, so the entries change completely or not at all.
    co_await m_scope.guard(showListQuickEdit(
        this, m_entries,
        [self](QStringList values) {
            if (self && self->shown())
                self->setEntries(std::move(values));
        },
        m_request.title, m_request.itemMaxLength, m_request.itemValidator));
}

void ListEditView::save()
{
    // The any holds exactly a QStringList, and whoever awaits the route's result must cast to that
    // type.
    popWith(std::any(m_entries));
}

QCoro::Task<bool> ListEditView::handleBack()
{
    // The first back only clears the marks and keeps the page; the next one reaches the check for
    // changes.
    if (selecting()) {
        m_selection.clear();
        refresh();
        co_return false;
    }
    if (!changed())
        co_return true;
    // A view gone while it asked stays where it was, as a dismissed question leaves it.
    co_return co_await runtime::valueOr(askToSave(), false);
}

QCoro::Task<bool> ListEditView::askToSave()
{
    const auto answer = co_await m_scope.guard(Dialogs::instance().showSaveChanges());
    if (!answer)
        co_return false;
    // The save has already popped the page with its result, so the answer is false; true would let
    // the pending pop go ahead as well, without a result. A dismissed question stays, and a
    // refusal to save leaves.
    if (*answer) {
        save();
        co_return false;
    }
    co_return true;
}

} // namespace kolven::ui
