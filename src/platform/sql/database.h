#pragma once

#include "platform/runtime/task.h"
#include "platform/sql/connection.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace kolven::sql {

enum class UpdateKind { insert, update, remove };

struct TableUpdate {
    QString table;
    UpdateKind kind = UpdateKind::update;
    friend bool operator==(const TableUpdate&, const TableUpdate&) = default;
    friend bool operator<(const TableUpdate& a, const TableUpdate& b)
    {
        return std::tie(a.table, a.kind) < std::tie(b.table, b.kind);
    }
};

// How the file is found and brought to the current schema, run on the first statement.
struct OpenStrategy {
    std::function<QString()> path; // ":memory:" for tests
    int schemaVersion = 1;
    std::function<void(Connection&)> onCreate;
    std::function<void(Connection&, int from, int to)> onUpgrade;
    std::function<void(Connection&)> beforeOpen;
    // How long the worker goes without statements before it frees the connection's cache and,
    // with every other database quiet too, hands back the library's pages.
    std::chrono::milliseconds quietBeforeRelease{1000};
};

// A file written by a newer build: opening it would re-run upgrade steps on migrated data.
class SchemaTooNewException : public SqlException {
public:
    SchemaTooNewException(int found, int supported);
    [[nodiscard]] int foundVersion() const { return m_found; }

private:
    int m_found;
};

// Collects the tables a write touched; the database adds the cascade reports.
class UpdateSink {
public:
    void add(const QString& table, UpdateKind kind) { m_updates.insert({table, kind}); }
    [[nodiscard]] const std::set<TableUpdate>& updates() const { return m_updates; }

private:
    std::set<TableUpdate> m_updates;
};

// Unregisters its watched query when destroyed. UI thread only.
class WatchHandle {
public:
    explicit WatchHandle(std::function<void()> cancel) : m_cancel(std::move(cancel)) { }
    ~WatchHandle()
    {
        if (m_cancel)
            m_cancel();
    }
    WatchHandle(const WatchHandle&) = delete;
    WatchHandle& operator=(const WatchHandle&) = delete;

private:
    std::function<void()> m_cancel;
};

// One SQLite connection on its own worker thread, opened on the first statement. Callers on the
// owning (UI) thread get tasks; writes report the tables they touched, closed under the delete
// cascades, and watched queries over those tables run again on the worker and deliver on the
// owning thread. Create, use and destroy on one thread.
class Database final : public QObject {
    Q_OBJECT
public:
    // deleteCascades: a delete in key also counts as a delete in each listed table.
    Database(OpenStrategy strategy, std::map<QString, QStringList> deleteCascades = {});
    ~Database() override;

    // Runs fn(Connection&) on the worker.
    template<typename F, typename R = std::invoke_result_t<F, Connection&>>
    QCoro::Task<R> read(F fn)
    {
        return submitTyped<R>([fn = std::move(fn)](Connection& c, UpdateSink&) mutable { return fn(c); }, false);
    }

    // Runs fn(Connection&, UpdateSink&) in one transaction (a savepoint when nested is not
    // possible across calls: each write is its own unit); after the commit, reports the
    // tables fn added to the sink.
    template<typename F, typename R = std::invoke_result_t<F, Connection&, UpdateSink&>>
    QCoro::Task<R> write(F fn)
    {
        return submitTyped<R>(std::move(fn), true);
    }

    // Runs query now and again after every report that touches one of tables; results arrive
    // on the owning thread in order, at most one run in flight per watch. admit, when given, is
    // asked on the owning thread as a report arrives: when it refuses, the query does not run
    // again and a run in flight is not delivered (its owner reads again itself later).
    template<typename T>
    [[nodiscard]] std::unique_ptr<WatchHandle> watch(QStringList tables, std::function<T(Connection&)> query,
                                                     std::function<void(T)> onData,
                                                     std::function<void(std::exception_ptr)> onError = {},
                                                     std::function<bool()> admit = {})
    {
        auto w = std::make_shared<Watcher>();
        w->tables = std::move(tables);
        w->run = [query = std::move(query)](Connection& c) -> std::shared_ptr<void> {
            return std::make_shared<T>(query(c));
        };
        // Each result is delivered once: hand it over rather than copy a large list.
        w->deliver = [onData = std::move(onData)](const std::shared_ptr<void>& v) {
            onData(std::move(*std::static_pointer_cast<T>(v)));
        };
        w->onError = std::move(onError);
        w->admit = std::move(admit);
        return addWatcher(std::move(w));
    }

    // Tells watchers that tables changed without a write through this object.
    void notifyUpdates(const std::set<TableUpdate>& updates);

    // Closes the connection; later statements fail. Completes when closed.
    QCoro::Task<void> close();

    // Runs what is queued and ends the worker; later statements never run. The application's
    // end does this for every database still standing, before its event queue goes: a worker
    // still answering then would post into a queue being torn down.
    void stopWorker();

    // The reports of updates, closed under the cascades (exposed for tests).
    [[nodiscard]] std::set<TableUpdate> withCascades(std::set<TableUpdate> updates) const;

    [[nodiscard]] int watcherCount() const { return int(m_watchers.size()); }

Q_SIGNALS:
    // Every closed report set, after the write committed; on the owning thread.
    void tablesUpdated(const QStringList& tables);

private:
    struct Watcher {
        QStringList tables;
        std::function<std::shared_ptr<void>(Connection&)> run;
        std::function<void(const std::shared_ptr<void>&)> deliver;
        std::function<void(std::exception_ptr)> onError;
        std::function<bool()> admit;
        bool running = false;
        bool held = false; // a refused report made the run in flight stale
        bool dirty = false;
        bool active = true; // cleared when its subscription ends or the database goes
    };

    using Job = std::function<void(Connection*, std::exception_ptr openError)>;

    template<typename R, typename F>
    QCoro::Task<R> submitTyped(F fn, bool isWrite)
    {
        auto answer = std::make_shared<runtime::detail::AnswerState<R>>();
        QPointer<Database> self(this);
        enqueue([answer, fn = std::move(fn), isWrite, self](Connection* c, std::exception_ptr openError) mutable {
            runtime::detail::WorkerResult<R> out;
            std::set<TableUpdate> reports;
            try {
                if (openError)
                    std::rethrow_exception(openError);
                UpdateSink sink;
                if constexpr (std::is_void_v<R>) {
                    if (isWrite)
                        c->transaction([&] { fn(*c, sink); });
                    else
                        fn(*c, sink);
                } else {
                    if (isWrite)
                        out.value.emplace(c->transaction([&] { return fn(*c, sink); }));
                    else
                        out.value.emplace(fn(*c, sink));
                }
                reports = sink.updates();
            } catch (...) {
                out.error = std::current_exception();
            }
            if (!reports.empty() && self) {
                // Reports reach watchers before the caller resumes: both are posted in order.
                QMetaObject::invokeMethod(self.data(), [self, reports] {
                    if (self)
                        self->notifyUpdates(reports);
                }, Qt::QueuedConnection);
            }
            answerOnOwner(self, std::move(answer), std::move(out));
        });
        return runtime::detail::awaitAnswer<R>(std::move(answer));
    }

    // Hands a caller its answer on the database's own thread, behind the reports posted before
    // it: a worker that finishes before the caller reaches its await would otherwise let the caller
    // resume at once, inside the call that issued the statement and ahead of the watchers. A
    // delivery destroyed undelivered (the database or the application's event queue went first)
    // drops the answer: its caller is not resumed and nothing is posted from the queue's teardown.
    template<typename R>
    static void answerOnOwner(const QPointer<Database>& self, std::shared_ptr<runtime::detail::AnswerState<R>> answer,
                              runtime::detail::WorkerResult<R> out)
    {
        struct Delivery {
            std::shared_ptr<runtime::detail::AnswerState<R>> answer;
            runtime::detail::WorkerResult<R> out;
            bool delivered = false;
            Delivery(std::shared_ptr<runtime::detail::AnswerState<R>> a, runtime::detail::WorkerResult<R> o)
                : answer(std::move(a))
                , out(std::move(o))
            {
            }
            Delivery(const Delivery&) = delete;
            Delivery& operator=(const Delivery&) = delete;
            ~Delivery()
            {
                if (!delivered)
                    answer->drop();
            }
        };
        auto delivery = std::make_shared<Delivery>(std::move(answer), std::move(out));
        if (self) {
            QMetaObject::invokeMethod(self.data(), [delivery] {
                delivery->delivered = true;
                delivery->answer->deliver(std::move(delivery->out));
            }, Qt::QueuedConnection);
        }
    }

    void enqueue(Job job);
    void workerLoop();
    std::unique_ptr<WatchHandle> addWatcher(std::shared_ptr<Watcher> w);
    void runWatcher(const std::shared_ptr<Watcher>& w);
    void openConnection();

    OpenStrategy m_strategy;
    std::map<QString, QStringList> m_cascades;
    std::vector<std::shared_ptr<Watcher>> m_watchers;

    // Worker state, guarded by m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    bool m_closed = false;
    std::unique_ptr<Connection> m_connection; // worker thread only
    std::thread m_thread;
};

} // namespace kolven::sql
