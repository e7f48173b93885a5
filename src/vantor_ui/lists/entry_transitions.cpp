/*
 * Runs one animation between 0 and 1 for each entering or leaving row key and assigns block
 * positions that skip the leaving rows. When a leaving row reaches 0 its controller is dropped,
 * and the owner is told in a microtask, outside the animation's own callback. A row that reaches 1
 * keeps its controller.
 */
#include "vantor_ui/lists/entry_transitions.h"

#include "platform/runtime/scheduler.h"

#include <cmath>

namespace vantor_ui {

EntryTransitions::EntryTransitions(std::function<void(const RowKey&)> onLeft, std::function<void()> onTick)
    : m_onLeft(std::move(onLeft)), m_onTick(std::move(onTick))
{
}

EntryTransitions::~EntryTransitions()
{
    // The bound callbacks capture this, so they go before the controllers do.
    m_scope.dropAll();
    dispose();
}

EntryTransitions::Controller& EntryTransitions::create(const RowKey& key, double initial)
{
    // An existing controller keeps its current value; initial counts only for a new one.
    auto& c = m_controllers[key];
    if (!c) {
        c = std::make_unique<Controller>();
        c->value.start({}, initial, initial, Duration::zero());
    }
    return *c;
}

void EntryTransitions::run(const RowKey& key, double to, Duration duration)
{
    // The key must already have a controller, so callers run create() first.
    Controller& c = *m_controllers[key];
    const double from = c.value.value();
    // Runs cover the rest of the way at the controller's pace.
    const Duration d(static_cast<Duration::rep>(motionDuration(duration).count() * std::abs(to - from)));
    c.value.start(
        m_scope.bind([this, key] {
            if (m_onTick)
                m_onTick();
            auto it = m_controllers.find(key);
            // The tick callback may have removed or restarted this key, hence the fresh lookup
            // after it.
            if (it == m_controllers.end() || it->second->value.animating())
                return;
            if (it->second->value.value() <= 0.0 && m_leaving.contains(key)) {
                m_leaving.remove(key);
                // Dropped after this tick has returned.
                std::shared_ptr<Controller> gone(it->second.release());
                m_controllers.erase(it);
                kolven::runtime::Scheduler::instance().microtask(m_scope.bind([this, key, gone] {
                    m_positions.remove(key);
                    if (m_onLeft)
                        m_onLeft(key);
                }));
            }
        }),
        from, to, d);
}

void EntryTransitions::leave(const RowKey& key, Duration duration)
{
    if (m_leaving.contains(key))
        return;
    m_leaving.insert(key);
    create(key, 1.0);
    run(key, 0.0, duration);
}

void EntryTransitions::enter(const RowKey& key, Duration duration)
{
    // Cancels a pending departure: a row caught at 0.4 grows back from there.
    m_leaving.remove(key);
    create(key, 0.0);
    run(key, 1.0, duration);
}

void EntryTransitions::place(const std::vector<RowKey>& keys, int trailing)
{
    int n = 0;
    for (const RowKey& k : keys)
        if (!m_leaving.contains(k))
            ++n;
    const int total = n + trailing;
    int k = 0;
    for (const RowKey& key : keys) {
        // Leaving rows keep their last position. For A, B leaving and C, A is start and C is end;
        // with trailing 1, C becomes middle.
        if (m_leaving.contains(key))
            continue;
        ItemPosition p = ItemPosition::middle;
        if (total == 1)
            p = ItemPosition::startAndEnd;
        else if (k + 1 == total)
            p = ItemPosition::end;
        else if (k == 0)
            p = ItemPosition::start;
        m_positions.insert(key, p);
        ++k;
    }
}

ItemPosition EntryTransitions::positionOf(const RowKey& key) const
{
    return m_positions.value(key, ItemPosition::middle);
}

std::optional<double> EntryTransitions::valueOf(const RowKey& key) const
{
    auto it = m_controllers.find(key);
    if (it == m_controllers.end())
        return std::nullopt;
    return it->second->value.value();
}

void EntryTransitions::dispose()
{
    // Stops everything without reporting any row as left.
    for (auto& [key, c] : m_controllers)
        c->value.stop();
    m_controllers.clear();
}

} // namespace vantor_ui
