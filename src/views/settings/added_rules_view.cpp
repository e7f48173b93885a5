/*
 * Shows the stored global rules with search, selection, dragging and editing. The store holds the
 * truth: user actions write to its notifier, and the listener answers with refresh(), which works
 * out the visible rules, the selection, the placeholders and the bar's actions anew. The list
 * delegate reads the visible rules directly, so they change only together with a notice to the
 * list. Forms and dialogs are awaited through the view's scope, and their results are applied only
 * while the page is still shown. The selection rules are free functions that work on plain sets
 * and vectors.
 */
#include "views/settings/added_rules_view.h"

#include "l10n/app_localizations.h"
#include "providers/stored_lists.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/forms/rule_form.h"
#include "ui/forms/rule_item.h"
#include "ui/forms/rule_preset_sheet.h"
#include "ui/list_item.h"
#include "ui/page_lists.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "views/settings/settings_glyphs.h"
#include "views/settings/settings_page_body.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/theme/context.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kolven::views::settings {

// Keeps the stored order, and an empty query returns every rule.
std::vector<models::Rule> visibleAddedRules(const std::vector<models::Rule>& rules, const util::SearchQuery& query)
{
    if (!query.isNotEmpty())
        return rules;
    std::vector<models::Rule> out;
    for (const models::Rule& rule : rules)
        if (query.matchesText(rule.searchFields().join(QLatin1Char(' ')).toLower()))
            out.push_back(rule);
    return out;
}

// Works as a toggle over the visible rules. With 1, 2 and 3 visible and 1 selected the result is
// all three; with all three selected it is empty. The result never holds a hidden rule: a
// selection of 1 and 9 with 1 and 2 visible becomes 1 and 2.
QSet<qint64> selectAllAddedRules(const QSet<qint64>& selection, const std::vector<models::Rule>& visible)
{
    QSet<qint64> all;
    for (const models::Rule& rule : visible)
        all.insert(rule.id);
    return selection.contains(all) && !all.isEmpty() ? QSet<qint64>() : all;
}

QCoro::Task<std::optional<bool>> askDeleteSelectedRules()
{
    const auto l10n = l10n::currentAppLocalizations();
    co_return co_await ui::Dialogs::instance().showMessage(
        l10n.deleteSelectedRulesTip(),
        {.title = l10n.tip(), .confirmText = l10n.delete_(), .destructive = true});
}

// Removes the selected rules that are visible from the selection and returns their ids in list
// order. Selected rules hidden by a filter stay selected: with 1 and 5 selected and 5 and 7
// visible it returns 5 and leaves 1.
std::vector<qint64> takeSelectedVisible(QSet<qint64>& selection, const std::vector<models::Rule>& visible)
{
    std::vector<qint64> ids;
    for (const models::Rule& rule : visible)
        if (selection.remove(rule.id))
            ids.push_back(rule.id);
    return ids;
}

void toggleRuleSelected(QSet<qint64>& selection, qint64 id)
{
    // remove() tells whether the id was there, so one call both clears a selected rule and detects
    // an unselected one.
    if (!selection.remove(id))
        selection.insert(id);
}

// Makes the first step back clear the selection and stay on the page; with nothing selected, going
// back proceeds. The selection is held by reference, so it has to live as long as the owner.
vantor_ui::PopGuard* clearSelectionOnBack(QWidget* owner, QWidget* page, QSet<qint64>& selection,
                                          std::function<void()> refresh)
{
    QPointer<QWidget> guardedOwner(owner);
    auto* guard = new vantor_ui::PopGuard(
        page, [guardedOwner, &selection, refresh = std::move(refresh)](QWidget*) -> QCoro::Task<bool> {
            // The owner is tested first because the selection may be gone along with it.
            if (guardedOwner && !selection.isEmpty()) {
                selection.clear();
                refresh();
                co_return false;
            }
            co_return true;
        });
    // The guard becomes the owner's child, and the owner has to give it its size.
    guard->setParent(owner);
    return guard;
}

const vantor_ui::Illustration& rulesIllustration()
{
    return ui::dataIllustration();
}

namespace {

// Returns an empty list while the provider has no value; refresh() asks the provider itself to
// tell that from a list with no rules. The result is a copy because the pointer leads into the
// local value.
std::vector<models::Rule> storedRules(reactive::ProviderContainer& c)
{
    const auto value = c.read(providers::globalRulesProvider);
    const auto* rules = value.valueOrNull();
    return rules ? *rules : std::vector<models::Rule>{};
}

} // namespace

// One rule row per visible rule, all of the same height.
class AddedRulesView::Rows final : public vantor_ui::ListDelegate {
public:
    static constexpr int kRuleRow = 1;
    explicit Rows(AddedRulesView& view) : m_view(view) {}

    int count() const override { return static_cast<int>(m_view.m_visible.size()); }
    // The key is the rule's id, not its index, so a row keeps its identity when rules are moved or
    // filtered.
    vantor_ui::RowKey keyOf(int index) const override { return QString::number(m_view.m_visible[std::size_t(index)].id); }
    double estimateExtent(std::optional<int>, double) const override
    {
        return ui::ruleItemHeight(*vantor_ui::MeasureScope::of(&m_view, false));
    }
    // Kind 0 would make the list paint the rows itself, which draws nothing for widget rows.
    int kindOf(int) const override { return kRuleRow; }
    // Rows start blank; bindRow() supplies the rule.
    QWidget* createRow(int) override { return new ui::RuleItem({}); }
    void bindRow(QWidget* row, int index) override
    {
        auto* item = static_cast<ui::RuleItem*>(row);
        const models::Rule& rule = m_view.m_visible[std::size_t(index)];
        // The callbacks keep a guarded pointer and the id, not the index or the rule reference,
        // because refresh() replaces the visible rules and would leave those stale.
        QPointer<AddedRulesView> view(&m_view);
        const qint64 id = rule.id;
        item->setArgs({.rule = rule,
                       .isSelected = m_view.m_selection.contains(id),
                       .isSelecting = !m_view.m_selection.isEmpty(),
                       .allowMatchTarget = true,
                       .onSelect = [view, id] { if (view) view->toggleSelected(id); },
                       .onPressed = [view](const models::Rule& r) { if (view) (void)view->addOrUpdate(r); }});
        // Depends on the row count as well as the index, so adding or removing a rule can change
        // how a neighbouring row is drawn.
        item->setPosition(vantor_ui::itemPositionInGroup(count(), index));
    }

private:
    AddedRulesView& m_view;
};

AddedRulesView::AddedRulesView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_rows(std::make_unique<Rows>(*this))
{
    setObjectName(QStringLiteral("AddedRulesView"));
    const auto l10n = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = ui::listBelowBar(m_rows.get(), this, [this](int from, int to) { reorder(from, to); });
    column->addWidget(m_list);
    m_empty = new vantor_ui::NullStatus(rulesIllustration(), l10n.noRulesYet());
    m_noResults = new vantor_ui::NullStatus(vantor_ui::searchIllustration(), l10n.noSearchResults());
    column->addWidget(m_empty);
    column->addWidget(m_noResults);

    m_scaffold = new ui::Scaffold({.title = l10n.addedRules(),
                                   .body = body,
                                   .searchState = ui::AppBarSearchState{.onSearch = [this](const QString& text) { search(text); }}});
    m_guard = clearSelectionOnBack(this, m_scaffold, m_selection, [this] { refresh(); });
    container.listen(this, providers::globalRulesProvider, [this](const auto&) { refresh(); });
    // Comes last because it uses the list, both placeholders and the scaffold.
    refresh();
}

// Pending tasks are dropped first, while the members they use still exist. The guard is deleted by
// hand because its callback refers to m_selection, and child widgets are otherwise destroyed only
// after the members.
AddedRulesView::~AddedRulesView()
{
    m_scope.dropAll();
    delete m_guard;
}

void AddedRulesView::resizeEvent(QResizeEvent*)
{
    // The guard is in no layout, so it is stretched over the view here.
    m_guard->setGeometry(rect());
}

std::vector<models::Rule> AddedRulesView::rules() const
{
    return storedRules(m_container);
}

// Asked after a form or dialog closes, so that an answer is not applied for a page the user has
// left. A view outside any route counts as shown; on a route it must be active and still have a
// navigator.
bool AddedRulesView::shown() const
{
    const vantor_ui::Route* route = vantor_ui::Route::of(this);
    return !route || (route->isActive() && route->navigator());
}

// Brings everything on the page in line with the store, the query and the selection. Each change
// to one of these has to end here, and repeated calls do no harm.
void AddedRulesView::refresh()
{
    const auto value = m_container.read(providers::globalRulesProvider);
    m_loading = !value.hasValue();
    const std::vector<models::Rule> all = rules();
    m_visible = visibleAddedRules(all, m_query);
    QSet<qint64> ids;
    for (const models::Rule& r : all)
        ids.insert(r.id);
    // Compared with all rules, not the visible ones: a deleted rule leaves the selection, while
    // one hidden by the search stays in it.
    m_selection.intersect(ids);
    const bool searching = m_query.isNotEmpty();
    // At most one of the three is visible. No stored rules shows the first, five rules with none
    // matching the search shows the second, and while loading all three stay hidden.
    m_empty->setVisible(!m_loading && all.empty());
    m_noResults->setVisible(!all.empty() && searching && m_visible.empty());
    m_list->setVisible(!m_visible.empty());
    // Dragging reorders the whole list: only while nothing is filtered out. Rows drag from
    // anywhere with no sort mode, so a tap still opens the rule and the check box still selects.
    m_list->setDragFromAnywhere(!searching);
    m_list->applyKeys();
    // Every row is reported as changed, since a row with the same id may have new content, a new
    // selection mark or another place in the group.
    m_list->rowsChanged(0, m_rows->count());
    updateActions();
}

// Offers delete and select all while something is selected, otherwise help, quick actions and add.
// The callbacks stay with the scaffold, so they hold a guarded pointer to the view.
void AddedRulesView::updateActions()
{
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<AddedRulesView> self(this);
    std::vector<ui::IconButtonData> actions;
    if (!m_selection.isEmpty()) {
        actions = ui::selectionBarActions([self] { if (self) (void)self->deleteSelected(); },
                                          [self] { if (self) self->selectAll(); });
    } else {
        actions.push_back({.glyph = &helpGlyph(), .onPressed = [self] { if (self) self->showHelp(); },
                           .tooltip = l10n.addedRulesHelpTitle()});
        actions.push_back({.glyph = &ui::rulePresetGlyph(ui::RulePreset::lanDirect),
                           .onPressed = [self] { if (self) (void)self->quickActions(); },
                           .tooltip = l10n.quickActions()});
        actions.push_back({.glyph = &ui::addCircleGlyph(), .onPressed = [self] { if (self) (void)self->addOrUpdate(std::nullopt); },
                           .tooltip = l10n.add()});
    }
    m_scaffold->setActions(std::move(actions));
}

void AddedRulesView::search(const QString& text)
{
    m_query = util::SearchQuery(text);
    refresh();
}

void AddedRulesView::toggleSelected(qint64 id)
{
    toggleRuleSelected(m_selection, id);
    refresh();
}

void AddedRulesView::selectAll()
{
    // Acts on the visible rules, so during a search it selects only the matches.
    m_selection = selectAllAddedRules(m_selection, m_visible);
    refresh();
}

void AddedRulesView::reorder(int from, int to)
{
    const int n = static_cast<int>(m_visible.size());
    // List positions match store positions only while nothing is filtered out, so a move during a
    // search is refused, as are positions out of range.
    if (m_query.isNotEmpty() || from < 0 || from >= n || to < 0)
        return;
    // A drop past the end lands on the last place: with four rules, a target of 4 becomes 3.
    m_container.read(providers::globalRulesProvider.notifier())->order(from, std::min(to, n - 1));
}

// An empty argument opens the form for a new rule, a given one for editing; both results go
// through the same put(). Closing the form without a result changes nothing.
QCoro::Task<void> AddedRulesView::addOrUpdate(std::optional<models::Rule> rule)
{
    const auto result = co_await m_scope.guard(ui::RuleForm::show(this, std::move(rule)));
    if (!result || !shown())
        co_return;
    m_container.read(providers::globalRulesProvider.notifier())->put(*result);
}

QCoro::Task<void> AddedRulesView::quickActions()
{
    QPointer<AddedRulesView> self(this);
    // The rules are stored from inside the sheet's callback, not after the await, so the callback
    // checks for itself that the view is alive.
    co_await m_scope.guard(ui::RulePresetSheet::show(this, [self](std::vector<models::Rule> rules) {
        if (self && !rules.empty())
            self->m_container.read(providers::globalRulesProvider.notifier())->putAll(rules);
    }));
}

QCoro::Task<void> AddedRulesView::deleteSelected()
{
    // Only a clear yes goes on; a no and an empty answer both stop here.
    if (co_await m_scope.guard(askDeleteSelectedRules()) != true || !shown())
        co_return;
    // The ids are taken after the answer, from what is visible by then. They leave the selection
    // before the store is changed, so a refresh set off by the store already sees the reduced
    // selection.
    m_container.read(providers::globalRulesProvider.notifier())->delAll(takeSelectedVisible(m_selection, m_visible));
    // The selection has changed as well, so the marks and the bar are updated here without relying
    // on the store's notice.
    refresh();
}

void AddedRulesView::showHelp()
{
    const auto l10n = l10n::currentAppLocalizations();
    // The texts are captured by value, so the builder does not depend on this function's locals.
    showHelpSheet(this, l10n.addedRulesHelpTitle(), 560, 10, [l10n](QVBoxLayout* column) {
        // Turns pairs of name and explanation into one titled section with a note beneath.
        const auto rows = [](std::vector<std::pair<QString, QString>> entries, const QString& title, const QString& note) {
            std::vector<QWidget*> out;
            for (auto& [name, text] : entries)
                out.push_back(ui::ListItem::plain({.title = name, .subtitle = text, .grouped = true}));
            return vantor_ui::generateSection(out, title, note);
        };
        column->addWidget(
            vantor_ui::generateSection({ui::ListItem::plain({.title = l10n.addedRulesHelpIntro(), .grouped = true})}));
        // The rule types stay untranslated because they are fixed keywords; only their
        // explanations are localized. The process entries add a sample value on a line of its own.
        column->addWidget(rows({{QStringLiteral("DOMAIN"), l10n.addedRulesHelpDomain()},
                                {QStringLiteral("DOMAIN-SUFFIX"), l10n.addedRulesHelpDomainSuffix()},
                                {QStringLiteral("DOMAIN-KEYWORD"), l10n.addedRulesHelpDomainKeyword()},
                                {QStringLiteral("IP-CIDR"), l10n.addedRulesHelpIpCidr()},
                                {QStringLiteral("PROCESS-NAME"), l10n.addedRulesHelpProcessName() + QStringLiteral("\ncurl")},
                                {QStringLiteral("PROCESS-PATH"), l10n.addedRulesHelpProcessPath() + QStringLiteral("\n/usr/bin/curl")}},
                               l10n.proxyType(), l10n.addedRulesHelpProcessNote()));
        column->addWidget(rows({{QStringLiteral("DIRECT"), l10n.addedRulesHelpDirect()},
                                {QStringLiteral("REJECT"), l10n.addedRulesHelpReject()},
                                {l10n.matchTarget(), l10n.addedRulesHelpMatchTarget()},
                                {QStringLiteral("GLOBAL"), l10n.addedRulesHelpGlobal()}},
                               l10n.splitStrategy(), QString()));
        // Spells out one whole rule: type DOMAIN, content example.com, sent to the match target.
        // Here the left side names the field and the right side its value.
        column->addWidget(rows({{l10n.proxyType(), QStringLiteral("DOMAIN")},
                                {l10n.content(), QStringLiteral("example.com")},
                                {l10n.splitStrategy(), l10n.matchTarget()}},
                               l10n.addedRulesHelpExampleTitle(),
                               l10n.addedRulesHelpExampleDetail() + QStringLiteral("\n") + l10n.addedRulesHelpSave()));
    });
}

void openAddedRules(QWidget* context, reactive::ProviderContainer& container)
{
    // The builder holds the container's address, not a reference to this function's parameter, and
    // the container must outlive the page.
    auto* c = &container;
    (void)vantor_ui::showExtendRoute(context, [c](QWidget*) -> QWidget* { return new AddedRulesView(*c); });
}

} // namespace kolven::views::settings
