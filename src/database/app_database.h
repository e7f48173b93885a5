#pragma once

#include "platform/sql/database.h"

#include <functional>
#include <memory>

namespace kolven::database {

// The application's one database, "database.sqlite" in the home directory. Opens on the first
// statement: a new file gets every schema entity, an older one the upgrade steps in one
// transaction, a newer one is refused untouched. Foreign keys are on for every connection.
// UI thread only.
class AppDatabase final {
public:
    explicit AppDatabase(std::function<QString()> path);

    // The process instance; its path comes from the resolver set at start-up.
    [[nodiscard]] static AppDatabase& instance();
    static void setPathResolver(std::function<QString()> path);

    [[nodiscard]] sql::Database& sql() { return *m_db; }

    // Deletes the profile; its rules, disabled-rule pairs, groups and dialer links go with it
    // through the cascades. Returns the number of deleted profile rows.
    QCoro::Task<int> deleteProfile(std::int64_t id);

    // Opens the file now (create, upgrade or refuse). The start-up sequence awaits this so a
    // refused or failed opening reaches the error screen with its message (a newer file throws
    // sql::SchemaTooNewException and stays untouched).
    QCoro::Task<void> ensureOpen();

    QCoro::Task<void> close() { return m_db->close(); }

private:
    std::unique_ptr<sql::Database> m_db;
};

} // namespace kolven::database
