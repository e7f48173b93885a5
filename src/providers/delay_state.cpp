#include "providers/delay_state.h"

#include <optional>

namespace kolven::providers {

void DelayDataSource::setDelays(const std::vector<models::Delay>& delays)
{
    // One copy per batch, made only once the first result differs.
    std::optional<models::DelayMap> next;
    for (const models::Delay& delay : delays) {
        const models::DelayMap& current = next ? *next : state();
        std::optional<qint64> stored;
        if (auto url = current.find(delay.url); url != current.end())
            if (auto name = url->second.find(delay.name); name != url->second.end())
                stored = name->second;
        // An absent entry and a stored "nothing" both read as nothing.
        if (stored == delay.value)
            continue;
        if (!next)
            next = state();
        (*next)[delay.url][delay.name] = delay.value;
    }
    if (next)
        setState(std::move(*next));
}

QString toString(DelayTestPhase phase)
{
    return phase == DelayTestPhase::queued ? QStringLiteral("DelayTestPhase.queued")
                                           : QStringLiteral("DelayTestPhase.running");
}

namespace {

// A count of 1 is removed; a missing count stays missing.
void takeOne(std::map<QString, int>& counts, const QString& key)
{
    auto it = counts.find(key);
    if (it == counts.end())
        return;
    if (--it->second <= 0)
        counts.erase(it);
}

} // namespace

void PendingDelayTests::apply(const DelayTestChanges& changes)
{
    QStringList touched;
    QSet<QString> seen;
    auto touch = [&](const QString& key) {
        if (!seen.contains(key)) {
            seen.insert(key);
            touched.push_back(key);
        }
    };
    for (const QString& key : changes.acquired) {
        ++m_acquired[key];
        touch(key);
    }
    for (const QString& key : changes.started) {
        if (!m_acquired.contains(key))
            continue;
        ++m_started[key];
        touch(key);
    }
    for (const QString& key : changes.finished) {
        takeOne(m_started, key);
        takeOne(m_acquired, key);
        touch(key);
    }
    for (const QString& key : changes.released) {
        takeOne(m_acquired, key);
        touch(key);
    }

    std::optional<std::map<QString, DelayTestPhase>> next;
    for (const QString& key : touched) {
        std::optional<DelayTestPhase> phase;
        if (m_acquired.contains(key))
            phase = m_started.contains(key) ? DelayTestPhase::running : DelayTestPhase::queued;
        const auto& current = next ? *next : state();
        auto it = current.find(key);
        const std::optional<DelayTestPhase> was =
            it == current.end() ? std::nullopt : std::optional<DelayTestPhase>(it->second);
        if (phase == was)
            continue;
        if (!next)
            next = state();
        if (phase)
            (*next)[key] = *phase;
        else
            next->erase(key);
    }
    if (next)
        setState(std::move(*next));
}

void PendingDelayTests::clear()
{
    if (m_acquired.empty())
        return;
    m_acquired.clear();
    m_started.clear();
    setState({});
}

bool DelayTestingGroups::start(const QString& groupName)
{
    if (state().contains(groupName))
        return false;
    QSet<QString> next = state();
    next.insert(groupName);
    setState(std::move(next));
    return true;
}

void DelayTestingGroups::stop(const QString& groupName)
{
    if (!state().contains(groupName))
        return;
    QSet<QString> next = state();
    next.remove(groupName);
    setState(std::move(next));
}

int SortNum::add()
{
    const int previous = state();
    setState(previous + 1);
    return previous;
}

} // namespace kolven::providers
