/*
 * Sets up the database's opening strategy and deletes profiles through it. The constructor only
 * records callbacks for creating, upgrading and opening.
 */
#include "database/app_database.h"

#include "database/schema.h"
#include "database/upgrade_steps.h"

namespace kolven::database {

namespace {
std::function<QString()>& pathResolver()
{
    static std::function<QString()> r;
    return r;
}
} // namespace

AppDatabase::AppDatabase(std::function<QString()> path)
{
    sql::OpenStrategy s;
    s.path = std::move(path);
    s.schemaVersion = kSchemaVersion;
    s.onCreate = [](sql::Connection& c) { createAllEntities(c); };
    s.onUpgrade = [](sql::Connection& c, int from, int) { runUpgradeSteps(c, from); };
    // SQLite keeps this setting per connection, so it has to be repeated at each opening.
    s.beforeOpen = [](sql::Connection& c) { c.exec(QStringLiteral("PRAGMA foreign_keys = ON")); };
    m_db = std::make_unique<sql::Database>(std::move(s), deleteCascades());
}

void AppDatabase::setPathResolver(std::function<QString()> path)
{
    pathResolver() = std::move(path);
}

AppDatabase& AppDatabase::instance()
{
    // Allocated once and not deleted. The resolver is looked up when the path is asked for, and
    // without one the database lives in memory only.
    static AppDatabase* db = new AppDatabase([] {
        const auto& r = pathResolver();
        return r ? r() : QStringLiteral(":memory:");
    });
    return *db;
}

QCoro::Task<void> AppDatabase::ensureOpen()
{
    // An empty read is enough to force the opening.
    return m_db->read([](sql::Connection&) { });
}

QCoro::Task<int> AppDatabase::deleteProfile(std::int64_t id)
{
    return m_db->write([id](sql::Connection& c, sql::UpdateSink& sink) {
        const int n = c.execute(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {id});
        // An unknown id deletes nothing, so no change is announced and the result is 0.
        if (n > 0)
            sink.add(QStringLiteral("profiles"), sql::UpdateKind::remove);
        return n;
    });
}

} // namespace kolven::database
