/*
 * Keeps the profile list in memory and in the database in step: edits are published at once and
 * written afterwards, one at a time. Profiles seeds its list from ProfilesStream and hands each
 * edit to its Optimistic core, which publishes it and can roll it back, while a WriteChain runs
 * the writes in the order the edits were made. Pending writes share the core and the chain, so
 * both may outlive the notifier. rewriteCustom() goes the other way round and publishes only after
 * its transaction has committed.
 */
#include "database/profile_notifiers.h"

#include "database/rule_notifiers.h"

#include "models/renaming.h"

#include <algorithm>

namespace kolven::database {

// ---- write chain -------------------------------------------------------------------------

struct WriteChain::Turn {
    WriteChain* chain;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { chain->m_waiting.push_back(h); }
    void await_resume() const noexcept { }
};

QCoro::Task<void> WriteChain::serial(std::shared_ptr<WriteChain> self, WriteTask task)
{
    // A finishing task hands the chain over without clearing busy, so no later call can slip
    // in ahead of those already waiting.
    if (self->m_busy)
        co_await Turn{self.get()};
    self->m_busy = true;
    auto run = runCatching(std::move(task));
    const std::exception_ptr error = (co_await std::move(run)).error;
    if (self->m_waiting.empty()) {
        self->m_busy = false;
    } else {
        // Popped before it is resumed, because the next task may finish inside resume() and look
        // at the queue itself. With B and C waiting behind A, A resumes B and B later resumes C.
        // A's own error is rethrown only afterwards, so a failed write does not block those
        // waiting.
        auto next = self->m_waiting.front();
        self->m_waiting.pop_front();
        next.resume();
    }
    if (error)
        std::rethrow_exception(error);
}

// ---- stream ------------------------------------------------------------------------------

void ProfilesStream::build(reactive::Ref&)
{
    auto* sqlDb = &RuleListNotifier::database().sql();
    m_watch = sqlDb->watch<std::vector<models::Profile>>(
        {kProfiles}, [](sql::Connection& c) { return queryProfiles(c); },
        [this](std::vector<models::Profile> profiles) { emitValue(std::move(profiles)); },
        [this](std::exception_ptr e) { emitError(e); });
}

// ---- profiles ----------------------------------------------------------------------------

namespace {

std::vector<models::Profile> carried(const reactive::AsyncValue<std::vector<models::Profile>>& v)
{
    if (const auto* list = v.valueOrNull())
        return *list;
    return {};
}

qsizetype indexOf(const std::vector<models::Profile>& list, qint64 id)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return qsizetype(i);
    return -1;
}

// The list with profile in place of the one with its id, or at the front when none has it.
std::vector<models::Profile> copyAndPut(std::vector<models::Profile> list, const models::Profile& profile)
{
    const auto i = indexOf(list, profile.id);
    if (i >= 0)
        list[std::size_t(i)] = profile;
    else
        list.insert(list.begin(), profile);
    return list;
}

const ProfileEdit* editFor(const ProfileEdits& edits, qint64 id)
{
    for (const auto& [editId, edit] : edits)
        if (editId == id)
            return &edit;
    return nullptr;
}

} // namespace

Profiles::~Profiles()
{
    // Detaching drops the hooks that capture this; writes still running share the core and go on
    // without them. m_core is null when build() never ran.
    if (m_core)
        m_core->detach();
}

std::vector<models::Profile> Profiles::build(reactive::Ref& ref)
{
    m_chain = WriteChain::create();
    m_core = Core::create({[this](const std::vector<models::Profile>& v) {
                               if (m_built)
                                   setState(v);
                           },
                           [this] { return mounted(); }});
    auto* sqlDb = &RuleListNotifier::database().sql();
    m_core->setReadBack([sqlDb]() { return sqlDb->read([](sql::Connection& c) { return queryProfiles(c); }); });
    std::weak_ptr<Core> weak = m_core;
    ref.listen(profilesStreamProvider, [weak](const reactive::AsyncValue<std::vector<models::Profile>>& v) {
        if (auto core = weak.lock())
            core->onChange(carried(v));
    });
    // Seed the published list without a notification: the element stores build's result.
    m_core->publish(carried(ref.read(profilesStreamProvider)));
    m_built = true;
    return m_core->value();
}

const std::vector<models::Profile>& Profiles::value() const
{
    return m_core->value();
}

models::Profile Profiles::labeled(const models::Profile& profile) const
{
    return models::optimizeLabel(value(), profile);
}

// Rows are picked by id when the write runs, not when it was queued. If a profile is edited twice
// while another write holds the chain, both queued writes store its second state; an id that has
// left the list by then is skipped. before comes first in the same transaction and runs even when
// no profile is left to save.
QCoro::Task<void> Profiles::putLatest(std::shared_ptr<Core> core, std::vector<qint64> ids,
                                      std::function<void(sql::Connection&, sql::UpdateSink&)> before)
{
    // Read the published list now, when the chain has reached this write.
    std::vector<models::Profile> latest;
    for (const qint64 id : ids)
        if (const auto* p = models::getProfile(core->value(), id))
            latest.push_back(*p);
    if (latest.empty() && !before)
        co_return;
    auto t = RuleListNotifier::database().sql().write([latest = std::move(latest), before = std::move(before)](
                                                          sql::Connection& c, sql::UpdateSink& s) {
        if (before)
            before(c, s);
        for (const auto& p : latest)
            putProfile(c, s, p);
    });
    co_await std::move(t);
}

void Profiles::optimisticLatest(std::vector<models::Profile> next, std::vector<qint64> ids,
                                std::function<void(sql::Connection&, sql::UpdateSink&)> before)
{
    // The lambdas hold the core and the chain, not this, so a write can finish after the notifier
    // is gone. optimistic() publishes next before it calls the lambda, so putLatest() already sees
    // it.
    auto core = m_core;
    auto chain = m_chain;
    m_core->optimistic(std::move(next), [core, chain, ids = std::move(ids), before = std::move(before)]() {
        return WriteChain::serial(chain, [core, ids, before]() { return putLatest(core, ids, before); });
    });
}

void Profiles::put(const models::Profile& profile)
{
    const auto& list = value();
    const models::Profile labeledProfile = labeled(profile);
    const models::Profile* old = models::getProfile(list, labeledProfile.id);

    std::vector<models::Profile> next = list;
    if (!old) {
        // This is a binary search, so the list must already be in compareProfiles order. A new
        // profile that compares equal to others goes before them.
        const auto at = std::partition_point(next.begin(), next.end(), [&](const models::Profile& p) {
            return compareProfiles(p, labeledProfile) < 0;
        });
        next.insert(at, labeledProfile);
    } else {
        next = copyAndPut(std::move(next), labeledProfile);
    }

    const QString newLabel = labeledProfile.realLabel();
    if (labeledProfile.type != models::ProfileType::custom && old && old->realLabel() != newLabel) {
        // Copied now because old points into the published list, which the publish in
        // optimisticLatest() overwrites.
        const QString oldLabel = old->realLabel();
        const models::Renames renames{{oldLabel, newLabel}};
        // Collected first and put back after the loop: copyAndPut() assigns to next, which would
        // invalidate the iteration.
        std::vector<models::Profile> changed;
        for (const auto& p : next) {
            if (p.type != models::ProfileType::custom)
                continue;
            auto copy = p;
            copy.overrides = models::ProfileOverridesReferences::renamedProxyProviders(p.overrides, renames);
            if (!(copy == p))
                changed.push_back(std::move(copy));
        }
        std::vector<qint64> ids;
        for (const auto& c : changed) {
            next = copyAndPut(std::move(next), c);
            ids.push_back(c.id);
        }
        ids.push_back(labeledProfile.id);
        // The stored uses of the label change in the same transaction as the profiles, so neither
        // is saved without the other. The new label is passed first here, the reverse of the pair
        // in renames.
        optimisticLatest(std::move(next), std::move(ids), [newLabel, oldLabel](sql::Connection& c, sql::UpdateSink& s) {
            renameUse(c, s, customProfileIds(c), newLabel, oldLabel);
        });
        return;
    }
    optimisticLatest(std::move(next), {labeledProfile.id});
}

void Profiles::updateProfile(qint64 id, const std::function<models::Profile(const models::Profile&)>& update)
{
    const auto i = indexOf(value(), id);
    if (i < 0)
        return;
    const auto& current = value()[std::size_t(i)];
    // update has to keep the id, since putLatest() looks the profile up by it. An equal result
    // ends here without a publish or a write.
    models::Profile updated = update(current);
    if (updated == current)
        return;
    auto next = value();
    next[std::size_t(i)] = std::move(updated);
    optimisticLatest(std::move(next), {id});
}

// The given list becomes the published one, with each order set to its position. Only profiles
// whose order differs are saved: orders 0, 1, 3, 2 become 0, 1, 2, 3 and just the last two are
// written. When none moved, putLatest() opens no transaction.
void Profiles::reorder(const std::vector<models::Profile>& profiles)
{
    auto next = profiles;
    std::vector<qint64> moved;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (next[i].order == qint64(i))
            continue;
        next[i].order = qint64(i);
        moved.push_back(next[i].id);
    }
    optimisticLatest(std::move(next), std::move(moved));
}

QCoro::Task<void> Profiles::del(qint64 id)
{
    auto next = value();
    std::erase_if(next, [id](const models::Profile& p) { return p.id == id; });
    auto chain = m_chain;
    // The profile leaves the list at once. If the delete fails, the core puts the old list back,
    // provided nothing newer was published, and the caller gets the error through the returned
    // task.
    return m_core->optimisticAsync(std::move(next), [chain, id]() {
        return WriteChain::serial(chain, [id]() -> QCoro::Task<void> {
            auto t = RuleListNotifier::database().deleteProfile(id);
            co_await std::move(t);
        });
    });
}

QCoro::Task<void> Profiles::rewriteCustom(ProfileRewritePlan plan)
{
    auto core = m_core;
    auto chain = m_chain;
    // Tracked as a whole, so profile notifications are held back until it has ended.
    return WriteTracker::track(core->writes(), [core, chain, plan = std::move(plan)]() {
        return WriteChain::serial(chain, [core, plan]() -> QCoro::Task<void> {
            const std::vector<models::Profile> previous = core->value();
            auto t = RuleListNotifier::database().sql().write([previous, plan](sql::Connection& c, sql::UpdateSink& s) {
                // The plan's own statements and the profile rows share this transaction. An edit
                // can run twice, here on the list copied beforehand and again on the list
                // published after the commit, so it must not depend on being called once.
                ProfileEdits edits = plan(c, s);
                for (const auto& p : previous) {
                    if (const auto* edit = editFor(edits, p.id)) {
                        const models::Profile edited = (*edit)(p);
                        if (!(edited == p))
                            putProfile(c, s, edited);
                    }
                }
                for (const auto& [id, edit] : edits) {
                    if (indexOf(previous, id) >= 0)
                        continue;
                    const auto stored = getProfile(c, id);
                    if (!stored)
                        continue;
                    const models::Profile edited = edit(*stored);
                    if (!(edited == *stored))
                        putProfile(c, s, edited);
                }
                return edits;
            });
            const ProfileEdits edits = co_await std::move(t);
            // Published after the commit, over the list published now: an edit made while the
            // transaction ran stays, and a failed rewrite has published nothing to undo.
            auto next = core->value();
            bool changed = false;
            for (auto& p : next) {
                if (const auto* edit = editFor(edits, p.id)) {
                    auto edited = (*edit)(p);
                    if (!(edited == p)) {
                        p = std::move(edited);
                        changed = true;
                    }
                }
            }
            // publish() is called directly because this write still counts as pending and
            // onChange() would hold the list back. Without a change the serial stays as it is, so
            // another write that fails can still roll back.
            if (changed)
                core->publish(next);
        });
    });
}

} // namespace kolven::database
