/*
 * Keeps one result per key and decides when that result must be measured again. Watching or
 * refreshing a key leaves a mark in the pending map, a microtask launches the marked keys
 * together, and each launched key runs a coroutine that stamps its answer and files it as shown,
 * held for a check, failed or pending again. Route changes sort the existing entries between a new
 * probe and a check of their recorded hits. Without a live route and a visible app, marks and
 * check requests stay queued. Coroutines read the route and the maps afresh after a wait, since
 * both can change meanwhile.
 */
#pragma once

#include "core/core_errors.h"
#include "core/core_handler_interface.h"
#include "models/view_states.h"
#include "providers/insertion_map.h"
#include "providers/route_tracker.h"
#include "providers/runtime_state.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/common_print.h"

#include <memory>
#include <optional>

namespace kolven::providers {

using models::ProbePhase;

template<typename K, typename V>
struct RoutedProbeState {
    using Entry = models::ProbeEntry<V, RouteStamp>;
    InsertionMap<K, Entry> entries;

    // An unknown key yields a default Entry, so callers can read its phase without testing for
    // null.
    [[nodiscard]] Entry entryOf(const K& key) const
    {
        const Entry* e = entries.find(key);
        return e ? *e : Entry{};
    }
    [[nodiscard]] bool isLoading(const K& key) const { return entryOf(key).phase == ProbePhase::probing; }

    friend bool operator==(const RoutedProbeState&, const RoutedProbeState&) = default;
};

// What a probe operation reports for one key; absent epoch and version mean "as launched".
template<typename V>
struct ProbeAnswer {
    // Left empty when nothing was measured; settledEntry then files the key as failed.
    std::optional<V> value;
    // Launched at epoch 3, version 7, an answer that reports only version 8 is stamped epoch 3,
    // version 8.
    std::optional<qint64> coreEpoch;
    std::optional<qint64> routeVersion;
    // Kept in the stamp, so that verify can later ask whether these hits still hold.
    std::vector<models::RouteHit> hits;
};

namespace detail {
inline void logProbeFailure(const QString& text, const std::exception_ptr& e)
{
    runtime::CommonPrint::instance().log(text + runtime::errorText(e), core::coreFailureLogLevel(e));
}
} // namespace detail

// The behaviour shared by the route-aware probes: results are stamped with the route they were
// measured on, shown only while that route holds, confirmed by a route check when only the
// route version moved, and probed again after a settle when the route itself moved.
template<typename K, typename V>
class RoutedProbe : public reactive::Notifier<RoutedProbeState<K, V>>,
                    public std::enable_shared_from_this<RoutedProbe<K, V>> {
public:
    using State = RoutedProbeState<K, V>;
    using Entry = typename State::Entry;
    using Answer = ProbeAnswer<V>;
    using Answers = InsertionMap<K, Answer>;

    // Least time between launches of a key, unless its mark is forced or supersedes a run.
    static constexpr runtime::Millis kCoolDown{5000};
    // Wait after a route move before the affected keys are probed again.
    static constexpr runtime::Millis kMovedSettle{300};
    // Longer wait for version changes, so that several share one check.
    static constexpr runtime::Millis kCheckSettle{1500};

    State build(reactive::Ref& ref) final
    {
        // Dropping the timers here keeps cooldowns and settles from outliving the build.
        ref.onDispose([this] {
            m_settle.cancel();
            m_settleArmed = false;
            m_cooling.clear();
        });
        m_route = ref.read(routeTrackerProvider);
        ref.listen(routeTrackerProvider,
                   [this](const RouteState* previous, const RouteState& next) { onRoute(previous, next); });
        // Launches and checks return early while the app is hidden and leave their queues filled,
        // so both are tried again on becoming visible.
        ref.listen(appVisibleProvider, [this](const bool& visible) {
            if (!visible)
                return;
            if (!m_pending.empty())
                schedule();
            if (!m_verifySet.empty())
                (void)verify();
        });
        return {};
    }

    // Counts watchers per key; only the first one can cause a probe, and the first key watched
    // attaches to the tracker.
    void watch(const K& key)
    {
        int& n = m_watchers[key];
        if (n++ >= 1)
            return;
        if (m_watchers.size() == 1)
            tracker()->attachProbe();
        // A held entry already has a measured value that awaits its check, so a new probe would be
        // wasted.
        if (this->state().entryOf(key).phase != ProbePhase::fresh && !m_held.contains(key))
            mark(key, false, false);
    }

    // Undoes one watch; a surplus call for an unwatched key does nothing.
    void unwatch(const K& key)
    {
        int* n = m_watchers.find(key);
        if (!n)
            return;
        if (*n >= 2) {
            --*n;
            return;
        }
        m_watchers.erase(key);
        // A forced mark stays, because a refresh runs even for a key nobody watches.
        if (const Mark* m = m_pending.find(key); m && !m->forced) {
            m_pending.erase(key);
            // Deferred, so a key watched again before the microtask runs keeps its entry.
            later([key](RoutedProbe& self) { self.forget(key); });
        }
        if (m_watchers.empty() && this->mounted())
            tracker()->detachProbe();
    }

    // Forced marks skip the cooldown and need no watcher, and the old value stays visible while
    // the key is probing.
    void refresh(const std::vector<K>& keys)
    {
        for (const K& key : keys)
            mark(key, true, true);
    }

    QCoro::Task<models::RouteCheck> checkRoutes(std::vector<std::vector<models::RouteHit>> routes)
    {
        auto handler = this->ref().read(coreHandlerProvider);
        co_return co_await handler->checkRoutes(models::CheckRoutesParams{std::move(routes)});
    }

protected:
    // Runs the probe of key under route; may answer other keys too.
    virtual QCoro::Task<Answers> probe(K key, RouteState route) = 0;
    // Whether a reported value is a usable result (else the entry is failed).
    [[nodiscard]] virtual bool usable(const V& value) const = 0;

private:
    // Why and how a pending key is to be launched.
    struct Mark {
        bool forced = false;
        bool keepValue = false;
        // Waits for the settle timer before launching.
        bool settle = false;
        // May replace a run still in flight, and ignores the cooldown.
        bool supersede = false;
    };

    [[nodiscard]] std::shared_ptr<RouteTracker> tracker() const { return this->ref().read(routeTrackerProvider.notifier()); }
    [[nodiscard]] bool visible() const { return this->ref().read(appVisibleProvider); }

    // The weak pointer keeps queued work from prolonging the probe's life, and the mounted test
    // drops work that arrives after disposal.
    template<typename F>
    void later(F fn)
    {
        std::weak_ptr<RoutedProbe> weak = this->shared_from_this();
        runtime::Scheduler::instance().microtask([weak, fn = std::move(fn)] {
            if (auto self = weak.lock(); self && self->mounted())
                fn(*self);
        });
    }

    void publish(InsertionMap<K, Entry> entries) { this->setState(State{std::move(entries)}); }

    // Removes a placeholder left in the probing phase once no watcher, mark, run or held result
    // needs it; finished entries stay.
    void forget(const K& key)
    {
        if (m_watchers.contains(key) || m_pending.contains(key) || m_inFlight.contains(key) || m_held.contains(key))
            return;
        const Entry* e = this->state().entries.find(key);
        if (!e || e->phase != ProbePhase::probing)
            return;
        auto next = this->state().entries;
        next.erase(key);
        publish(std::move(next));
    }

    // Merges with a mark already waiting, so a plain watch can't weaken a refresh. Settle is
    // cleared: a refresh during the 300 ms wait launches at once.
    void mark(const K& key, bool forced, bool keepValue)
    {
        // The running probe's answer will serve this request too, even a forced one.
        if (m_inFlight.contains(key))
            return;
        const Mark prev = m_pending.contains(key) ? *m_pending.find(key) : Mark{};
        m_pending.set(key, Mark{forced || prev.forced, keepValue || prev.keepValue, false, prev.supersede});
        schedule();
    }

    // Several marks made before the microtask runs share one launch.
    void schedule()
    {
        if (m_launchScheduled)
            return;
        m_launchScheduled = true;
        later([](RoutedProbe& self) { self.launch(); });
    }

    // Turns marks into runs. Marks that must wait go to keep; those no longer wanted are dropped.
    void launch()
    {
        // Cleared before the early return, otherwise no later schedule could queue a launch.
        m_launchScheduled = false;
        if (!this->mounted() || !m_route.live || !visible())
            return;
        const RouteState launchRoute = m_route;
        auto next = this->state().entries;
        InsertionMap<K, Mark> keep;
        std::vector<K> launched;
        for (const auto& [key, mark] : m_pending) {
            if (!mark.forced && !m_watchers.contains(key))
                continue;
            if (m_inFlight.contains(key) && !mark.supersede)
                continue;
            const bool cooling = !mark.forced && !mark.supersede && m_cooling.contains(key);
            // Kept marks are tried again when the settle timer or the key's cooldown ends.
            if ((mark.settle && m_settleArmed) || cooling) {
                keep.set(key, mark);
                continue;
            }
            launched.push_back(key);
            // The new run replaces any result still waiting for a check.
            m_held.erase(key);
            eraseVerify(key);
            Entry entry{ProbePhase::probing, std::nullopt, std::nullopt};
            if (const Entry* old = next.find(key); old && mark.keepValue)
                entry.value = old->value;
            next.set(key, std::move(entry));
        }
        m_pending = std::move(keep);
        if (launched.empty())
            return;
        // Published before the runs start, so a probe that answers at once isn't overwritten by
        // the probing phase.
        publish(std::move(next));
        // One id serves the whole batch; run compares it to see whether its key was launched
        // again.
        const quint64 id = ++m_launchCounter;
        // All keys are registered before the first run starts, because a run may answer the others
        // and clear their in-flight marks.
        for (const K& key : launched) {
            m_inFlight.set(key, id);
            cool(key);
        }
        for (const K& key : launched)
            (void)run(key, launchRoute, id);
    }

    // The timer's presence in m_cooling is the cooldown itself; when it ends, a mark that waited
    // for it is scheduled.
    void cool(const K& key)
    {
        auto timer = std::make_shared<runtime::Timer>();
        std::weak_ptr<RoutedProbe> weak = this->shared_from_this();
        timer->start(kCoolDown, [weak, key] {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_cooling.erase(key);
            if (self->mounted() && self->m_pending.contains(key))
                self->schedule();
        });
        m_cooling.set(key, std::move(timer));
    }

    // Host epoch and proxied flag come from the launch, as an answer can't report them.
    [[nodiscard]] static RouteStamp stampOf(const Answer& answer, const RouteState& launchRoute)
    {
        return RouteStamp{answer.coreEpoch.value_or(launchRoute.coreEpoch),
                          answer.routeVersion.value_or(launchRoute.routeVersion), launchRoute.hostEpoch,
                          launchRoute.proxied, answer.hits};
    }

    // A missing or unusable value gives the failed phase, yet the value and stamp are kept.
    [[nodiscard]] Entry settledEntry(const std::optional<V>& value, RouteStamp stamp) const
    {
        const bool ok = value && usable(*value);
        return Entry{ok ? ProbePhase::fresh : ProbePhase::failed, value, std::move(stamp)};
    }

    // Leaves out routeVersion on purpose: a version change alone calls for a check, not a new
    // probe.
    [[nodiscard]] static bool sameRoute(const RouteStamp& s, const RouteState& r)
    {
        return s.coreEpoch == r.coreEpoch && s.hostEpoch == r.hostEpoch && s.proxied == r.proxied;
    }

    // Takes its arguments by value and holds self, so both last across the wait.
    QCoro::Task<void> run(K key, RouteState launchRoute, quint64 id)
    {
        auto self = this->shared_from_this();
        Answers answers;
        try {
            // If this throws, answers stays empty and the key goes on as an answer without a
            // value, stamped as launched.
            answers = co_await probe(key, launchRoute);
        } catch (...) {
            detail::logProbeFailure(QStringLiteral("probe failed: "), std::current_exception());
        }
        // Drops a stale result: if this run has id 4 and the key was launched again as 5, only run
        // 5 may file an answer.
        const quint64* running = m_inFlight.find(key);
        if (!this->mounted() || !running || *running != id)
            co_return;
        m_inFlight.erase(key);
        const RouteState now = m_route;
        auto next = this->state().entries;
        const Answer answer = answers.contains(key) ? *answers.find(key) : Answer{};
        const RouteStamp stamp = stampOf(answer, launchRoute);
        if (now.synced && sameRoute(stamp, now)) {
            m_failedAt.erase(key);
            Entry entry = settledEntry(answer.value, stamp);
            if (stamp.routeVersion == now.routeVersion) {
                next.set(key, std::move(entry));
            } else {
                // Measured on this route but at another version, so it is held back until verify
                // confirms it.
                m_held.set(key, std::move(entry));
                addVerify(key);
            }
        } else if (const RouteState* at = m_failedAt.find(key); at && *at == now) {
            // The second miss against an identical route state ends in failure instead of probing
            // for ever.
            if (m_watchers.contains(key))
                next.set(key, Entry{ProbePhase::failed, std::nullopt, stamp});
            else
                next.erase(key);
        } else {
            // The first miss against this state is remembered, and the key gets another try after
            // the settle.
            m_failedAt.set(key, now);
            invalidate(key, next);
        }
        for (const auto& [other, otherAnswer] : answers) {
            // Answers for other keys count only when usable and exactly current; otherwise those
            // keys' own runs decide.
            if (other == key || !otherAnswer.value || !usable(*otherAnswer.value))
                continue;
            const RouteStamp stamp2 = stampOf(otherAnswer, launchRoute);
            if (now.synced && sameRoute(stamp2, now) && now.routeVersion == stamp2.routeVersion) {
                // Without its in-flight id, the other key's own run will discard its result.
                m_inFlight.erase(other);
                m_pending.erase(other);
                m_held.erase(other);
                eraseVerify(other);
                next.set(other, Entry{ProbePhase::fresh, otherAnswer.value, stamp2});
            }
        }
        publish(std::move(next));
        // The answer saw a newer core or version than the tracker has reported, so a new
        // subscription is requested.
        if (now.coreEpoch < stamp.coreEpoch || now.routeVersion < stamp.routeVersion)
            tracker()->subscribe();
        if (!m_pending.empty())
            schedule();
        if (!m_held.empty())
            (void)verify();
    }

    // Discards what is known of a key after a route move. The caller publishes next and schedules
    // the mark.
    void invalidate(const K& key, InsertionMap<K, Entry>& next)
    {
        m_held.erase(key);
        eraseVerify(key);
        if (m_watchers.contains(key)) {
            next.set(key, Entry{ProbePhase::probing, std::nullopt, std::nullopt});
            // The old in-flight id stays until launch overwrites it, which is why the mark
            // supersedes.
            m_pending.set(key, Mark{false, false, true, true});
            settleWithin(kMovedSettle);
        } else {
            // Nobody watches, so a run still under way loses its id and its result is dropped.
            m_inFlight.erase(key);
            next.erase(key);
        }
    }

    // Used when a check fails on an unmoved route: no settle is needed, but the cooldown applies.
    void reprobe(const K& key, InsertionMap<K, Entry>& next)
    {
        if (m_watchers.contains(key)) {
            next.set(key, Entry{ProbePhase::probing, std::nullopt, std::nullopt});
            m_pending.set(key, Mark{});
        } else {
            next.erase(key);
        }
    }

    // The shorter wait wins: 300 ms replaces an armed 1500 ms, while a later request for 1500 ms
    // leaves 300 ms in place.
    void settleWithin(runtime::Millis delay)
    {
        if (m_settleArmed && delay >= m_settleDelay)
            return;
        m_settleDelay = delay;
        m_settleArmed = true;
        std::weak_ptr<RoutedProbe> weak = this->shared_from_this();
        m_settle.start(delay, [weak] {
            if (auto self = weak.lock())
                self->settled();
        });
    }

    void settled()
    {
        // Must come first, since verify and launch hold keys back while this flag is set.
        m_settleArmed = false;
        if (!this->mounted())
            return;
        if (!m_verifySet.empty())
            (void)verify();
        if (!m_pending.empty())
            schedule();
    }

    // Asks the core in one request whether the hits of queued entries still hold, then confirms,
    // invalidates or probes each again.
    QCoro::Task<void> verify()
    {
        auto self = this->shared_from_this();
        // One check runs at a time; a request made meanwhile is repeated at the end.
        if (m_verifying) {
            m_verifyAgain = true;
            co_return;
        }
        if (!this->mounted() || !m_route.live || !visible())
            co_return;
        InsertionMap<K, RouteStamp> toCheck;
        // Walks a copy because eraseVerify alters the set inside the loop.
        for (const K& key : std::vector<K>(m_verifySet)) {
            // Held results are hidden from view, so they are checked at once; shown ones wait for
            // the settle.
            if (!m_held.contains(key) && m_settleArmed)
                continue;
            eraseVerify(key);
            const Entry* held = m_held.find(key);
            const Entry* shown = this->state().entries.find(key);
            const Entry* e = held ? held : shown;
            if (!e || !e->stamp)
                continue;
            if (!m_inFlight.contains(key))
                toCheck.set(key, *e->stamp);
        }
        if (toCheck.empty())
            co_return;
        m_verifying = true;
        m_verifyAgain = false;
        std::optional<models::RouteCheck> check;
        {
            std::vector<std::vector<models::RouteHit>> routes;
            for (const auto& [key, stamp] : toCheck)
                routes.push_back(stamp.hits);
            try {
                check = co_await checkRoutes(std::move(routes));
            } catch (...) {
                // Clears the flag even if logging throws, or no further check could ever start.
                struct ClearOnExit {
                    bool& flag;
                    ~ClearOnExit() { flag = false; }
                } clear{m_verifying};
                detail::logProbeFailure(QStringLiteral("route check failed: "), std::current_exception());
            }
        }
        m_verifying = false;
        if (!this->mounted())
            co_return;
        const RouteState now = m_route;
        auto next = this->state().entries;
        std::size_t i = 0;
        for (const auto& [key, stamp] : toCheck) {
            // Counts skipped keys too, as the replies are matched to the routes by position.
            const std::size_t index = i++;
            const Entry* held = m_held.find(key);
            const Entry* e = held ? held : next.find(key);
            // The entry was replaced or launched again during the wait, so the reply no longer
            // concerns it.
            if (!e || e->stamp != stamp || m_inFlight.contains(key))
                continue;
            const Entry entry = *e;
            m_held.erase(key);
            if (!sameRoute(stamp, now)) {
                invalidate(key, next);
                continue;
            }
            if (check && check->coreEpoch == stamp.coreEpoch && index < check->held.size() && check->held[index]) {
                // A stamp at version 7 confirmed by a check at version 9 moves to 9, so the same
                // change isn't checked twice.
                const qint64 v = std::max(stamp.routeVersion, check->routeVersion);
                RouteStamp confirmed = stamp;
                confirmed.routeVersion = v;
                next.set(key, Entry{entry.phase, entry.value, confirmed});
                // Queued again only if this check made progress; with the stamp and check both at
                // 7 and the route at 8, repeating could loop.
                if (now.routeVersion != v && stamp.routeVersion < v)
                    addVerify(key);
                continue;
            }
            // Reached when the check failed, came from another core epoch or denied the hits.
            reprobe(key, next);
        }
        if (!(next == this->state().entries))
            publish(std::move(next));
        if (check && (now.coreEpoch < check->coreEpoch || now.routeVersion < check->routeVersion))
            tracker()->subscribe();
        if (!m_pending.empty())
            schedule();
        if (m_verifyAgain)
            (void)verify();
        else if (!m_verifySet.empty())
            settleWithin(kCheckSettle);
    }

    // Sorts entries by stamp: another route invalidates them, another version queues a check, and
    // an equal one leaves them alone.
    void onRoute(const RouteState* previous, const RouteState& next)
    {
        m_route = next;
        auto entries = this->state().entries;
        const bool resumed = previous && previous->resumes != next.resumes;
        const bool moved = previous
            && (previous->coreEpoch != next.coreEpoch || previous->hostEpoch != next.hostEpoch
                || previous->proxied != next.proxied);
        // Copied because invalidate erases from m_held.
        for (const auto& [key, entry] : InsertionMap<K, Entry>(m_held))
            if (entry.stamp && !sameRoute(*entry.stamp, next))
                invalidate(key, entries);
        for (const auto& [key, entry] : this->state().entries) {
            const bool inFlight = m_inFlight.contains(key);
            if (inFlight) {
                // With the route unmoved, the run goes on and its stamp is judged when it ends.
                if (moved)
                    invalidate(key, entries);
                continue;
            }
            if (!entry.stamp)
                continue;
            if (sameRoute(*entry.stamp, next)) {
                // A resume gives watched failures another try, even at an unchanged version.
                if (resumed && entry.phase == ProbePhase::failed && m_watchers.contains(key))
                    m_pending.set(key, Mark{});
                else if (next.routeVersion != entry.stamp->routeVersion)
                    addVerify(key);
            } else {
                invalidate(key, entries);
            }
        }
        if (moved && m_settleArmed)
            settleWithin(kMovedSettle);
        if (!m_verifySet.empty())
            settleWithin(kCheckSettle);
        if (!(entries == this->state().entries))
            publish(std::move(entries));
        if (!m_pending.empty())
            schedule();
    }

    void addVerify(const K& key)
    {
        if (std::find(m_verifySet.begin(), m_verifySet.end(), key) == m_verifySet.end())
            m_verifySet.push_back(key);
    }
    void eraseVerify(const K& key) { std::erase(m_verifySet, key); }

    InsertionMap<K, int> m_watchers;
    InsertionMap<K, Mark> m_pending;
    // Launch id of the run whose answer will be accepted.
    InsertionMap<K, quint64> m_inFlight;
    quint64 m_launchCounter = 0;
    // Route state at a key's last mismatched answer; cleared once an answer matches.
    InsertionMap<K, RouteState> m_failedAt;
    std::vector<K> m_verifySet;
    // Finished results not yet shown, awaiting a route check.
    InsertionMap<K, Entry> m_held;
    InsertionMap<K, std::shared_ptr<runtime::Timer>> m_cooling;
    bool m_launchScheduled = false;
    bool m_verifying = false;
    bool m_verifyAgain = false;
    runtime::Timer m_settle;
    bool m_settleArmed = false;
    runtime::Millis m_settleDelay{0};
    RouteState m_route;
};

} // namespace kolven::providers
