/*
 * Runs SQL jobs one at a time on a worker thread and brings their results back to the thread that
 * owns the database. Jobs enter a mutex-guarded queue; the worker opens the connection when the
 * first one arrives, creating or upgrading the schema, and passes each job either a connection or
 * the error that prevented one. Table reports are widened by the delete cascades, matched against
 * the watchers and turned into new jobs. Watcher flags are touched only on the owning thread and
 * need no lock, while the queue and the stop and closed flags are shared under the mutex.
 */
#include "platform/sql/database.h"

#include "platform/sql/sqlite_functions.h"

#include <QCoreApplication>

#include <atomic>
#include <set>
#include <utility>
#include <vector>

namespace kolven::sql {

SchemaTooNewException::SchemaTooNewException(int found, int supported)
    : SqlException(SQLITE_CANTOPEN,
                   QStringLiteral("The database was written by a newer version of the application (schema %1; this "
                                  "version reads up to %2). It was left unchanged.")
                       .arg(found)
                       .arg(supported))
    , m_found(found)
{
}

namespace {

// Databases standing, so that the application's end can stop their workers. UI thread only.
std::set<Database*>& standing()
{
    static std::set<Database*> databases;
    return databases;
}
bool g_endRoutineAdded = false;

// Workers that ran a statement and have not yet let go of it. Any thread.
std::atomic<int> g_busyWorkers{0};

void stopStandingWorkers()
{
    // Cleared so that a database made under a later application object registers the routine
    // again; Qt runs each registration once.
    g_endRoutineAdded = false;
    for (Database* db : std::vector<Database*>(standing().begin(), standing().end()))
        db->stopWorker();
}

} // namespace

Database::Database(OpenStrategy strategy, std::map<QString, QStringList> deleteCascades)
    : m_strategy(std::move(strategy))
    , m_cascades(std::move(deleteCascades))
{
    standing().insert(this);
    if (!std::exchange(g_endRoutineAdded, true))
        qAddPostRoutine(stopStandingWorkers);
    m_thread = std::thread([this] { workerLoop(); });
}

Database::~Database()
{
    standing().erase(this);
    // Switched off before the join, so a result already posted is not delivered while the worker
    // drains its queue.
    for (auto& w : m_watchers)
        w->active = false;
    stopWorker();
}

void Database::stopWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    // The destructor calls this again after the application's end has joined the worker; the
    // second call then finds nothing to join.
    if (m_thread.joinable())
        m_thread.join();
}

void Database::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

void Database::openConnection()
{
    const QString path = m_strategy.path ? m_strategy.path() : QStringLiteral(":memory:");
    auto conn = std::make_unique<Connection>(path);
    const int version = conn->userVersion();
    // Checked before anything is written. With schemaVersion 5, a file at 6 throws here, one at 3
    // runs onUpgrade(conn, 3, 5) and is stamped 5, and one at 0, SQLite's value for a new file,
    // runs onCreate.
    if (version > m_strategy.schemaVersion)
        throw SchemaTooNewException(version, m_strategy.schemaVersion);
    // The version is stamped in the same transaction as the change, so a crash between the two
    // never leaves migrated data under the old version (its steps would run again).
    if (version == 0) {
        conn->transaction([&] {
            if (m_strategy.onCreate)
                m_strategy.onCreate(*conn);
            conn->setUserVersion(m_strategy.schemaVersion);
        });
    } else if (version != m_strategy.schemaVersion) {
        conn->transaction([&] {
            if (m_strategy.onUpgrade)
                m_strategy.onUpgrade(*conn, version, m_strategy.schemaVersion);
            conn->setUserVersion(m_strategy.schemaVersion);
        });
    }
    if (m_strategy.beforeOpen)
        m_strategy.beforeOpen(*conn);
    // Stored only after every step succeeded: a throw above closes the local connection and leaves
    // the member null, which makes the next job try again.
    m_connection = std::move(conn);
}

void Database::workerLoop()
{
    // A start reads the database in a burst and then leaves it alone, often for hours: once the
    // worker has been quiet a while, the connection's cache goes back and, when no other database
    // is busy, the library's pages too. The next statement reads both in again.
    bool holding = false;
    const auto letGo = [&] {
        if (m_connection)
            m_connection->releaseMemory();
        // fetch_sub returns the count before the subtraction, so 1 means this was the last busy
        // worker. With two busy, the first to go quiet sees 2 and leaves the library's pages
        // alone.
        if (g_busyWorkers.fetch_sub(1) == 1)
            handBackSqlitePages();
        holding = false;
    };
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            const auto ready = [this] { return m_stopping || !m_jobs.empty(); };
            // The timed wait applies only while something is held; after letting go, the worker
            // sleeps without a timeout. The lock is dropped first so that enqueue is not blocked
            // while memory is freed.
            if (holding && !m_cv.wait_for(lock, m_strategy.quietBeforeRelease, ready)) {
                lock.unlock();
                letGo();
                continue;
            }
            m_cv.wait(lock, ready);
            // Stopping alone does not end the loop: jobs still queued run first.
            if (m_jobs.empty() && m_stopping)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (!std::exchange(holding, true))
            g_busyWorkers.fetch_add(1);
        std::exception_ptr openError;
        bool closed;
        {
            std::lock_guard lock(m_mutex);
            closed = m_closed;
        }
        if (closed) {
            openError = std::make_exception_ptr(SqlException(SQLITE_MISUSE, QStringLiteral("The database is closed")));
        } else if (!m_connection) {
            try {
                openConnection();
            } catch (...) {
                openError = std::current_exception(); // the next statement tries again
            }
        }
        job(m_connection.get(), openError);
    }
    // Reset first, so letGo skips the cache and only gives back this worker's place in the busy
    // count.
    m_connection.reset();
    if (holding)
        letGo();
}

std::set<TableUpdate> Database::withCascades(std::set<TableUpdate> updates) const
{
    // Repeats until a pass adds nothing. With a listing b and b listing c, a delete in a adds b in
    // the first pass and c in the second; the third ends it. A cycle ends too, because inserting a
    // report already present does not count as growth.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& u : std::set<TableUpdate>(updates)) {
            if (u.kind != UpdateKind::remove)
                continue;
            auto it = m_cascades.find(u.table);
            if (it == m_cascades.end())
                continue;
            for (const QString& t : it->second)
                grew |= updates.insert({t, UpdateKind::remove}).second;
        }
    }
    return updates;
}

void Database::notifyUpdates(const std::set<TableUpdate>& updates)
{
    const auto closed = withCascades(updates);
    QStringList tables;
    for (const auto& u : closed)
        if (!tables.contains(u.table))
            tables.push_back(u.table);
    // Iterates over a copy because admit may cancel or add watches; one cancelled meanwhile is
    // still in the copy and is skipped by its active flag.
    for (const auto& w : std::vector<std::shared_ptr<Watcher>>(m_watchers)) {
        if (!w->active)
            continue;
        const bool touched = std::any_of(w->tables.begin(), w->tables.end(),
                                         [&](const QString& t) { return tables.contains(t); });
        if (!touched)
            continue;
        if (w->admit && !w->admit()) {
            w->held = true;
            continue;
        }
        // Several reports during one run collapse into a single rerun, started once that run's
        // result is back.
        if (w->running)
            w->dirty = true;
        else
            runWatcher(w);
    }
    Q_EMIT tablesUpdated(tables);
}

std::unique_ptr<WatchHandle> Database::addWatcher(std::shared_ptr<Watcher> w)
{
    m_watchers.push_back(w);
    runWatcher(w);
    QPointer<Database> self(this);
    // Weak, so the handle does not keep the watcher alive, and it may outlive the database.
    std::weak_ptr<Watcher> weak = w;
    return std::make_unique<WatchHandle>([self, weak] {
        auto w = weak.lock();
        if (!w)
            return;
        w->active = false;
        if (self)
            std::erase(self->m_watchers, w);
    });
}

void Database::runWatcher(const std::shared_ptr<Watcher>& w)
{
    w->running = true;
    w->dirty = false;
    w->held = false;
    QPointer<Database> self(this);
    enqueue([self, w](Connection* c, std::exception_ptr openError) {
        std::shared_ptr<void> value;
        std::exception_ptr error = openError;
        if (!error) {
            try {
                value = w->run(*c);
            } catch (...) {
                error = std::current_exception();
            }
        }
        // From here on the work moves to the owning thread, where the flags may be read and
        // changed.
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, w, value, error] {
            if (!self || !w->active)
                return;
            w->running = false;
            if (error) {
                if (w->onError)
                    w->onError(error);
            } else if (!w->dirty && !w->held) {
                w->deliver(value); // a run overtaken by a newer report is not delivered
            }
            // Checked again because the callback above may have ended the watch or destroyed the
            // database; both clear active, which keeps self from being used.
            if (w->dirty && w->active)
                self->runWatcher(w);
        }, Qt::QueuedConnection);
    });
}

QCoro::Task<void> Database::close()
{
    auto answer = std::make_shared<runtime::detail::AnswerState<void>>();
    QPointer<Database> self(this);
    enqueue([this, self, answer](Connection*, std::exception_ptr) {
        // Done as a job so that the connection is released on the worker, after the statements
        // queued earlier. Later jobs find m_closed set and get SQLITE_MISUSE instead of a reopened
        // connection.
        m_connection.reset();
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        answerOnOwner<void>(self, answer, {});
    });
    return runtime::detail::awaitAnswer<void>(std::move(answer));
}

} // namespace kolven::sql
