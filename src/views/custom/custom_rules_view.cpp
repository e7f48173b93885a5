/*
 * Shows the rules of one custom profile and lets the user edit them in a form, as text, from
 * presets, or by selecting, dragging, copying and deleting rows. The list and the form both write
 * to profileRulesProvider; the list listens to it, and refresh works out the visible rows, the
 * selection and the bar's actions from what it reads there. The form edits a draft held in
 * ruleProvider: pickers, switches and the text field change the draft, rebuild draws it, and save
 * stores it in the profile. ruleSaveError guards both ways in, the form's save and the text read
 * by customRulesFromText.
 */
#include "views/custom/custom_rules_view.h"

#include "l10n/app_localizations.h"
#include "providers/stored_lists.h"
#include "providers/custom_issues_state.h"
#include "providers/custom_profile_data.h"
#include "ui/dialogs.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "ui/forms/info_message_button.h"
#include "ui/forms/issue_messages.h"
#include "ui/forms/nested_form_sheet.h"
#include "ui/forms/rule_item.h"
#include "ui/forms/rule_preset_sheet.h"
#include "ui/forms/selection_sheet.h"
#include "ui/layout_swap.h"
#include "ui/list_edit_view_quick_edit.h"
#include "ui/list_item.h"
#include "ui/page_lists.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "ui/bar_bottom.h"
#include "ui/mode_back_layer.h"
#include "util/rule_target.h"
#include "util/snowflake.h"
#include "views/settings/added_rules_view.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/custom/custom_pages.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/context_menu.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/theme/context.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::custom {

using models::Rule;
using models::RuleAction;

// The cast from the index relies on the values of RuleAction running from 0 to kRuleActionCount -
// 1 without gaps. The order of the enum is also the order in the type picker.
std::vector<RuleAction> customRuleActions()
{
    std::vector<RuleAction> out;
    for (std::size_t i = 0; i < models::kRuleActionCount; ++i)
        if (RuleAction(i) != RuleAction::SUB_RULE)
            out.push_back(RuleAction(i));
    return out;
}

// The first failing check decides the message, and none means the rule may be stored. When
// payloadError accepts an empty payload, a RULE_SET rule gives ruleSetEmpty, a MATCH rule goes on
// to the target check, and the other types give contentNotEmpty.
std::optional<QString> ruleSaveError(const Rule& rule)
{
    const auto l10n = l10n::currentAppLocalizations();
    if (rule.ruleAction == RuleAction::SUB_RULE)
        return l10n.invalidSubRule(rule.subRule.value_or(QString()));
    if (const auto error = rule.payloadError())
        return ui::customIssueMessage(models::InvalidPayloadIssue{*error});
    if (rule.ruleAction != RuleAction::MATCH && rule.payload().value_or(QString()).isEmpty())
        return rule.ruleAction == RuleAction::RULE_SET ? l10n.ruleSetEmpty() : l10n.contentNotEmpty();
    if (rule.ruleTarget.value_or(QString()).isEmpty())
        return l10n.splitStrategyNotEmpty();
    return std::nullopt;
}

std::vector<Rule> customRulesFromText(const QString& text, const std::vector<Rule>& opening, qint64 profileId)
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto lineIssue = [&l10n](int line, const QString& why) {
        return runtime::Error(QStringLiteral("message"), l10n.lineIssueTip(QString::number(line), why));
    };
    std::vector<models::DecodedRuleLine> lines;
    try {
        lines = models::decodeRuleList(text, opening);
    } catch (const models::RuleLineException& e) {
        // Only the line number of the exception is kept; the reason the user reads is the general,
        // translated one.
        throw lineIssue(e.line(), l10n.ruleTextInvalid());
    }
    std::vector<Rule> out;
    out.reserve(lines.size());
    for (auto& [line, rule] : lines) {
        // The form offers no SUB-RULE, so the text cannot bring one in either.
        if (rule.ruleAction == RuleAction::SUB_RULE)
            continue;
        // The skip above has to stay ahead of this check: ruleSaveError turns down every SUB-RULE,
        // so a single such line would fail the whole text.
        if (const auto error = ruleSaveError(rule))
            throw lineIssue(line, *error);
        rule.profileId = profileId;
        out.push_back(std::move(rule));
    }
    return out;
}

namespace {

// A payload of example.com gives the type, a comma and example.com. With no payload or an empty
// one the type stands alone, without a trailing comma.
QString ruleTitle(const Rule& r)
{
    const QString type = models::ruleActionValue(r.ruleAction);
    const auto payload = r.payload();
    return payload && !payload->isEmpty() ? type + QLatin1Char(',') + *payload : type;
}



} // namespace

QCoro::Task<void> showCustomRuleForm(QWidget* context, reactive::ProviderContainer& container, qint64 profileId,
                                     std::optional<Rule> rule)
{
    // An id of -1 marks a rule that is not stored yet. The form reads it to choose its title and
    // to leave out the delete row, and save replaces it with a real id.
    Rule start = rule ? *rule : Rule::init();
    if (!rule)
        start.id = -1;
    co_await ui::showNestedFormSheet<Rule>(
        context, container, [](reactive::ProviderContainer& c) { return c.read(providers::ruleProvider); },
        [profileId](QWidget* ctx) -> QWidget* {
            // The form gets the sheet's container and not the caller's, because the draft is the
            // sheet's override of ruleProvider.
            return new CustomRuleFormView(*ui::NestedFormSheet::containerOf(ctx), profileId);
        },
        {providers::ruleProvider.overrideWithValue(start)}, profileId);
}

// ---- the list ----------------------------------------------------------------------------

// One rule row per visible rule, in its context-menu region, all of the same height.
class CustomRulesView::Rows final : public vantor_ui::ListDelegate {
public:
    static constexpr int kRuleRow = 1;
    explicit Rows(CustomRulesView& view) : m_view(view) {}

    // Row numbers index m_visible, not m_all, so whoever replaces m_visible must also tell the
    // list through rowsChanged, as refresh does.
    int count() const override { return int(m_view.m_visible.size()); }
    // The key is the rule's id and not its index, so a rule keeps its key when it moves or when a
    // search hides the rows before it.
    vantor_ui::RowKey keyOf(int index) const override { return QString::number(m_view.m_visible[std::size_t(index)].id); }
    double estimateExtent(std::optional<int>, double) const override
    {
        return ui::ruleItemHeight(*vantor_ui::MeasureScope::of(&m_view, false));
    }
    int kindOf(int) const override { return kRuleRow; }
    QWidget* createRow(int) override
    {
        // A row is made for a kind, not for a rule, so it starts with empty arguments and gets its
        // rule in bindRow.
        auto* item = new ui::RuleItem({});
        // Its trailing slot shows the sort handle in sort mode.
        item->setSortIndex(0);
        QPointer<CustomRulesView> view(&m_view);
        QPointer<ui::RuleItem> row(item);
        return new vantor_ui::ContextMenuRegion(
            [view, row]() -> std::vector<vantor_ui::PopupMenuItemRef> {
                if (!view || !row)
                    return {};
                // The rule is taken from the row when the menu is asked for, so the menu acts on
                // the rule bound at that moment and not on the one the row first showed.
                return view->menuItems(row->args().rule);
            },
            item);
    }
    void bindRow(QWidget* widget, int index) override
    {
        // The casts hold because createRow makes a single kind of row: a ContextMenuRegion with a
        // RuleItem as its child. A second kind would need a check here.
        auto* region = static_cast<vantor_ui::ContextMenuRegion*>(widget);
        auto* item = static_cast<ui::RuleItem*>(region->child());
        const Rule& rule = m_view.m_visible[std::size_t(index)];
        QPointer<CustomRulesView> view(&m_view);
        // The callbacks keep the id and not the reference: rule points into m_visible, which the
        // next refresh replaces.
        const qint64 id = rule.id;
        auto* c = &m_view.m_container;
        const qint64 profileId = m_view.m_profileId;
        item->setArgs({.rule = rule,
                       .isSelected = m_view.m_selection.contains(id),
                       .isSelecting = !m_view.m_selection.isEmpty(),
                       .onSelect = [view, id] { if (view) view->toggleSelected(id); },
                       .onPressed = [view](const Rule& r) { if (view) (void)view->addOrEdit(r); },
                       .issueOf = [c, profileId](const Rule& r) -> std::optional<QString> {
                           // Issues are looked up when the item asks for them, not copied into the
                           // row. A rule without an entry and one with an empty list both count as
                           // having no issue.
                           const auto& issues = c->read(providers::customProfileIssuesProvider(profileId));
                           const auto it = issues.rules.find(r.id);
                           if (it == issues.rules.end() || it->second.empty())
                               return std::nullopt;
                           return ui::customIssuesMessage(it->second);
                       }});
        item->setAccessibleName(ruleTitle(rule));
        // check() is asked only after setArgs, which gives the item its rule and the issueOf
        // callback.
        item->setProperty("hasIssues", item->check().invalid);
        // The position depends on the number of rows as well as the index, so adding or removing
        // one rule can change its neighbours too. That is one reason refresh reports the whole
        // range as changed.
        item->setPosition(vantor_ui::itemPositionInGroup(count(), index));
        item->setSortIndex(index);
        item->setSorting(m_view.m_list->sorting(), false);
    }

private:
    CustomRulesView& m_view;
};

CustomRulesView::CustomRulesView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : KitWidget(parent), m_container(container), m_profileId(profileId), m_rows(std::make_unique<Rows>(*this))
{
    // m_rows is made in the initialiser list because listBelowBar below needs the delegate.
    setObjectName(QStringLiteral("custom-rules-view"));
    const auto l10n = l10n::currentAppLocalizations();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = ui::listBelowBar(m_rows.get(), this, [this](int from, int to) { reorder(from, to); });
    m_list->setObjectName(QStringLiteral("custom-rules-rows"));
    column->addWidget(m_list, 1);
    // The kit's empty state, as on the other rule lists: centred in the room below the bar.
    m_empty = new vantor_ui::NullStatus(settings::rulesIllustration(), l10n.noRulesYet());
    m_empty->setObjectName(QStringLiteral("custom-rules-empty"));
    column->addWidget(m_empty, 1);
    m_noResults = new vantor_ui::NullStatus(vantor_ui::searchIllustration(), l10n.noSearchResults());
    column->addWidget(m_noResults);
    m_scaffold = new ui::Scaffold({.title = l10n.rule(),
                                   .body = body,
                                   .searchState = ui::AppBarSearchState{.onSearch = [this](const QString& text) { search(text); }},
                                   .sortable = false});
    // bindRow reads the list's sorting state, so the state has to be set before rowsChanged has
    // the rows bound again.
    connect(m_scaffold, &ui::Scaffold::sortModeChanged, this, [this](bool sorting) {
        m_list->setSorting(sorting);
        m_list->rowsChanged(0, m_rows->count());
    });
    layout->addWidget(m_scaffold);
    // Both listeners share one refreshSoon callback, so a change to the rules and the change of
    // issues that follows from it can end in the same refresh.
    auto refreshOn = [soon = refreshSoon(this, [this] { refresh(); })](const auto&) { soon(); };
    container.listen(this, providers::profileRulesProvider(profileId), refreshOn);
    container.listen(this, providers::customProfileIssuesProvider(profileId), refreshOn);
    // The first refresh runs directly, so the page does not wait for a change before it shows
    // rules that are already loaded.
    refresh();
}

CustomRulesView::~CustomRulesView()
{
    // Guarded coroutines are dropped first, while the widgets they use still stand. The list is a
    // child widget and is destroyed by the QWidget base, after the member m_rows has gone;
    // detaching the delegate keeps the list from calling into it.
    m_scope.dropAll();
    // The list asks its delegate while it goes.
    m_list->setDelegate(nullptr);
    delete m_backLayer;
}

// Null until the rules have loaded. A search without hits still returns the list, since the choice
// depends on m_all and not on the visible rows.
QWidget* CustomRulesView::rows() const
{
    if (!m_loaded)
        return nullptr;
    return m_all.empty() ? m_empty : m_list;
}

QCoro::Task<void> CustomRulesView::addOrEdit(std::optional<Rule> rule)
{
    co_await m_scope.guard(showCustomRuleForm(this, m_container, m_profileId, std::move(rule)));
}

// Everything the page shows is worked out again here, so each change of the query or the selection
// ends in a call to it. While the rules have no value, m_all is empty, and the selection is
// emptied with it.
void CustomRulesView::refresh()
{
    const auto value = m_container.read(providers::profileRulesProvider(m_profileId));
    const auto* rules = value.valueOrNull();
    m_loaded = rules != nullptr;
    m_all = rules ? *rules : std::vector<Rule>{};
    m_visible = views::settings::visibleAddedRules(m_all, m_query);
    QSet<qint64> ids;
    for (const Rule& r : m_all)
        ids.insert(r.id);
    // The selection is cut down to the rules that still exist, not to the visible ones. With 5 and
    // 9 selected, deleting 9 leaves 5, and 5 stays selected even while a search hides it.
    m_selection.intersect(ids);
    const bool searching = m_query.isNotEmpty();
    // The empty state waits for m_loaded, so a list still loading is not shown as having no rules.
    // With three rules and a query that matches none, only m_noResults shows; with no rules at
    // all, only m_empty does, whatever the query.
    m_empty->setVisible(m_loaded && m_all.empty());
    m_noResults->setVisible(!m_all.empty() && searching && m_visible.empty());
    m_list->setVisible(!m_visible.empty());
    // Sort mode needs two rules and no selection; it ends by itself otherwise.
    m_scaffold->setSortable(m_all.size() >= 2 && m_selection.isEmpty());
    // The keys come from m_visible through keyOf, so they are applied after it has been replaced.
    m_list->applyKeys();
    m_list->rowsChanged(0, m_rows->count());
    updateActions();
    // Back with a selection only clears it.
    ui::syncModeBackLayer(this, m_backLayer, !m_selection.isEmpty(), [this] {
        // This refresh reaches syncModeBackLayer again, now with an empty selection, and puts the
        // add action back in the bar.
        m_selection.clear();
        refresh();
    });
}

// The bar has two states: delete and select all while something is selected, the add action
// otherwise. It is set from refresh, so code that changes m_selection without a refresh leaves the
// wrong buttons standing.
void CustomRulesView::updateActions()
{
    QPointer<CustomRulesView> self(this);
    std::vector<ui::IconButtonData> actions;
    if (!m_selection.isEmpty()) {
        actions = ui::selectionBarActions([self] { if (self) (void)self->deleteSelected(); },
                                          [self] { if (self) self->selectAll(); });
    } else {
        actions.push_back(addAction().action(m_scaffold));
    }
    m_scaffold->setActions(std::move(actions));
}

// The bar button and addMenuItems both draw on this, so the two places offer the same choices. The
// callbacks hold a QPointer because a menu may still be open when the view goes.
ui::ListEditorAddAction CustomRulesView::addAction()
{
    QPointer<CustomRulesView> self(this);
    return {.onAdd = [self] { if (self) (void)self->addOrEdit(); },
            .onQuickEdit = [self] { if (self) (void)self->quickEdit(); },
            .items = {vantor_ui::PopupMenuItem::make({.label = l10n::currentAppLocalizations().quickActions(),
                                                      .glyph = &ui::rulePresetGlyph(ui::RulePreset::lanDirect),
                                                      .onPressed = [self] { if (self) (void)self->quickActions(); }})}};
}

std::vector<vantor_ui::PopupMenuItemRef> CustomRulesView::addMenuItems()
{
    return addAction().menuItems();
}

QCoro::Task<void> CustomRulesView::quickEdit()
{
    // Before loading, m_all is empty; an editor opened then would start with a blank text, and
    // applying it would set the stored rules from that.
    if (!m_loaded)
        co_return;
    const auto l10n = l10n::currentAppLocalizations();
    // A copy is taken because m_all can change while the editor is open. The text shown and the
    // list given to the decoder must come from the same state.
    const std::vector<Rule> opening = m_all;
    const qint64 id = m_profileId;
    QPointer<CustomRulesView> self(this);
    ui::QuickEditRequest request{.title = l10n.rule(),
                                 .initialText = models::encodeRuleList(opening),
                                 .schema = QStringLiteral("rules"),
                                 .invalidMessage = l10n.ruleListInvalid()};
    request.apply = [self, opening, id](QString text) -> QCoro::Task<void> {
        // Read first: a text that does not read stores nothing.
        const std::vector<Rule> rules = customRulesFromText(text, opening, id);
        // The profile id was copied beforehand, so the view is needed only for its container. If
        // the view has gone, nothing is stored.
        if (CustomRulesView* view = self.data())
            view->m_container.read(providers::profileRulesProvider(id).notifier())->setAll(rules);
        co_return;
    };
    co_await m_scope.guard(ui::showQuickEdit(this, std::move(request)));
}

QCoro::Task<void> CustomRulesView::quickActions()
{
    QPointer<CustomRulesView> self(this);
    // The sheet hands over its rules through the callback. An empty set is ignored, so it causes
    // no write.
    co_await m_scope.guard(ui::RulePresetSheet::show(this, [self](std::vector<Rule> rules) {
        if (self && !rules.empty())
            self->m_container.read(providers::profileRulesProvider(self->m_profileId).notifier())->putAll(rules);
    }));
}

void CustomRulesView::search(const QString& text)
{
    // The query is set before sort mode is left and before refresh, which filters by it.
    // toggleSorting flips the mode, hence the check that sorting is on; without it a search would
    // switch sorting on.
    m_query = util::SearchQuery(text);
    // Rows do not drag while a search hides some of them.
    if (m_query.isNotEmpty() && m_scaffold->sortMode())
        m_scaffold->toggleSorting();
    refresh();
}

void CustomRulesView::toggleSelected(qint64 id)
{
    views::settings::toggleRuleSelected(m_selection, id);
    // Selecting one rule can change the look of all rows, because isSelecting depends on whether
    // the selection is empty, so the whole page is refreshed and not just this row.
    refresh();
}

void CustomRulesView::selectAll()
{
    // Works from the visible rules, so a search narrows what select all acts on.
    m_selection = views::settings::selectAllAddedRules(m_selection, m_visible);
    refresh();
}

void CustomRulesView::reorder(int from, int to)
{
    // Row numbers match stored positions only while no query filters the list, so a drag during a
    // search is ignored. The target may lie past the end and is cut to the last row: with 4 rules,
    // a drag from 1 to 4 becomes order(1, 3).
    const int n = int(m_visible.size());
    if (m_query.isNotEmpty() || from < 0 || from >= n || to < 0 || from == to)
        return;
    m_container.read(providers::profileRulesProvider(m_profileId).notifier())->order(from, std::min(to, n - 1));
}

void CustomRulesView::duplicate(const QSet<qint64>& ids)
{
    // Each copy is filed under the id of the rule it follows and gets a new id of its own. For ids
    // {5} the map holds one entry, 5, with the copy of that rule. Ids that are no longer in m_all
    // are passed over.
    std::map<qint64, Rule> copies;
    for (const Rule& r : m_all)
        if (ids.contains(r.id)) {
            Rule copy = r;
            copy.id = util::snowflake().id();
            copies.emplace(r.id, std::move(copy));
        }
    if (!copies.empty())
        m_container.read(providers::profileRulesProvider(m_profileId).notifier())->insertAfterEach(copies);
}

QCoro::Task<void> CustomRulesView::deleteSelected()
{
    // Comparing with true treats a dialog closed without an answer like a refusal. The selection
    // and the visible rows are read after the answer, so changes made while the dialog was open
    // count.
    if (co_await m_scope.guard(settings::askDeleteSelectedRules()) != true)
        co_return;
    m_container.read(providers::profileRulesProvider(m_profileId).notifier())
        ->delAll(settings::takeSelectedVisible(m_selection, m_visible));
    // Called directly and not left to the listener, so the bar and the back layer follow the
    // selection at once.
    refresh();
}

// The rule is taken by value: the coroutine waits for the dialog, and a reference into the list
// could be dangling by then.
QCoro::Task<void> CustomRulesView::confirmDelete(Rule rule)
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto answer = co_await m_scope.guard(ui::Dialogs::instance().showMessage(
        l10n.deleteRuleTip(), {.confirmText = l10n.delete_(), .destructive = true}));
    if (answer != true)
        co_return;
    m_container.read(providers::profileRulesProvider(m_profileId).notifier())->delAll({rule.id});
}

std::vector<vantor_ui::PopupMenuItemRef> CustomRulesView::menuItems(const Rule& rule)
{
    // No row menu while rules are selected; the bar's actions apply then.
    if (!m_selection.isEmpty())
        return {};
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<CustomRulesView> self(this);
    // Copy keeps just the id, and duplicate looks the rule up when pressed, so it copies the rule
    // as it stands then.
    return {vantor_ui::PopupMenuItem::make({.label = l10n.copy(),
                                            .glyph = &vantor_ui::Glyphs::copy(),
                                            .onPressed = [self, id = rule.id] { if (self) self->duplicate({id}); }}),
            vantor_ui::PopupMenuItem::make({.label = l10n.delete_(),
                                            .glyph = &ui::deleteGlyph(),
                                            .onPressed = [self, rule] { if (self) (void)self->confirmDelete(rule); },
                                            .destructive = true})};
}

// ---- the form ----------------------------------------------------------------------------

CustomRuleFormView::CustomRuleFormView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_profileId(profileId)
    , m_isNew(container.read(providers::ruleProvider).id == -1)
    , m_content(new vantor_ui::TextEditingController(container.read(providers::ruleProvider).content.value_or(QString()), this))
{
    // m_isNew is read once, before save can give the draft a real id, so the title does not switch
    // to editing while the sheet closes.
    setObjectName(QStringLiteral("custom-rule-form"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Text flows one way, from the controller into the draft. The controller is filled once in the
    // initialiser list, so later changes to content made elsewhere would not show in the field.
    connect(m_content, &vantor_ui::TextEditingController::changed, this, [this] {
        const QString text = m_content->text();
        update([&](Rule& r) { r.content = text; });
    });
    // The sheet's own save runs the same save() as the page's button, so both apply the same
    // checks.
    ui::NestedFormSheet::bindSave(this, [this]() -> QCoro::Task<void> { co_await m_scope.guard(save()); });
    auto changed = refreshSoon(this, [this] { rebuild(); });
    container.listen(this, providers::ruleProvider, [changed](const Rule&) { changed(); });
    // Whether a target or rule set is valid depends on the profile's data, so a change there has
    // to redraw the form even when the draft stays the same.
    container.listen(this, providers::customProfileDataProvider(profileId),
                     [changed](const std::optional<models::CustomProfileData>&) { changed(); });
    rebuild();
}

Rule CustomRuleFormView::rule() const
{
    return m_container.read(providers::ruleProvider);
}

// The form's edits to the draft pass through here: change alters a copy, which becomes the new
// state, and the listener on ruleProvider then schedules a rebuild.
void CustomRuleFormView::update(const std::function<void(Rule&)>& change)
{
    m_container.read(providers::ruleProvider.notifier())->update([&](Rule r) {
        change(r);
        return r;
    });
}

void CustomRuleFormView::rebuild()
{
    const auto l10n = l10n::currentAppLocalizations();
    const Rule r = rule();
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    QPointer<CustomRuleFormView> self(this);

    // The rows are rebuilt with every change, but the payload field keeps its controller (and
    // so its caret) across rebuilds; the page is only swapped once the new one exists.
    std::vector<QWidget*> basic;
    basic.push_back(new ui::FormRow({.title = l10n.proxyType(),
                                     .trailing = valueWithChevron(models::ruleActionName(r.ruleAction), false),
                                     .onPressed = [this] { openTypePicker(); }}));
    if (r.ruleAction == RuleAction::RULE_SET) {
        const QString set = r.ruleProvider.value_or(QString());
        // A set is marked invalid only when one is named and the profile's data is there to check
        // it against. An empty name shows the prompt to select one, without a mark.
        const bool invalid = !set.isEmpty() && data && !data->ruleProviders.contains(set);
        auto* setValue = valueWithChevron(set.isEmpty() ? l10n.selectRuleSet() : set, invalid);
        // Relies on valueWithChevron laying out its widget with a QHBoxLayout; the cast is
        // unchecked.
        if (invalid)
            static_cast<QHBoxLayout*>(setValue->layout())->insertWidget(0, new ui::InfoMessageButton(l10n.invalidRuleSet(set)));
        auto* row = new ui::FormRow({.title = l10n.ruleSet(),
                                     .trailing = setValue,
                                     .invalid = invalid,
                                     .onPressed = [this] { openRuleSetPicker(); }});
        basic.push_back(row);
    } else if (r.ruleAction != RuleAction::MATCH) {
        auto* field = new ui::FormRowTextField({.controller = m_content,
                                                .hint = l10n.inputRuleContent(),
                                                .inputFormatters = {vantor_ui::lengthLimitingFormatter(1024)},
                                                .obscureText = false,
                                                .autofocus = false,
                                                .autocorrect = false,
                                                .enableSuggestions = false});
        field->setAccessibleName(l10n.content());
        QWidget* content = field;
        // The same check blocks saving in ruleSaveError, so the user sees the reason here before
        // pressing Save.
        const auto error = r.payloadError();
        if (error) {
            // The message button stands before the field.
            content = new QWidget;
            auto* box = new QHBoxLayout(content);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(4);
            box->addWidget(new ui::InfoMessageButton(ui::customIssueMessage(models::InvalidPayloadIssue{*error})));
            box->addWidget(field, 1);
        }
        basic.push_back(new ui::FormRow({.title = l10n.content(), .trailing = content, .invalid = error.has_value()}));
    }
    const QString target = r.ruleTarget.value_or(QString());
    const bool targetInvalid = !providers::customProfileTargetIsValid(data, r.ruleTarget);
    auto* targetValue = valueWithChevron(target.isEmpty() ? l10n.selectSplitStrategy() : target, targetInvalid);
    // An empty target can be marked invalid too, but gets no message button, as there is no name
    // to put in the message.
    if (targetInvalid && !target.isEmpty())
        static_cast<QHBoxLayout*>(targetValue->layout())->insertWidget(0, new ui::InfoMessageButton(l10n.invalidPolicy(target)));
    auto* targetRow = new ui::FormRow({.title = l10n.splitStrategy(),
                                       .trailing = targetValue,
                                       .invalid = targetInvalid,
                                       .onPressed = [this] { openTargetPicker(); }});
    targetRow->setObjectName(QStringLiteral("rule-target"));
    targetRow->setAccessibleName(l10n.splitStrategy());
    basic.push_back(targetRow);

    std::vector<QWidget*> children{vantor_ui::generateSection(basic, l10n.basicInfo())};
    if (models::hasParams(r.ruleAction)) {
        // Matching the source IP forces this switch on and locks it by giving it no callback,
        // while the stored noResolve is left alone. With noResolve false and src true it shows on;
        // once src is turned off it shows off again.
        auto* noResolve = new vantor_ui::Switch(r.noResolve || r.src, r.src ? std::function<void(bool)>() : [self](bool on) {
            if (self)
                self->update([on](Rule& x) { x.noResolve = on; });
        });
        auto* src = new vantor_ui::Switch(r.src, [self](bool on) {
            if (self)
                self->update([on](Rule& x) { x.src = on; });
        });
        children.push_back(vantor_ui::generateSection(
            {new ui::FormRow({.title = l10n.noResolveHostname(), .trailing = noResolve}),
             new ui::FormRow({.title = l10n.matchSourceIp(), .trailing = src})},
            l10n.additionalParameters()));
    }
    // A rule not stored yet has nothing to delete, so the row is left out.
    if (!m_isNew) {
        auto* del = new ui::FormRow({.leading = tintedTitle(l10n.delete_(), true), .onPressed = [this] { (void)remove(); }});
        del->setAccessibleName(l10n.delete_());
        children.push_back(vantor_ui::generateSection({del}, l10n.action()));
    }
    auto* page = new ui::FormPage({.title = m_isNew ? l10n.addRule() : l10n.editRule(),
                                   .onSave = [this] { (void)save(); },
                                   .children = std::move(children)},
                                  this);
    // The field being typed in must not lose its focus to the swap.
    const bool typing = m_page && m_page->isAncestorOf(QApplication::focusWidget());
    // Focus is checked before the swap, while m_page is still the page being typed in. The form
    // has at most one FormRowTextField, so findChild can only find the payload field; types
    // without one simply get no focus.
    ui::swapInLayout(m_layout, m_page, page);
    if (typing)
        if (auto* field = page->findChild<ui::FormRowTextField*>())
            field->field()->setFocus();
}

void CustomRuleFormView::openTypePicker()
{
    const auto l10n = l10n::currentAppLocalizations();
    auto* c = &m_container;
    ui::SelectionSheetArgs<RuleAction> args;
    args.title = l10n.proxyType();
    args.sections = {{std::nullopt, customRuleActions(), [](const RuleAction& a) -> std::optional<QString> {
                          return l10n::AppLocalizations::message(models::ruleActionDescKey(a), models::ruleActionEnglishDesc(a));
                      }}};
    args.labelOf = [](const RuleAction& a) { return models::ruleActionName(a); };
    // The current type is read from the draft when asked for. Picking another type changes
    // ruleAction alone; content, rule set and target stay in the draft and show again if the user
    // switches back.
    args.selectedOf = [c] { return std::optional(c->read(providers::ruleProvider).ruleAction); };
    QPointer<CustomRuleFormView> self(this);
    showPickerPage<RuleAction>(this, std::move(args), [self](const RuleAction& a) {
        if (self)
            self->update([a](Rule& r) { r.ruleAction = a; });
    });
}

void CustomRuleFormView::openTargetPicker()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto data = m_container.read(providers::customProfileDataProvider(m_profileId));
    std::vector<QString> basic;
    std::vector<QString> groups;
    std::vector<QString> local;
    // Shared ownership, because the subtitle callback is kept by the picker and used after this
    // function has returned.
    auto subtitles = std::make_shared<QHash<QString, QString>>();
    QSet<QString> groupNames;
    if (data)
        for (const auto& g : data->proxyGroups) {
            groupNames.insert(g.name);
            groups.push_back(g.name);
            subtitles->insert(g.name, models::groupTypeName(g.type));
        }
    // A built-in target whose name a group also bears is left out here and listed once, among the
    // groups. Without profile data there are no group names, so the built-in ones all appear and
    // the other two sections stay empty.
    for (const QString& t : util::baseTargetNames())
        if (!groupNames.contains(t))
            basic.push_back(t);
    // Of the custom proxies, only those the profile's data names are offered.
    if (data)
        for (const auto& p : customProxiesOf(m_container))
            if (data->namedProxies().contains(p.name()))
                local.push_back(p.name());
    auto sub = [subtitles](const QString& n) -> std::optional<QString> {
        if (!subtitles->contains(n))
            return std::nullopt;
        return subtitles->value(n);
    };
    auto* c = &m_container;
    ui::SelectionSheetArgs<QString> args;
    args.title = l10n.splitStrategy();
    args.sections = {{l10n.basicStrategy(), basic, {}}, {l10n.ruleTarget(), groups, sub}, {l10n.localProxies(), local, {}}};
    args.labelOf = [](const QString& s) { return s; };
    args.selectedOf = [c] { return c->read(providers::ruleProvider).ruleTarget; };
    QPointer<CustomRuleFormView> self(this);
    showPickerPage<QString>(this, std::move(args), [self](const QString& t) {
        if (self)
            self->update([t](Rule& r) { r.ruleTarget = t; });
    });
}

void CustomRuleFormView::openRuleSetPicker()
{
    const auto l10n = l10n::currentAppLocalizations();
    // The names are copied when the picker opens, so a rule set added later appears the next time
    // it is opened.
    const models::StringSet names = m_container.read(providers::appProviderNamesProvider(providers::ProviderKind::rule));
    const std::vector<QString> sets(names.begin(), names.end());
    auto* c = &m_container;
    ui::SelectionSheetArgs<QString> args;
    args.title = l10n.ruleSet();
    args.sections = {{std::nullopt, sets, {}}};
    args.labelOf = [](const QString& s) { return s; };
    args.selectedOf = [c] { return c->read(providers::ruleProvider).ruleProvider; };
    args.emptyText = l10n.noRuleProvidersYet();
    QPointer<CustomRuleFormView> self(this);
    showPickerPage<QString>(this, std::move(args), [self](const QString& s) {
        if (self)
            self->update([s](Rule& r) { r.ruleProvider = s; });
    });
}

// False means the rule was turned down: the message has been shown, nothing is stored, and the
// sheet stays open with the draft as it was.
QCoro::Task<bool> CustomRuleFormView::save()
{
    Rule r = rule();
    if (const auto error = ruleSaveError(r)) {
        co_await m_scope.guard(ui::showSaveBlocked(this, *error));
        co_return false;
    }
    // Only a new rule gets an id; an existing one keeps its own, so that put can match it with the
    // stored rule.
    if (r.id == -1)
        r.id = util::snowflake().id();
    r.profileId = m_profileId;
    m_container.read(providers::profileRulesProvider(m_profileId).notifier())->put(r);
    // The draft takes over the stored rule with its new id. Otherwise it would still hold -1, and
    // a second save would make another id and store the rule twice.
    m_container.read(providers::ruleProvider.notifier())->setState(r);
    // The form may stand outside a sheet, and then there is nothing to close.
    if (auto* sheet = ui::NestedFormSheet::of(this))
        sheet->close();
    co_return true;
}

QCoro::Task<void> CustomRuleFormView::remove()
{
    const auto l10n = l10n::currentAppLocalizations();
    const Rule r = rule();
    const auto confirmed = co_await m_scope.guard(ui::Dialogs::instance().showMessage(
        l10n.deleteRuleTip(), {.confirmText = l10n.delete_(), .destructive = true}));
    // No answer and a refusal both end here, with the rule kept and the sheet open.
    if (!confirmed || !*confirmed)
        co_return;
    m_container.read(providers::profileRulesProvider(m_profileId).notifier())->delAll({r.id});
    if (auto* sheet = ui::NestedFormSheet::of(this))
        sheet->close();
}

} // namespace kolven::views::custom
