/*
 * Shows one group at a time as a grid of cards under a strip of tabs. m_index is the shown tab,
 * m_names the names the tabs were built from, and m_shownKey the key under which the grid's scroll
 * offset is kept. Changes of the tab set and clicks on a tab both go through showIndex, which
 * saves the old offset, moves the tab, fills the grid and then, a frame later, stores the group as
 * the profile's current one. Other provider changes request a deferred refresh that runs
 * onControllerState before applyGroups, because the second depends on the index the first picks.
 */
#include "views/proxies/proxies_tab_view.h"

#include "providers/busy_state.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/proxies_view_state.h"
#include "providers/settings_state.h"
#include "platform/runtime/scheduler.h"
#include "util/search_query.h"
#include "vantor_ui/routes/popup_menu.h"
#include "views/proxies/group_tabs.h"
#include "views/proxies/proxies_canvas.h"
#include "views/proxies/proxies_empty_state.h"
#include "views/proxies/proxy_selection.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace kolven::views::proxies {

using namespace kolven::providers;

std::map<QString, double>& ProxiesTabView::pageListStoreMap()
{
    // Shared by all instances, so a new tab view finds the offsets an earlier one stored. There is
    // no lock; access stays on the UI thread.
    static std::map<QString, double> offsets;
    return offsets;
}

QString ProxiesTabView::storageKeyOf(std::optional<qint64> profileId, const QString& groupName)
{
    // Profile 7 and group Auto give 7_proxiesTabList_Auto; without a profile it is
    // null_proxiesTabList_Auto. The id keeps groups of the same name in different profiles apart.
    return (profileId ? QString::number(*profileId) : QStringLiteral("null")) + QStringLiteral("_proxiesTabList_")
        + groupName;
}

ProxiesTabView::ProxiesTabView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_tabs = new GroupTabs(m_content);
    m_grid = new ProxiesCanvas(ProxiesCanvas::Mode::grid, m_content);
    column->addWidget(m_tabs);
    column->addWidget(m_grid, 1);
    m_empty = new ProxiesEmptyState(this);
    m_stack->addWidget(m_content);
    m_stack->addWidget(m_empty);

    m_tabs->setOnSelect([this](int i) { select(i); });
    ProxiesCanvas::Callbacks callbacks;
    setProxyCardCallbacks(m_container, m_grid, std::move(callbacks));

    // Listeners hear of a change while the state is still being computed, so the view reads it
    // once that is over.
    m_container.listen(this, proxiesTabControllerStateProvider, [this] { scheduleRefresh(); });
    m_container.listen(this, proxiesTabStateProvider.select([](const models::ProxiesTabState& s) {
        return std::pair{s.groups, s.proxyCardType};
    }), [this] { scheduleRefresh(); });
    m_container.listen(this, proxiesStyleSettingProvider.select([](const models::ProxiesStyleProps& s) { return s.layout; }),
                       [this] { scheduleRefresh(); });
    m_container.listen(this, queryProvider(QueryTag::proxies).select([](const QString& q) {
        return util::SearchQuery(q).isNotEmpty();
    }), [this] { scheduleRefresh(); });
    feedProxiesSnapshots(this, m_container, m_grid);
    onControllerState();
    // Needed even though showIndex applies the groups itself: with no group names
    // onControllerState returns early, and this call is what brings up the empty state.
    applyGroups();
}

ProxiesTabView::~ProxiesTabView()
{
    // The grid is still alive here, since child widgets are deleted only later, in the QWidget
    // base destructor.
    storeOffset();
}

void ProxiesTabView::scheduleRefresh()
{
    m_refresh.request();
}

bool ProxiesTabView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

QString ProxiesTabView::currentStorageKey() const
{
    const auto profile = m_container.read(currentProfileProvider);
    const auto group = currentGroup();
    if (!group)
        return {};
    return storageKeyOf(profile ? std::optional<qint64>(profile->id) : std::nullopt, group->name);
}

std::optional<models::Group> ProxiesTabView::currentGroup() const
{
    if (!m_index)
        return std::nullopt;
    const models::ProxiesTabState state = m_container.read(proxiesTabStateProvider);
    // The index was chosen from the controller state's names, while the groups come from another
    // provider. The two lists can differ in length, so the index is checked against this one.
    if (*m_index < 0 || *m_index >= int(state.groups->size()))
        return std::nullopt;
    return (*state.groups)[std::size_t(*m_index)];
}

void ProxiesTabView::onControllerState()
{
    const models::ProxiesTabControllerState state = m_container.read(proxiesTabControllerStateProvider);
    // A change of the current group alone does not move the tab.
    if (state.groupNames == m_names && m_index)
        return;
    if (state.groupNames.isEmpty())
        return; // the old index stays; the empty state shows
    m_names = state.groupNames;
    // A missing or unknown current group gives -1, which max(0, at) below turns into the first
    // tab.
    const int at = state.currentGroupName ? int(m_names.indexOf(*state.currentGroupName)) : -1;
    m_tabs->setGroups(m_names);
    m_index.reset();
    showIndex(std::max(0, at), true);
}

void ProxiesTabView::select(int index)
{
    // Choosing the tab already shown does nothing, so its offset is neither stored nor restored.
    if (index < 0 || index >= int(m_names.size()) || m_index == index)
        return;
    showIndex(index, false);
}

void ProxiesTabView::storeOffset()
{
    // Uses the key of what the grid holds now, not currentStorageKey(), which may already name the
    // next group. The key is empty until a group has been shown.
    if (!m_shownKey.isEmpty())
        pageListStoreMap()[m_shownKey] = m_grid->scrollOffset();
}

void ProxiesTabView::showIndex(int index, bool jumpTabs)
{
    // Must come first: applyGroups below replaces the grid's contents and m_shownKey, and the old
    // offset would be lost.
    storeOffset();
    m_index = index;
    m_tabs->setSelected(index, jumpTabs);
    applyGroups();
    // The shown group becomes the profile's current group, after this frame.
    QPointer<ProxiesTabView> self(this);
    runtime::Scheduler::instance().afterFrame([self, index] {
        // Only the last choice is stored. After quick clicks on tabs 1 and 2, the call queued for
        // 1 sees m_index == 2 and stops. The size check covers names that shrank before the call
        // ran.
        if (!self || self->m_index != index || index >= int(self->m_names.size()))
            return;
        const QString name = self->m_names[index];
        const auto profile = self->m_container.read(currentProfileProvider);
        if (profile && profile->currentGroupName != std::optional<QString>(name))
            self->m_container.read(proxiesActionProvider.notifier())->updateCurrentGroupName(name);
    });
}

void ProxiesTabView::applyGroups()
{
    const models::ProxiesTabState state = m_container.read(proxiesTabStateProvider);
    const models::ProxiesStyleProps style = m_container.read(proxiesStyleSettingProvider);
    const bool filtered = util::SearchQuery(m_container.read(queryProvider(QueryTag::proxies))).isNotEmpty();
    m_empty->setFiltered(filtered);
    const bool empty = state.groups->empty() || !m_index;
    m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_content);
    m_grid->setStyle(state.proxyCardType, style.layout, style.iconStyle);
    const auto group = currentGroup();
    std::vector<models::Group> shown;
    if (group)
        shown.push_back(*group);
    // Compares the contents, since a new vector is built on each call; an unchanged group leaves
    // the grid as it is.
    if (!(shown == m_grid->groups()))
        m_grid->setGroups(std::make_shared<const std::vector<models::Group>>(std::move(shown)));
    const QString key = currentStorageKey();
    // The offset is restored only when the key changes, so a refresh of the same group does not
    // move the grid. The jump follows setGroups because the kept offset belongs to the new group's
    // cards. A key with no stored offset starts at 0.
    if (key != m_shownKey) {
        m_shownKey = key;
        const auto kept = pageListStoreMap().find(key);
        m_grid->jumpTo(kept == pageListStoreMap().end() ? 0 : kept->second);
    }
    m_grid->setSnapshot(takeProxiesSnapshot(m_container));
}

void ProxiesTabView::delayTestCurrentGroup()
{
    const auto group = currentGroup();
    if (!group)
        return;
    runProxiesTask(m_container.read(proxiesActionProvider.notifier())->delayTestPageGroup(group->name),
                   QStringLiteral("delayTestPageGroup"));
}

void ProxiesTabView::scrollToGroupSelected()
{
    const auto group = currentGroup();
    if (!group)
        return;
    const std::optional<QString> selected = m_container.read(selectedProxyNameProvider(group->name));
    // The grid holds a single group, so the row offset is already the scroll target and no group
    // offset is added.
    const auto offset = selectedRowOffset(m_grid->columns(), group->all, selected.value_or(QString()), m_grid->rowExtent());
    if (offset)
        m_grid->animateTo(*offset);
}

} // namespace kolven::views::proxies
