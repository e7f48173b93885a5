/*
 * Shows the groups as foldable sections on one canvas, or an empty state when there are none.
 * Provider changes do not touch the widgets directly: they request a deferred applyState, which
 * reads the whole state afresh and pushes it into the canvas. User actions go the other way, from
 * canvas callbacks into the actions, and a fold becomes visible only when the changed state comes
 * back through applyState. Scroll targets are computed from the canvas's group offsets, so they
 * need no laid-out cards.
 */
#include "views/proxies/proxies_list_view.h"

#include "providers/busy_state.h"
#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "providers/proxies_view_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "platform/runtime/scheduler.h"
#include "util/search_query.h"
#include "vantor_ui/routes/popup_menu.h"
#include "views/proxies/proxies_empty_state.h"
#include "views/proxies/proxy_selection.h"

#include <QPointer>

namespace kolven::views::proxies {

using namespace kolven::providers;

ProxiesListView::ProxiesListView(reactive::ProviderContainer& container, std::optional<QString> groupName,
                                 QWidget* parent)
    : KitWidget(parent), m_container(container), m_initialGroup(std::move(groupName))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_canvas = new ProxiesCanvas(ProxiesCanvas::Mode::list, this);
    m_empty = new ProxiesEmptyState(this);
    m_stack->addWidget(m_canvas);
    m_stack->addWidget(m_empty);

    ProxiesCanvas::Callbacks callbacks;
    callbacks.toggle = [this](const QString& name) { handleChange(name); };
    callbacks.scrollToSelected = [this](const QString& name) { scrollToGroupSelected(name); };
    callbacks.testGroup = [this](const QString& name) {
        runProxiesTask(m_container.read(proxiesActionProvider.notifier())->delayTestPageGroup(name),
                       QStringLiteral("delayTestPageGroup"));
    };
    setProxyCardCallbacks(m_container, m_canvas, std::move(callbacks));

    // The view watches projections, so unrelated changes do not rebuild it.
    // Listeners hear of a change while the state is still being computed, so the view reads it
    // once that is over.
    m_container.listen(this, proxiesListStateProvider, [this] { scheduleApply(); });
    m_container.listen(this, proxiesStyleSettingProvider.select([](const models::ProxiesStyleProps& s) {
        return std::pair{s.layout, s.iconStyle};
    }), [this] { scheduleApply(); });
    m_container.listen(this, viewModeProvider, [this] { scheduleApply(); });
    // Projects the query to whether it is non-empty, which is all the empty state needs; typing
    // more into a non-empty query does not trigger this listener.
    m_container.listen(this, queryProvider(QueryTag::proxies).select([](const QString& q) {
        return util::SearchQuery(q).isNotEmpty();
    }), [this] { scheduleApply(); });
    feedProxiesSnapshots(this, m_container, m_canvas);
    // The first apply runs at once rather than through scheduleApply, so the canvas has its groups
    // and folds before the view can be shown.
    applyState();
}

void ProxiesListView::scheduleApply()
{
    m_apply.request();
}

bool ProxiesListView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void ProxiesListView::applyState()
{
    const models::ProxiesListState state = m_container.read(proxiesListStateProvider);
    const models::ProxiesStyleProps style = m_container.read(proxiesStyleSettingProvider);
    const ViewMode mode = m_container.read(viewModeProvider);
    const bool filtered = util::SearchQuery(m_container.read(queryProvider(QueryTag::proxies))).isNotEmpty();
    m_canvas->setStyle(state.proxyCardType, style.layout, style.iconStyle);
    m_canvas->setViewMode(int(mode));
    // Groups are handed over only when they differ, since this method also runs for style, view
    // mode and query changes that leave them alone.
    if (!models::sameGroups(state.groups, m_canvas->groupList()))
        m_canvas->setGroups(state.groups);
    // Folds restored on opening appear at once; later toggles animate.
    m_canvas->setUnfolded(state.currentUnfoldSet, !m_firstApply);
    m_firstApply = false;
    m_empty->setFiltered(filtered);
    // The cast gives both branches a common pointer type; the two widget classes do not convert to
    // each other.
    m_stack->setCurrentWidget(state.groups->empty() ? static_cast<QWidget*>(m_empty) : m_canvas);
    // New groups: the cards on screen are asked again.
    m_canvas->setSnapshot(takeProxiesSnapshot(m_container));
}

double ProxiesListView::groupOffset(const QString& name) const
{
    // Without a scroll position or any room to scroll, the top is the only reachable offset.
    if (!m_canvas->hasPosition() || m_canvas->maxScrollOffset() <= 0)
        return 0;
    return m_canvas->groupOffsets().offsetOf(name);
}

void ProxiesListView::autoScrollToGroup(const QString& name)
{
    const double p = m_canvas->scrollOffset();
    const double start = groupOffset(name);
    const double end = start + m_canvas->headerHeight();
    const double visible = std::max(m_canvas->viewportExtent() - 0.0, 0.0);
    // All four arguments are doubles, so a swapped pair would still compile. With 300 visible at p
    // = 0, a header from 500 to 540 lies below the edge, and the target is 540 + 24 - 300 = 264.
    if (auto target = scrollToMakeVisibleWithPadding(visible, end, p, start))
        m_canvas->jumpTo(*target);
}

void ProxiesListView::handleChange(const QString& name)
{
    // The jump comes before the fold changes, so it uses the offsets of the sections as they are
    // now on screen.
    autoScrollToGroup(name);
    const std::set<QString> current = m_container.read(unfoldSetProvider);
    // The provider holds a std::set while the action takes a QSet, so the folds are copied across
    // before the name is toggled.
    QSet<QString> next(current.begin(), current.end());
    if (next.contains(name))
        next.remove(name);
    else
        next.insert(name);
    m_container.read(proxiesActionProvider.notifier())->updateCurrentUnfoldSet(next);
}

void ProxiesListView::scrollToGroupSelected(const QString& name)
{
    const models::ProxiesListState state = m_container.read(proxiesListStateProvider);
    // Points into the vector behind state.groups, so the local state must stay alive as long as
    // group is used.
    const models::Group* group = nullptr;
    for (const models::Group& g : *state.groups)
        if (g.name == name)
            group = &g;
    if (!group)
        return;
    const std::optional<QString> selected = m_container.read(selectedProxyNameProvider(name));
    const auto offset = selectedRowOffset(m_canvas->columns(), group->all, selected.value_or(QString()),
                                          getRowExtent(state.proxyCardType, m_canvas->cardPainter().lines()));
    if (!offset)
        return;
    // Both parts count from the top of the list. For a section at 600 with two columns and a row
    // extent of 80, the proxy at index 5 is 5 / 2 = 2 rows down, so the target is 600 + 160 = 760.
    m_canvas->animateTo(groupOffset(name) + *offset);
}

void ProxiesListView::showEvent(QShowEvent* e)
{
    KitWidget::showEvent(e);
    if (m_initialJumpDone || !m_initialGroup)
        return;
    // Set before the jump is queued, so a second show event cannot queue another one and later
    // shows keep the user's scroll position.
    m_initialJumpDone = true;
    QPointer<ProxiesListView> self(this);
    // The jump waits for a frame because the canvas may have no scroll position yet. The view can
    // be deleted in the meantime, which the QPointer detects.
    runtime::Scheduler::instance().afterFrame([self] {
        if (self && self->m_canvas->hasPosition())
            self->m_canvas->jumpTo(self->groupOffset(*self->m_initialGroup));
    });
}

} // namespace kolven::views::proxies
