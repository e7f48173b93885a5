/*
 * An invisible widget re-reads the time and the subscription's status on a tick, then tells its
 * owner through a callback whether the status changed. Other widgets get the stored values through
 * static lookups that climb the parent chain, so readers of one clock share the same instant.
 */
#include "views/xboard/xboard_dashboard_clock.h"

#include "ui/active_polling.h"
#include "views/xboard/xboard_pieces.h"
#include "xboard/controller.h"

#include <QVBoxLayout>

namespace kolven::views::xboard {

XBoardDashboardClock::XBoardDashboardClock(Controller controller, Ticked ticked, QWidget* parent)
    : KitWidget(parent), m_controller(std::move(controller)), m_ticked(std::move(ticked))
{
    setObjectName(QStringLiteral("xboard-dashboard-clock"));
    setFixedSize(0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui::TickBuilder(
        runtime::Millis(kIntervalMs), [this](QWidget*, int) { recompute(); }, this));
}

void XBoardDashboardClock::recompute()
{
    m_timeMs = nowMs();
    std::optional<kolven::xboard::XBoardSubscriptionStatus> status;
    if (const auto controller = m_controller ? m_controller() : nullptr; controller && controller->subscription())
        status = controller->subscription()->statusAt(m_timeMs);
    // The first tick counts as changed even without a subscription; later ones only when the
    // status differs.
    const bool changed = !m_started || status != m_status;
    m_started = true;
    m_status = status;
    // Called last, so lookups made inside the callback already see the new time and status.
    if (m_ticked)
        m_ticked(changed);
}

const XBoardDashboardClock* XBoardDashboardClock::find(const QWidget* context)
{
    // The nearest level wins; searching direct children only keeps out clocks nested deeper in
    // sibling subtrees.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (const auto* clock = qobject_cast<const XBoardDashboardClock*>(w))
            return clock;
        // The clock sits beside the page it serves, as a child of the page.
        if (auto* clock = w->findChild<XBoardDashboardClock*>(QString(), Qt::FindDirectChildrenOnly))
            return clock;
    }
    return nullptr;
}

std::optional<kolven::xboard::XBoardSubscriptionStatus> XBoardDashboardClock::statusOf(const QWidget* context)
{
    const auto* clock = find(context);
    return clock ? clock->m_status : std::nullopt;
}

std::optional<std::int64_t> XBoardDashboardClock::maybeOf(const QWidget* context)
{
    const auto* clock = find(context);
    // None before the first tick, when m_timeMs holds no reading yet.
    return clock && clock->m_started ? std::optional<std::int64_t>(clock->m_timeMs) : std::nullopt;
}

} // namespace kolven::views::xboard
