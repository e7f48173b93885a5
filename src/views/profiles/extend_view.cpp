/*
 * Shows and edits what a profile adds on top of its own configuration, either added rules and a
 * match target or a script, and on a second page lets one profile switch global rules off. Edits
 * go to the providers, whose listeners schedule a refresh that reads the state again and rebuilds
 * the bar and the rows. The first page compares the loaded inputs with a baseline to decide
 * whether to offer an apply button, and it asks for an automatic apply when it is destroyed.
 * Selection lives in the page and not in a provider, so code that changes it calls refresh()
 * itself. Coroutines that wait on a sheet or form check shown() before they write.
 */
#include "views/profiles/extend_view.h"

#include "l10n/app_localizations.h"
#include "providers/global_state.h"
#include "providers/profile_state.h"
#include "providers/settings_state.h"
#include "providers/core_config_state.h"
#include "providers/setup_action.h"
#include "providers/stored_lists.h"
#include "ui/dialogs.h"
#include "ui/forms/rule_form.h"
#include "ui/forms/rule_item.h"
#include "ui/forms/rule_preset_sheet.h"
#include "ui/forms/selection_sheet.h"
#include "ui/layout_swap.h"
#include "ui/list_item.h"
#include "ui/refresh_soon.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "ui/text_style_ext.h"
#include "models/group_type.h"
#include "platform/runtime/task.h"
#include "util/rule_target.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"
#include "views/settings/added_rules_view.h"
#include "views/settings/settings_page_body.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace kolven::views::profiles {

using models::ExtendType;
using models::Profile;
using models::Rule;

// Decides whether the apply button is offered. Only the current profile can be dirty, and inputs
// still loading count as clean. With a baseline scriptId of 3, choosing 5 makes the page dirty and
// choosing 3 again makes it clean, unless pendingOnOpen is set: then it stays dirty until a
// successful apply clears the flag.
bool extendIsDirty(bool isCurrent, const std::optional<ExtendInputs>& inputs, const std::optional<ExtendInputs>& baseline,
                   bool pendingOnOpen)
{
    if (!isCurrent || !inputs)
        return false;
    return pendingOnOpen || !baseline || *inputs != *baseline;
}

// Tells whether the chosen target can no longer be found, which colours the row as an error. Null
// outbounds mean "not known yet" and give false, so the row does not flash red while the
// configuration loads. For a target "HK" that is not a built-in name, a proxy "HK" gives false,
// while outbounds holding only "JP" give true.
bool matchTargetMissing(const std::optional<QString>& target, const models::ClashConfig* outbounds)
{
    if (!target || !outbounds)
        return false;
    // Built-in targets hold without any outbounds entry, so they are ruled out before the groups
    // and proxies are searched.
    if (util::ruleTargets().contains(*target))
        return false;
    for (const auto& group : outbounds->proxyGroups)
        if (group.name == *target)
            return false;
    for (const auto& proxy : outbounds->proxies)
        if (proxy.name == *target)
            return false;
    return true;
}

// Builds the sheet's four sections in a fixed order: follow the profile, built-in targets, groups,
// proxies. Null outbounds leave the last two empty but still present. In each section items and
// subtitles run in parallel, so both must get an entry together; selectMatchTarget() reads them by
// the same index.
std::vector<MatchTargetSection> matchTargetSections(const models::ClashConfig* outbounds)
{
    const auto l10n = l10n::currentAppLocalizations();
    std::vector<MatchTargetSection> out;
    // The empty string stands for "no target of its own". The sheet labels it as following the
    // profile, and selectMatchTarget() turns it back into an empty optional before storing it.
    out.push_back({std::nullopt, {QString()}, {QString()}});
    // Group names are collected before the built-in section is filled, because a built-in name
    // that is also a group's name is listed only as the group. That is why the groups are read
    // first although they are shown later.
    QSet<QString> groupNames;
    MatchTargetSection groups{l10n.ruleTarget(), {}, {}};
    MatchTargetSection proxies{l10n.proxies(), {}, {}};
    if (outbounds) {
        for (const auto& group : outbounds->proxyGroups) {
            groupNames.insert(group.name);
            groups.items.push_back(group.name);
            groups.subtitles.push_back(models::groupTypeName(group.type));
        }
        for (const auto& proxy : outbounds->proxies) {
            proxies.items.push_back(proxy.name);
            proxies.subtitles.push_back(proxy.type);
        }
    }
    MatchTargetSection basic{l10n.basicStrategy(), {}, {}};
    // An empty subtitle keeps the two lists the same length; the sheet shows no second line for
    // it.
    for (const QString& name : util::ruleTargetNames())
        if (!groupNames.contains(name)) {
            basic.items.push_back(name);
            basic.subtitles.push_back(QString());
        }
    out.push_back(std::move(basic));
    out.push_back(std::move(groups));
    out.push_back(std::move(proxies));
    return out;
}

namespace {

// The trailing mark of a chosen row: the 24-point selection badge with a check.
QWidget* chosenBadge()
{
    return new vantor_ui::SelectionBadge(24, vantor_ui::Glyphs::check(), false);
}

// Empties a layout whose widgets are rebuilt.
void clearLayout(QLayout* layout)
{
    // takeAt() hands the layout item to the caller, so it is deleted here; the widget is not owned
    // by the item and is released separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A refresh can start inside the tap handler of a row that is being removed, as in
            // toggleSelected(), so the widget is deleted later and not at once. Until then it is
            // still a child of the page, and hiding it keeps it from being drawn among the new
            // rows.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// A row that leads to another page: its title and a chevron.
QWidget* navigationRow(const QString& title, std::function<void()> onTap)
{
    auto* row = ui::ListItem::plain({.title = title,
                                     .trailing = new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight()),
                                     .onTap = std::move(onTap),
                                     .grouped = true});
    row->setAccessibleName(title);
    return vantor_ui::generateGroup({row});
}

} // namespace

// ---- the page -------------------------------------------------------------------------------

ExtendView::ExtendView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_profileId(profileId)
{
    setObjectName(QStringLiteral("ExtendView"));
    const auto l10n = l10n::currentAppLocalizations();
    QWidget* content = nullptr;
    QScrollArea* scroll = settings::settingsPageBody(content, m_column, QMargins(16, 8, 16, 32), 8, 0);
    m_scaffold = new ui::Scaffold({.title = l10n.extend(), .body = scroll});
    // The guard shares m_selection with the page and gets refresh() as its callback, so both have
    // to stay usable as long as it exists; the destructor takes care of that order.
    m_guard = settings::clearSelectionOnBack(this, m_scaffold, m_selection, [this] { refresh(); });

    // One change handler is shared by the listeners below. A provider that refresh() reads needs a
    // listener here, or its changes will not reach the page.
    const auto onChange = [soon = ui::refreshSoon(this, [this] { refresh(); })](const auto&) { soon(); };
    container.listen(this, providers::profileProvider(std::optional<qint64>(profileId)), onChange);
    container.listen(this, providers::profileRulesProvider(profileId), onChange);
    container.listen(this, providers::profileDisabledRuleIdsProvider(profileId), onChange);
    container.listen(this, providers::currentProfileIdProvider, onChange);
    container.listen(this, providers::scriptsProvider, onChange);
    // The match target row and its sheet read the profile's outbounds: kept loaded while shown.
    container.listen(this, providers::clashConfigProvider(profileId), onChange);
    refresh();
    // Only the current profile can have unapplied inputs, the same condition extendIsDirty()
    // applies. The check runs once, on opening; a profile that becomes current later is judged by
    // its baseline alone.
    if (container.read(providers::currentProfileIdProvider) == profileId)
        (void)checkUnappliedOnOpen();
}

// The order matters: pending work is dropped first, then the guard, then the apply is queued.
ExtendView::~ExtendView()
{
    m_scope.dropAll();
    // Members are destroyed before QWidget deletes its children. The guard was built with
    // m_selection and a callback into refresh(), so it is deleted here while both still exist.
    delete m_guard;
    // What changed here reaches the core when the page closes, after the frame.
    auto setup = m_container.read(providers::setupActionProvider.notifier());
    // The callback runs when the page is already gone, so it holds the notifier itself and nothing
    // of the page. It is queued on each close, whether or not anything was edited.
    runtime::Scheduler::instance().afterFrame([setup] { setup->autoApplyProfile(); });
}

void ExtendView::open(QWidget* context, reactive::ProviderContainer& container, qint64 profileId)
{
    auto* c = &container;
    (void)vantor_ui::showExtendRoute(context, [c, profileId](QWidget*) -> QWidget* { return new ExtendView(*c, profileId); });
}

// The guard is not placed in a layout here, so its size follows the page by hand.
void ExtendView::resizeEvent(QResizeEvent*)
{
    m_guard->setGeometry(rect());
}

// Tells whether the page may still act on an answer that arrives late. A page without a route
// counts as shown; one with a route must be the active one and still belong to a navigator.
bool ExtendView::shown() const
{
    const vantor_ui::Route* route = vantor_ui::Route::of(this);
    return !route || (route->isActive() && route->navigator());
}

std::optional<Profile> ExtendView::profile() const
{
    return m_container.read(providers::profileProvider(std::optional<qint64>(m_profileId)));
}

// Returns an empty list while the rules load, which suits drawing. Code that must tell "none" from
// "not loaded" uses inputs() instead.
std::vector<Rule> ExtendView::rules() const
{
    const auto value = m_container.read(providers::profileRulesProvider(m_profileId));
    const auto* list = value.valueOrNull();
    return list ? *list : std::vector<Rule>{};
}

// Takes a snapshot of what an apply would depend on here. It is empty until both the rules and the
// disabled ids have loaded, so a half-loaded state never becomes the baseline. A profile that
// cannot be found leaves its three fields at their defaults.
std::optional<ExtendInputs> ExtendView::inputs() const
{
    const auto rules = m_container.read(providers::profileRulesProvider(m_profileId));
    const auto disabled = m_container.read(providers::profileDisabledRuleIdsProvider(m_profileId));
    if (!rules.hasValue() || !disabled.hasValue())
        return std::nullopt;
    ExtendInputs in;
    if (const auto p = profile()) {
        in.extendType = p->extendType;
        in.scriptId = p->scriptId;
        in.matchTarget = p->matchTarget;
    }
    in.rules = *rules.valueOrNull();
    in.disabledIds = *disabled.valueOrNull();
    return in;
}

bool ExtendView::dirty() const
{
    const bool current = m_container.read(providers::currentProfileIdProvider) == m_profileId;
    return extendIsDirty(current, inputs(), m_baseline, m_pendingOnOpen);
}

// Finds edits that were stored earlier but not applied. The baseline cannot show these, since it
// is taken from the already edited state when the page opens, so they are kept in m_pendingOnOpen.
QCoro::Task<void> ExtendView::checkUnappliedOnOpen()
{
    auto setup = m_container.read(providers::setupActionProvider.notifier());
    bool applied = false;
    try {
        applied = co_await m_scope.guard(setup->inputsApplied());
    } catch (...) {
        // Inputs that cannot be read count as not applied.
        applied = false;
    }
    // The answer may come after the page was left, hence shown(). Only the bar depends on the
    // flag, so the body is not rebuilt.
    if (!applied && shown()) {
        m_pendingOnOpen = true;
        rebuildBar();
    }
}

// Brings the whole page in line with the providers and the selection. The selection is trimmed
// before the body is rebuilt, because the header buttons and the row marks depend on it.
void ExtendView::refresh()
{
    const auto in = inputs();
    // The baseline is the first fully loaded state and is not replaced by later refreshes, or an
    // edit would compare equal to itself and the apply button would never appear. Only a
    // successful applyNow() moves it on.
    if (in && !m_baseline)
        m_baseline = in;
    m_rules = rules();
    QSet<qint64> ids;
    for (const Rule& r : m_rules)
        ids.insert(r.id);
    // Drops ids whose rule no longer exists. With 4 and 9 selected and rule 9 deleted elsewhere,
    // only 4 stays; if none stays, the header returns to its normal buttons.
    m_selection.intersect(ids);
    rebuildBar();
    rebuildBody();
}

// The apply button exists only while there is something to apply or an apply is running. During
// the run it stays visible as loading with an empty handler, so a second tap cannot start another
// apply.
void ExtendView::rebuildBar()
{
    const auto l10n = l10n::currentAppLocalizations();
    std::optional<ui::IconButtonData> apply;
    if (dirty() || m_busy) {
        QPointer<ExtendView> self(this);
        const bool enabled = !m_busy && inputs().has_value();
        apply = ui::IconButtonData{.glyph = &vantor_ui::Glyphs::check(),
                                   .onPressed = enabled ? std::function<void()>([self] { if (self) (void)self->applyNow(); })
                                                        : std::function<void()>(),
                                   .tooltip = l10n.applyNow(),
                                   .isLoading = m_busy};
    }
    m_scaffold->setBar(apply, {}, {}, {});
    m_scaffold->setLoading(m_busy);
}

// Rebuilds the mode rows each time, the content column only when the mode changes, and the rows
// inside that column each time. Handlers hold a QPointer to the page, since a tap or a sheet may
// reach them after it is gone.
void ExtendView::rebuildBody()
{
    const auto l10n = l10n::currentAppLocalizations();
    const std::optional<Profile> p = profile();
    const ExtendType type = p ? p->extendType : ExtendType::standard;
    QPointer<ExtendView> self(this);

    // The mode section.
    std::vector<QWidget*> modes;
    for (const auto& [mode, title, subtitle] :
         {std::tuple{ExtendType::standard, l10n.standard(), l10n.standardModeDesc()},
          std::tuple{ExtendType::script, l10n.script(), l10n.scriptModeDesc()}}) {
        const ExtendType m = mode;
        auto* row = ui::ListItem::plain({.title = title,
                                         .subtitle = subtitle,
                                         .trailing = m == type ? chosenBadge() : nullptr,
                                         .onTap = [self, m] { if (self) self->changeType(m); },
                                         .grouped = true});
        row->setAccessibleName(title);
        modes.push_back(row);
    }
    QWidget* mode = vantor_ui::generateSection(modes, l10n.extendMode());
    ui::swapInLayout(m_column, m_mode, mode);

    // Past this block the pointers match the mode: m_header, m_list and m_matchRow are set
    // whenever the mode is standard, which the code further down relies on without checking.
    if (m_shownType != type || !m_content) {
        // The content follows the mode: a new column for the other one.
        m_shownType = type;
        auto* content = new QWidget;
        m_contentColumn = new QVBoxLayout(content);
        m_contentColumn->setContentsMargins(0, 0, 0, 0);
        m_contentColumn->setSpacing(0);
        // These point into the column that is about to be replaced, and only the standard mode
        // sets them again. Clearing them keeps the script mode from holding pointers to deleted
        // widgets.
        m_header = nullptr;
        m_list = nullptr;
        m_matchRow = nullptr;
        if (type == ExtendType::standard) {
            m_header = new vantor_ui::ListHeader(l10n.addedRules());
            m_contentColumn->addWidget(m_header);
            m_list = new QWidget;
            // The script branch below finds its own host through such an object name, so the name
            // "extend-scripts" must stay the same in both places.
            m_list->setObjectName(QStringLiteral("extend-rules"));
            new QVBoxLayout(m_list);
            m_list->layout()->setContentsMargins(0, 0, 0, 0);
            m_contentColumn->addWidget(m_list);
            m_contentColumn->addSpacing(16);
            m_matchRow = new QWidget;
            new QVBoxLayout(m_matchRow);
            m_matchRow->layout()->setContentsMargins(0, 0, 0, 0);
            m_contentColumn->addWidget(m_matchRow);
            m_contentColumn->addSpacing(16);
            m_contentColumn->addWidget(navigationRow(l10n.controlGlobalAddedRules(), [self] {
                if (self)
                    self->openGlobalRules();
            }));
        } else {
            m_contentColumn->addWidget(new vantor_ui::ListHeader(l10n.extendScript()));
            auto* scripts = new QWidget;
            scripts->setObjectName(QStringLiteral("extend-scripts"));
            new QVBoxLayout(scripts);
            scripts->layout()->setContentsMargins(0, 0, 0, 0);
            m_contentColumn->addWidget(scripts);
        }
        if (!ui::swapInLayout(m_column, m_content, content))
            m_column->addStretch(1);
    }

    if (type == ExtendType::standard) {
        std::vector<QWidget*> actions;
        const auto button = [](const vantor_ui::Glyph& glyph, const QString& tip, std::function<void()> onPressed) {
            auto* b = new vantor_ui::IconButton({.glyph = &glyph, .onPressed = std::move(onPressed), .tooltip = tip});
            b->setAccessibleName(tip);
            return b;
        };
        // The selection decides the header's buttons: without one it offers presets and adding,
        // with one it offers deleting and selecting all.
        if (m_selection.isEmpty()) {
            actions.push_back(button(ui::rulePresetGlyph(ui::RulePreset::lanDirect), l10n.quickActions(),
                                     [self] { if (self) (void)self->quickActions(); }));
            actions.push_back(button(ui::addCircleGlyph(), l10n.add(), [self] { if (self) (void)self->addOrUpdate(std::nullopt); }));
        } else {
            actions.push_back(button(ui::deleteGlyph(), l10n.delete_(), [self] { if (self) (void)self->deleteSelected(); }));
            actions.push_back(button(vantor_ui::Glyphs::selectAll(), l10n.selectAll(), [self] { if (self) self->selectAll(); }));
        }
        m_header->setActions(std::move(actions));
        // The rules, a row each: a tap edits, or toggles the selection while one is made.
        std::vector<QWidget*> rows;
        for (const Rule& rule : m_rules) {
            const qint64 id = rule.id;
            rows.push_back(new ui::RuleItem({.rule = rule,
                                             .isSelected = m_selection.contains(id),
                                             .isSelecting = !m_selection.isEmpty(),
                                             .allowMatchTarget = true,
                                             .onSelect = [self, id] { if (self) self->toggleSelected(id); },
                                             .onPressed = [self](const Rule& r) { if (self) (void)self->addOrUpdate(r); },
                                             // A profile's own groups are fair targets: the core checks them.
                                             .issueOf = [](const Rule&) { return std::optional<QString>(); }}));
        }
        clearLayout(m_list->layout());
        if (!rows.empty())
            m_list->layout()->addWidget(vantor_ui::generateGroup(rows));
        // An empty list is hidden, so it takes no room between the header and the match target.
        m_list->setVisible(!rows.empty());

        // The match target row.
        const auto outbounds = m_container.read(providers::clashConfigProvider(m_profileId));
        const std::optional<QString> target = p ? p->matchTarget : std::nullopt;
        // While the outbounds load, null is passed even if an older value is at hand, so the
        // target is judged only against a finished load.
        const bool missing = matchTargetMissing(target, outbounds.isLoading() ? nullptr : outbounds.valueOrNull());
        auto* value = new vantor_ui::TextLabel(target.value_or(l10n.followProfile()));
        value->setObjectName(QStringLiteral("extend-match-target"));
        value->setRole(vantor_ui::AppTextStyle::subheadline);
        value->setStyle(ui::toJetBrainsMono({}));
        value->setMaxLines(1);
        value->setColorRole([missing](const vantor_ui::ColorScheme& s) { return missing ? s.error : s.tertiary; });
        auto* row = ui::ListItem::plain({.title = l10n.matchTarget(),
                                         .trailing = value,
                                         .onTap = [self] { if (self) (void)self->selectMatchTarget(); },
                                         .grouped = true});
        row->setAccessibleName(l10n.matchTarget());
        clearLayout(m_matchRow->layout());
        m_matchRow->layout()->addWidget(vantor_ui::generateGroup({row}));
    } else {
        auto* host = m_content->findChild<QWidget*>(QStringLiteral("extend-scripts"));
        QLayout* layout = host->layout();
        clearLayout(layout);
        const auto scripts = m_container.read(providers::scriptsProvider);
        std::vector<QWidget*> rows;
        if (const auto* list = scripts.valueOrNull())
            for (const auto& script : *list) {
                const qint64 id = script.id;
                // scriptId is optional, so a profile without a script matches no row and none gets
                // the check.
                const bool chosen = p && p->scriptId == id;
                auto* row = ui::ListItem::plain({.title = script.label,
                                                 .trailing = chosen ? new vantor_ui::GlyphIcon(vantor_ui::Glyphs::check()) : nullptr,
                                                 .onTap = [self, id] { if (self) self->changeScript(id); },
                                                 .grouped = true});
                row->setAccessibleName(script.label);
                rows.push_back(row);
            }
        if (!rows.empty())
            layout->addWidget(vantor_ui::generateGroup(rows));
    }
}

// Stores the mode by handing over a function that turns the current profile into the changed one,
// so other fields keep their latest values. The script and the match target are left alone, and
// going back to the earlier mode finds them again. The rows follow through the profile listener.
void ExtendView::changeType(ExtendType type)
{
    m_container.read(providers::profilesProvider.notifier())->updateProfile(m_profileId, [type](const Profile& p) {
        Profile copy = p;
        copy.extendType = type;
        return copy;
    });
}

void ExtendView::changeScript(qint64 scriptId)
{
    m_container.read(providers::profilesProvider.notifier())->updateProfile(m_profileId, [scriptId](const Profile& p) {
        Profile copy = p;
        // A second tap on the chosen script clears the choice.
        copy.scriptId = p.scriptId == scriptId ? std::nullopt : std::optional<qint64>(scriptId);
        return copy;
    });
}

// Runs the apply with a visible busy state and moves the baseline on success. Whatever the
// outcome, the busy state is cleared and the bar rebuilt before the coroutine ends or throws.
QCoro::Task<void> ExtendView::applyNow()
{
    // Taken before the first wait: an edit made while the apply runs is not in this snapshot, so
    // the page is dirty again afterwards and that edit is not taken for applied.
    const std::optional<ExtendInputs> shownInputs = inputs();
    m_busy = true;
    rebuildBar();
    auto setup = m_container.read(providers::setupActionProvider.notifier());
    std::optional<bool> result;
    // The exception is kept and thrown again only at the end, because leaving at once would skip
    // the reset of m_busy and leave the button loading.
    std::exception_ptr failure;
    try {
        // The busy state lasts at least 600 ms, however quick the apply.
        auto apply = providers::globalState().safeRun([setup]() { return setup->applyProfile(); });
        // The apply has already been started above, so both run side by side and the times do not
        // add up: an apply of 100 ms shows as busy for 600 ms, one of 2 s for 2 s.
        co_await m_scope.guard([]() -> QCoro::Task<void> { co_await runtime::delay(runtime::Millis(600)); }());
        result = co_await m_scope.guard(std::move(apply));
    } catch (...) {
        failure = std::current_exception();
    }
    // An empty result and a false one both count as not applied: the baseline and m_pendingOnOpen
    // stay, and so does the button.
    if (result && *result && shown()) {
        m_baseline = shownInputs;
        m_pendingOnOpen = false;
        ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().applied(), vantor_ui::BannerLevel::success);
    }
    m_busy = false;
    rebuildBar();
    if (failure)
        std::rethrow_exception(failure);
}

// Serves both adding and editing: the add button passes no rule, a tapped row passes its own. A
// form closed without a result changes nothing, and either kind of result is stored through the
// same put().
QCoro::Task<void> ExtendView::addOrUpdate(std::optional<Rule> rule)
{
    const auto result = co_await m_scope.guard(ui::RuleForm::show(this, std::move(rule)));
    if (!result || !shown())
        co_return;
    m_container.read(providers::profileRulesProvider(m_profileId).notifier())->put(*result);
}

// The rules arrive through a callback and not as the sheet's result, so the callback checks for
// itself that the page still exists. An empty choice is not written.
QCoro::Task<void> ExtendView::quickActions()
{
    QPointer<ExtendView> self(this);
    co_await m_scope.guard(ui::RulePresetSheet::show(this, [self](std::vector<Rule> rules) {
        if (self && !rules.empty())
            self->m_container.read(providers::profileRulesProvider(self->m_profileId).notifier())->putAll(rules);
    }));
}

QCoro::Task<void> ExtendView::deleteSelected()
{
    // Any answer other than true, including a dismissed question, keeps the rules and the
    // selection.
    if (co_await m_scope.guard(settings::askDeleteSelectedRules()) != true || !shown())
        co_return;
    // The ids are copied out before the selection is cleared, since delAll() needs them
    // afterwards. Clearing first also lets the refresh() below show the normal header at once.
    const std::vector<qint64> ids(m_selection.begin(), m_selection.end());
    m_selection.clear();
    m_container.read(providers::profileRulesProvider(m_profileId).notifier())->delAll(ids);
    refresh();
}

// Lets the user pick the match target in a sheet. The sections are computed once, when the sheet
// opens, and copied into it; the selected mark is read from the provider whenever the sheet asks.
QCoro::Task<void> ExtendView::selectMatchTarget()
{
    const auto l10n = l10n::currentAppLocalizations();
    auto* c = &m_container;
    const qint64 id = m_profileId;
    const auto outbounds = c->read(providers::clashConfigProvider(id));
    const auto sections = matchTargetSections(outbounds.isLoading() ? nullptr : outbounds.valueOrNull());
    const auto picked = co_await m_scope.guard(vantor_ui::showSheet<QString>(
        [c, id, l10n, sections](QWidget*) -> QWidget* {
            // onSelected needs the sheet's widget to find its route, but the arguments are
            // complete before that widget exists. The shared holder is captured empty and filled
            // once the sheet is made.
            auto holder = std::make_shared<QPointer<QWidget>>();
            ui::SelectionSheetArgs<QString> args;
            args.title = l10n.matchTarget();
            // The subtitle callback receives only the item's text, so the subtitles are looked up
            // by name. The map is shared because the callbacks outlive this builder.
            auto subtitles = std::make_shared<QHash<QString, QString>>();
            for (const MatchTargetSection& s : sections) {
                for (std::size_t i = 0; i < s.items.size(); ++i)
                    if (!s.subtitles[i].isEmpty())
                        subtitles->insert(s.items[i], s.subtitles[i]);
                args.sections.push_back({s.title, s.items, [subtitles](const QString& item) -> std::optional<QString> {
                                             const QString sub = subtitles->value(item);
                                             return sub.isEmpty() ? std::nullopt : std::optional<QString>(sub);
                                         }});
            }
            args.labelOf = [follow = l10n.followProfile()](const QString& item) { return item.isEmpty() ? follow : item; };
            args.selectedOf = [c, id]() -> std::optional<QString> {
                const auto p = c->read(providers::profileProvider(std::optional<qint64>(id)));
                return p ? p->matchTarget.value_or(QString()) : QString();
            };
            args.onSelected = [holder](const QString& item) {
                QWidget* page = *holder;
                if (!page)
                    return;
                // Popping the route with the item is what gives the waiting coroutine its result.
                // The navigator is checked because a route that has already left it cannot be
                // popped.
                if (vantor_ui::Route* route = vantor_ui::Route::of(page); route && route->navigator())
                    route->navigator()->popRoute(route, item);
            };
            auto* view = ui::makeSelectionSheet(std::move(args));
            *holder = view;
            return view;
        },
        this));
    // No value means the sheet was closed without a choice, which is different from an empty
    // string: the first changes nothing, the second clears the target.
    if (!picked || !shown())
        co_return;
    const std::optional<QString> target = picked->isEmpty() ? std::nullopt : std::optional<QString>(*picked);
    m_container.read(providers::profilesProvider.notifier())->updateProfile(m_profileId, [target](const Profile& p) {
        Profile copy = p;
        copy.matchTarget = target;
        return copy;
    });
}

// No provider reports a change of the selection, so the page is refreshed directly.
void ExtendView::toggleSelected(qint64 id)
{
    settings::toggleRuleSelected(m_selection, id);
    refresh();
}

void ExtendView::selectAll()
{
    m_selection = settings::selectAllAddedRules(m_selection, m_rules);
    refresh();
}

// Moves a rule within the list last drawn. A target past the end is clamped to the last place:
// with 3 rules, moving 0 to 5 becomes order(0, 2). Negative positions and a bad source are
// ignored, which also covers the empty list.
void ExtendView::reorder(int from, int to)
{
    const int n = static_cast<int>(m_rules.size());
    if (from < 0 || from >= n || to < 0)
        return;
    m_container.read(providers::profileRulesProvider(m_profileId).notifier())->order(from, std::min(to, n - 1));
}

void ExtendView::openGlobalRules()
{
    // The builder holds the container and the id but not this page, so the new page does not
    // depend on it. The container itself must outlive both.
    auto* c = &m_container;
    const qint64 id = m_profileId;
    (void)vantor_ui::showExtendRoute(this, [c, id](QWidget*) -> QWidget* { return new EditGlobalAddedRulesView(*c, id); });
}

// ---- the global added rules for one profile -------------------------------------------------

EditGlobalAddedRulesView::EditGlobalAddedRulesView(reactive::ProviderContainer& container, qint64 profileId, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_profileId(profileId)
{
    setObjectName(QStringLiteral("EditGlobalAddedRulesView"));
    const auto l10n = l10n::currentAppLocalizations();
    m_body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new ui::Scaffold({.title = l10n.editGlobalRules(),
                                   .body = m_body,
                                   .searchState = ui::AppBarSearchState{.onSearch = [this](const QString& text) { search(text); }}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    const auto onChange = [soon = ui::refreshSoon(this, [this] { refresh(); })](const auto&) { soon(); };
    container.listen(this, providers::globalRulesProvider, onChange);
    container.listen(this, providers::profileDisabledRuleIdsProvider(profileId), onChange);
    refresh();
}

EditGlobalAddedRulesView::~EditGlobalAddedRulesView() = default;

// A rule is on unless its id is in the profile's disabled list, so a newly added global rule
// starts enabled. A list that is not loaded also counts as enabled; refresh() draws no switches in
// that state.
bool EditGlobalAddedRulesView::isEnabled(qint64 ruleId) const
{
    const auto disabled = m_container.read(providers::profileDisabledRuleIdsProvider(m_profileId));
    const auto* ids = disabled.valueOrNull();
    return !ids || std::find(ids->begin(), ids->end(), ruleId) == ids->end();
}

void EditGlobalAddedRulesView::search(const QString& text)
{
    m_query = util::SearchQuery(text);
    refresh();
}

// Only the list of disabled ids for this profile is written; the global rule itself is left as it
// is for other profiles.
void EditGlobalAddedRulesView::change(bool disable, qint64 ruleId)
{
    auto notifier = m_container.read(providers::profileDisabledRuleIdsProvider(m_profileId).notifier());
    if (disable)
        notifier->put(ruleId);
    else
        notifier->del(ruleId);
}

void EditGlobalAddedRulesView::refresh()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto rulesValue = m_container.read(providers::globalRulesProvider);
    const auto disabledValue = m_container.read(providers::profileDisabledRuleIdsProvider(m_profileId));
    // Both values are needed before anything is drawn: without the disabled ids, switches would
    // first show as on and then jump. Until then the body stays blank, and the listeners bring the
    // next refresh.
    const bool loading = !rulesValue.hasValue() || !disabledValue.hasValue();
    const std::vector<Rule> all = rulesValue.valueOrNull() ? *rulesValue.valueOrNull() : std::vector<Rule>{};
    m_visible = settings::visibleAddedRules(all, m_query);

    QLayout* layout = m_body->layout();
    clearLayout(layout);
    if (loading)
        return;
    QPointer<EditGlobalAddedRulesView> self(this);
    const auto toAddedRules = [self] {
        if (self)
            settings::openAddedRules(self, self->m_container);
    };
    // An empty result has two meanings, so the query is checked first: with a search text nothing
    // matched, without one there are no rules and the page offers the way to add some.
    if (m_visible.empty() && m_query.isNotEmpty()) {
        layout->addWidget(new vantor_ui::NullStatus(vantor_ui::searchIllustration(), l10n.noSearchResults()));
        return;
    }
    if (m_visible.empty()) {
        auto* go = new vantor_ui::TonalButton(vantor_ui::TonalButtonSize::bar, nullptr, l10n.goToConfigureAddedRules(), toAddedRules);
        go->setAccessibleName(l10n.goToConfigureAddedRules());
        layout->addWidget(new vantor_ui::NullStatus(settings::rulesIllustration(), l10n.noRulesYet(), std::nullopt, go));
        return;
    }
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = settings::settingsPageBody(content, column, QMargins(16, 8, 16, 24), 8, 0);
    std::vector<QWidget*> rows;
    for (const Rule& rule : m_visible) {
        const qint64 id = rule.id;
        // The switch shows "enabled" while the store keeps "disabled", hence the negation: turning
        // rule 7 off passes on = false, which becomes change(true, 7) and adds 7 to the disabled
        // ids.
        auto* row = ui::ListItem::toggle({.title = rule.rawValue(), .grouped = true}, isEnabled(id), [self, id](bool on) {
            if (self)
                self->change(!on, id);
        });
        row->setAccessibleName(rule.rawValue());
        rows.push_back(row);
    }
    column->addWidget(vantor_ui::generateGroup(rows));
    column->addSpacing(16);
    column->addWidget(navigationRow(l10n.goToConfigureAddedRules(), toAddedRules));
    column->addStretch(1);
    layout->addWidget(scroll);
}

} // namespace kolven::views::profiles
