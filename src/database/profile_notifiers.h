#pragma once

#include "database/app_database.h"
#include "database/daos.h"
#include "database/optimistic.h"

#include "platform/reactive/providers.h"

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kolven::database {

// Runs tasks strictly one after another in call order; a failed task does not stop later ones.
// UI thread only.
class WriteChain final : public std::enable_shared_from_this<WriteChain> {
public:
    static std::shared_ptr<WriteChain> create() { return std::shared_ptr<WriteChain>(new WriteChain()); }

    // Starts task once every earlier one has finished; fails with the task's error.
    static QCoro::Task<void> serial(std::shared_ptr<WriteChain> self, WriteTask task);
    [[nodiscard]] bool busy() const { return m_busy; }

private:
    WriteChain() = default;
    struct Turn;

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// One profile edit: the profile to write in place of the given one. Plans run these on the
// database worker as well as on the UI thread, so they must be pure.
using ProfileEdit = std::function<models::Profile(const models::Profile&)>;
// Edits by profile id, in the order they are applied.
using ProfileEdits = std::vector<std::pair<qint64, ProfileEdit>>;
// The database part of a rewrite: runs on the worker inside the rewrite's transaction (its
// statements commit or roll back with the profile rows) and gives the profile edits.
using ProfileRewritePlan = std::function<ProfileEdits(sql::Connection&, sql::UpdateSink&)>;

// The rows of "profiles" watched, as lists of profiles.
class ProfilesStream final : public reactive::StreamNotifier<std::vector<models::Profile>> {
public:
    void build(reactive::Ref& ref) override;

private:
    std::unique_ptr<sql::WatchHandle> m_watch;
};

// The ordered list of all profiles, and the one way the application changes them. Edits publish
// at once; their database work runs through one serial chain in call order and writes the
// version published when it runs, so several quick edits of one profile all store the latest.
class Profiles final : public reactive::Notifier<std::vector<models::Profile>> {
public:
    ~Profiles() override;
    std::vector<models::Profile> build(reactive::Ref& ref) override;

    // The published list (empty before the first read).
    [[nodiscard]] const std::vector<models::Profile>& value() const;

    // The profile with a label no other profile has: "(n)" appended or its counter raised.
    [[nodiscard]] models::Profile labeled(const models::Profile& profile) const;
    // Inserts at its sorted place or replaces in place, with a unique label. A new label of a
    // non-custom profile is carried into the custom profiles that use it as a proxy provider, in
    // one transaction. A failure rolls back and shows the banner.
    void put(const models::Profile& profile);
    // Replaces the profile by update(profile) when that differs; no label handling.
    void updateProfile(qint64 id, const std::function<models::Profile(const models::Profile&)>& update);
    // Positions become the order values; only moved profiles are written, in one transaction.
    void reorder(const std::vector<models::Profile>& profiles);
    // Deletes the profile and what belongs to it; a failure rolls back and reaches the caller.
    QCoro::Task<void> del(qint64 id);
    // Runs plan in the profile write chain and in one transaction with the profile rows its
    // edits change; an edit for a profile the list does not hold edits the stored row. The
    // edited list is published after the commit; nothing is published on failure, and the
    // failure reaches the caller (no banner).
    QCoro::Task<void> rewriteCustom(ProfileRewritePlan plan);

    // For other notifiers that write profiles outside these operations.
    [[nodiscard]] const std::shared_ptr<WriteChain>& chain() const { return m_chain; }

private:
    using Core = Optimistic<std::vector<models::Profile>>;
    // Upserts the version of each id published when the write runs (a removed one is skipped),
    // after before(), in one transaction.
    static QCoro::Task<void> putLatest(std::shared_ptr<Core> core, std::vector<qint64> ids,
                                       std::function<void(sql::Connection&, sql::UpdateSink&)> before = {});
    void optimisticLatest(std::vector<models::Profile> next, std::vector<qint64> ids,
                          std::function<void(sql::Connection&, sql::UpdateSink&)> before = {});

    bool m_built = false;
    std::shared_ptr<Core> m_core;
    std::shared_ptr<WriteChain> m_chain;
};

inline const reactive::AsyncNotifierProvider<ProfilesStream> profilesStreamProvider{QStringLiteral("profilesStreamProvider")};
inline const reactive::NotifierProvider<Profiles> profilesProvider{QStringLiteral("profilesProvider"),
                                                                   reactive::Lifetime::keepAlive};

} // namespace kolven::database
