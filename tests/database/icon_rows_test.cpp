/*
 * Checks how icon sets, icon history and IP qualities are stored and read back. The fixture's
 * tests call the row functions directly on one in-memory connection and pass the current time in
 * as an argument, so ages and limits can be tried to the second. The last test goes through an
 * AppDatabase instead and moves a fake wall clock, because those calls take the time from the
 * scheduler.
 */
#include "database/caches.h"
#include "database/icon_rows.h"
#include "database/schema.h"

#include "platform/runtime/common_print.h"
#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;
using namespace std::chrono_literals;

namespace {
// GoogleTest builds a new fixture for each test, so each starts with empty tables in its own
// in-memory database. The sink is only handed to the writing calls; what it collects is not looked
// at here.
struct IconRows : ::testing::Test {
    sql::Connection c{QStringLiteral(":memory:")};
    sql::UpdateSink sink;
    void SetUp() override { createAllEntities(c); }
    // The sets share one icon and differ in id, name, url and order, so a read can be told apart
    // by its id.
    static models::IconSet set(qint64 id, std::optional<qint64> order)
    {
        models::IconSet s;
        s.id = id;
        s.name = QStringLiteral("set%1").arg(id);
        s.url = QStringLiteral("https://icons.example/%1.json").arg(id);
        s.icons = {{QStringLiteral("a.png"), QStringLiteral("https://icons.example/a.png")}};
        s.order = order;
        return s;
    }
    static models::IpQuality quality(const char* ip)
    {
        models::IpQuality q;
        q.ip = QString::fromLatin1(ip);
        q.source = models::IpQualitySource::ipApiIs;
        q.type = models::IpType::hosting;
        q.asn = 13335;
        q.isVpn = true;
        return q;
    }
    sql::Value scalar(const QString& sql) { return c.scalar(sql); }
};
} // namespace

TEST_F(IconRows, IconSetsConvertAndReadInPositionOrder)
{
    auto s = set(1, 5);
    EXPECT_TRUE(sql::isNull(iconSetColumns(s)[4].second)); // no update time: NULL written
    // The second argument takes the place of the set's own order: 0 is written although s.order is
    // 5.
    EXPECT_EQ(std::get<std::int64_t>(iconSetColumns(s, 0)[5].second), 0);
    EXPECT_EQ(std::get<std::int64_t>(iconSetColumns(s)[5].second), 5);
    EXPECT_TRUE(sql::isNull(iconSetColumns(set(1, std::nullopt))[5].second));

    // The 750 ms are there to be lost: the read below gives the second itself, neither rounded up
    // nor with its fraction.
    s.lastUpdateTime = QDateTime::fromMSecsSinceEpoch(1'700'000'000'750);
    putIconSet(c, sink, s);
    putIconSet(c, sink, set(3, std::nullopt));
    putIconSet(c, sink, set(2, 5));
    // Row 4 is readable with an empty icon list. Row 5 holds a JSON object where the list belongs,
    // so it is logged and left out while the other four are still returned.
    c.exec(QStringLiteral("INSERT INTO icon_sets (id, name, url, icons, \"order\") VALUES (4, 'e', 'u', '[]', 0), "
                          "(5, 'd', 'u', '{\"name\":1}', 1)"));
    runtime::ScopedLogCapture log;
    const auto sets = queryIconSets(c);
    std::vector<qint64> ids;
    for (const auto& x : sets)
        ids.push_back(x.id);
    // Orders are 0 for set 4, 5 for sets 1 and 2, and none for set 3, which therefore comes last.
    EXPECT_EQ(ids, (std::vector<qint64>{4, 1, 2, 3}));
    EXPECT_TRUE(sets[0].icons.empty());
    EXPECT_EQ(sets[1].lastUpdateTime, QDateTime::fromSecsSinceEpoch(1'700'000'000)); // whole seconds
    EXPECT_EQ(sets[1].icons, s.icons);
    EXPECT_FALSE(sets[3].lastUpdateTime.isValid());
    EXPECT_EQ(log.count(QStringLiteral("Skipped unreadable icon_sets row: ")), 1);
}

TEST_F(IconRows, IconHistoryKeepsTheThousandMostRecent)
{
    const std::int64_t start = 1'700'000'000'123;
    // 1001 records, one over the limit, each 1 ms later than the one before. Number 0 is the
    // oldest and is trimmed, which leaves 1000 down to 1.
    c.transaction([&] {
        for (int i = 0; i <= 1000; ++i)
            putIconRecord(c, sink, QStringLiteral("https://i.example/%1.png").arg(i), start + i);
    });
    auto records = queryIconRecords(c);
    ASSERT_EQ(records.size(), 1000u);
    EXPECT_EQ(records.front(), (IconRecord{QStringLiteral("https://i.example/1000.png"), start + 1000}));
    EXPECT_EQ(records.back().url, QStringLiteral("https://i.example/1.png"));

    // Used again: only its time moves; nothing is trimmed.
    putIconRecord(c, sink, QStringLiteral("https://i.example/1.png"), start + 5000);
    records = queryIconRecords(c);
    ASSERT_EQ(records.size(), 1000u);
    EXPECT_EQ(records.front(), (IconRecord{QStringLiteral("https://i.example/1.png"), start + 5000}));
    deleteIconRecord(c, sink, QStringLiteral("https://i.example/1.png"));
    EXPECT_EQ(queryIconRecords(c).size(), 999u);
    EXPECT_EQ(queryIconRecords(c).front().url, QStringLiteral("https://i.example/1000.png"));
}

TEST_F(IconRows, IpQualitiesAreServedWithinTheirAgeOnly)
{
    const QDateTime noon = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0, 750));
    const std::int64_t now = noon.toMSecsSinceEpoch();
    putIpQuality(c, sink, quality("1.1.1.1"), noon, 1h, now);
    const auto hit = freshIpQuality(c, QStringLiteral("1.1.1.1"), 1h, now);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->quality, quality("1.1.1.1"));
    EXPECT_EQ(hit->checkedAt, QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0)));
    EXPECT_EQ(hit->checkedAt.timeSpec(), Qt::LocalTime);

    // The boundary is still fresh; one second later it is not.
    EXPECT_TRUE(freshIpQuality(c, QStringLiteral("1.1.1.1"), 1h, now + 3'600'000));
    EXPECT_FALSE(freshIpQuality(c, QStringLiteral("1.1.1.1"), 1h, now + 3'601'000));
    EXPECT_FALSE(freshIpQuality(c, QStringLiteral("2.2.2.2"), 1h, now));

    // A row dated in the future is never fresh and goes with the next store, as does a stale one.
    putIpQuality(c, sink, quality("3.3.3.3"), noon.addSecs(600), 1h, now + 2 * 3'600'000);
    EXPECT_FALSE(freshIpQuality(c, QStringLiteral("3.3.3.3"), 1h, now));
    putIpQuality(c, sink, quality("4.4.4.4"), noon, 1h, now);
    EXPECT_EQ(std::get<std::int64_t>(scalar(QStringLiteral("SELECT COUNT(*) FROM ip_qualities"))), 1);
    EXPECT_TRUE(freshIpQuality(c, QStringLiteral("4.4.4.4"), 1h, now));

    // A damaged quality is skipped, not served.
    c.exec(QStringLiteral("UPDATE ip_qualities SET quality = '{\"ip\":1}'"));
    runtime::ScopedLogCapture log;
    EXPECT_FALSE(freshIpQuality(c, QStringLiteral("4.4.4.4"), 1h, now));
    EXPECT_EQ(log.count(QStringLiteral("Skipped unreadable ip_qualities row: ")), 1);
}

// The time of the call counts, on the scheduler's clock.
TEST(Caches, UseTheSchedulersWallClock)
{
    // Declared before the database, so the clock is destroyed after it.
    runtime::FakeScheduler clock;
    AppDatabase d{[] { return QStringLiteral(":memory:"); }};
    auto q = models::IpQuality{};
    q.ip = QStringLiteral("9.9.9.9");
    const auto checked = QDateTime::fromMSecsSinceEpoch(clock.wallClockMs());
    runtime::blockOn(storeIpQuality(d, q, checked, 10min));
    EXPECT_TRUE(runtime::blockOn(cachedIpQuality(d, q.ip, 10min)));
    // Eleven minutes are one more than the ten allowed, so the same row is now a miss although
    // nothing was written in between.
    clock.skewWallClock(11 * 60 * 1000);
    EXPECT_FALSE(runtime::blockOn(cachedIpQuality(d, q.ip, 10min)));

    runtime::blockOn(recordIcon(d, QStringLiteral("https://i.example/a.png")));
    const auto history = runtime::blockOn(iconHistory(d));
    ASSERT_EQ(history.size(), 1u);
    // recordIcon is given no time; the record carries the wall clock as it stands after the skew.
    EXPECT_EQ(history[0].lastAccessed, clock.wallClockMs());
    runtime::blockOn(forgetIcon(d, QStringLiteral("https://i.example/a.png")));
    EXPECT_TRUE(runtime::blockOn(iconHistory(d)).empty());
}
