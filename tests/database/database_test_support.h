#pragma once

#include "database/app_database.h"
#include "database/optimistic.h"

#include "platform/sql/connection.h"
#include "platform/sql/database.h"

#include <gtest/gtest.h>

#include <vector>

namespace kolven::database::testsupport {

// A fresh in-memory connection with every table, foreign keys on and a sealing key loaded.
struct SchemaTest : ::testing::Test {
    sql::Connection c{QStringLiteral(":memory:")};
    sql::UpdateSink sink;
    void SetUp() override;
};

// Counts the failure banners shown.
struct CountingBanner : FailureBanner {
    int shown = 0;
    void showError(const QString&, const QString&) override { ++shown; }
};

// An in-memory app database that the notifiers read and write, with a sealing key loaded and
// the counting banner installed.
struct NotifierTest : ::testing::Test {
    AppDatabase d{[] { return QStringLiteral(":memory:"); }};
    CountingBanner banner;
    void SetUp() override;
    void TearDown() override;
    // Lets the queued reads, writes and their notifications run until nothing is left.
    void settle();
    // Stores custom profile 1 ("c") holding the rule.
    void putCustomProfileWith(const models::Rule& rule);
};

template<typename T>
std::vector<qint64> ids(const std::vector<T>& list)
{
    std::vector<qint64> out;
    for (const auto& r : list)
        out.push_back(r.id);
    return out;
}

} // namespace kolven::database::testsupport
