#pragma once

#include "database/optimistic.h"

#include "platform/sql/database.h"

#include <exception>
#include <functional>
#include <memory>

namespace kolven::database {

// Has core read back through query, and watches tables with the same query: each result goes to
// core unless its writes in flight hold the change back; errors go to onError.
template<typename T>
[[nodiscard]] std::unique_ptr<sql::WatchHandle> watchOptimistic(sql::Database& database,
                                                                const std::shared_ptr<Optimistic<T>>& core,
                                                                QStringList tables,
                                                                std::function<T(sql::Connection&)> query,
                                                                std::function<void(std::exception_ptr)> onError)
{
    auto* sqlDb = &database;
    core->setReadBack([sqlDb, query]() { return sqlDb->read(query); });
    std::weak_ptr<Optimistic<T>> weak = core;
    return database.watch<T>(
        std::move(tables), std::move(query),
        [weak](T value) {
            if (auto c = weak.lock())
                c->onChange(value);
        },
        std::move(onError),
        [weak] {
            auto c = weak.lock();
            return !c || c->writes()->admit();
        });
}

} // namespace kolven::database
