#pragma once

#include "database/optimistic.h"
#include "database/optimistic_watch.h"

#include "platform/reactive/providers.h"
#include "platform/sql/database.h"

#include <functional>
#include <memory>

namespace kolven::database {

// The database the notifiers read and write (the rule notifiers' installed one).
sql::Database& notifierDatabase();

// A notifier whose collection comes from a watched query and is edited optimistically: published
// at once, written in the background, restored when the write fails; notifications are held back
// while writes run and one re-read follows the last.
template<typename C>
class OptimisticNotifier : public reactive::StreamNotifier<C> {
public:
    using Write = std::function<void(sql::Connection&, sql::UpdateSink&)>;

    ~OptimisticNotifier() override
    {
        if (m_core)
            m_core->detach();
    }

    // The collection the state carries (also while reloading or failed), or empty.
    [[nodiscard]] C value() const
    {
        if (const auto* v = this->valueOrNull())
            return *v;
        return {};
    }

protected:
    // Watches the table through query.
    void start(const QString& table, std::function<C(sql::Connection&)> query)
    {
        m_core = Optimistic<C>::create({[this](const C& v) { this->emitValue(v); }, [this] { return this->mounted(); }});
        m_watch = watchOptimistic<C>(notifierDatabase(), m_core, {table}, std::move(query),
                                     [this](std::exception_ptr e) { this->emitError(e); });
    }

    // Publishes next and runs write as one transaction in the background.
    void optimistic(C next, Write write)
    {
        auto* sqlDb = &notifierDatabase();
        m_core->optimistic(std::move(next), [sqlDb, write = std::move(write)]() { return sqlDb->write(write); });
    }

    // As optimistic, with a write of its own (one that does more than a statement set).
    void optimisticTask(C next, WriteTask write) { m_core->optimistic(std::move(next), std::move(write)); }

private:
    std::shared_ptr<Optimistic<C>> m_core;
    std::unique_ptr<sql::WatchHandle> m_watch;
};

} // namespace kolven::database
