/*
 * Checks how successive traffic readings become speeds and a stable display order, and how a list
 * controller keeps or drops old records depending on whether it follows the end. The ranker
 * carries its samples from one call to the next, so each test has its own ranker and the order of
 * the calls is part of the case. Times are passed in as offsets from a fixed instant, so nothing
 * waits on a real clock.
 */
#include "views/records/tracker_info_list_controller.h"
#include "views/records/tracker_speed_ranker.h"

#include <gtest/gtest.h>

using namespace kolven::views::records;
using kolven::models::TrackerInfo;

namespace {

const QDateTime kT0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

// A larger startMs makes a newer connection; the base lies before kT0, so the connections here
// have started by the first poll.
TrackerInfo conn(const QString& id, qint64 up, qint64 down, qint64 startMs = 0)
{
    TrackerInfo t;
    t.id = id;
    t.upload = up;
    t.download = down;
    t.start = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000 + startMs);
    return t;
}

QStringList order(const kolven::models::TrackerInfoList& l)
{
    QStringList out;
    for (const auto& t : *l)
        out << t.id;
    return out;
}

} // namespace

TEST(TrackerSpeedRanker, MeasuresOverAtLeastHalfASecondAndNeverNegative)
{
    TrackerSpeedRanker r;
    auto l = r.rank({conn("a", 0, 1000)}, kT0);
    EXPECT_EQ((*l)[0].downloadSpeed, 0);
    l = r.rank({conn("a", 0, 1300)}, kT0.addMSecs(300));
    EXPECT_EQ((*l)[0].downloadSpeed, 0) << "too soon: the first sample stays";
    // 3000 - 1000 bytes over 1 s gives 2000. Had the reading at 300 ms replaced the first sample,
    // it would be 1700 bytes over 0.7 s, about 2429.
    l = r.rank({conn("a", 500, 3000)}, kT0.addMSecs(1000));
    EXPECT_EQ((*l)[0].downloadSpeed, 2000) << "measured over the whole second";
    EXPECT_EQ((*l)[0].uploadSpeed, 500);
    // The counter falls from 3000 to 100; the negative difference is reported as 0.
    l = r.rank({conn("a", 500, 100)}, kT0.addMSecs(2000));
    EXPECT_EQ((*l)[0].downloadSpeed, 0);
}

TEST(TrackerSpeedRanker, BandsOfPowersOfTwo)
{
    struct Case {
        double speed;
        int band;
    };
    // Below 1 is band 0, and from there each doubling opens a new band: 1024 to 2047 is band 11,
    // 2048 starts band 12.
    for (const auto& c : std::vector<Case>{{0.9, 0}, {1, 1}, {1023, 10}, {1024, 11}, {2047, 11}, {2048, 12}})
        EXPECT_EQ(TrackerSpeedRanker::bucketOf(c.speed), c.band) << c.speed;
}

TEST(TrackerSpeedRanker, KeepsPlacesWithinABandAndRisesWithANewBand)
{
    TrackerSpeedRanker r;
    // Idle on the first poll: by total traffic, then newest first, then id.
    auto l = r.rank({conn("b", 0, 0, 1), conn("a", 0, 0, 1), conn("c", 0, 0, 5), conn("d", 0, 10)}, kT0);
    // d leads with its 10 bytes although it is the oldest, c is newer than the other two, and a
    // and b tie on everything but the id.
    EXPECT_EQ(order(l), (QStringList{"d", "c", "a", "b"}));
    // Smoothing halves the step: 3000 and 3800 bytes/s give 1500 and 1900, both band 11.
    l = r.rank({conn("x", 0, 0), conn("y", 0, 0)}, kT0);
    l = r.rank({conn("x", 0, 3000), conn("y", 0, 3800)}, kT0.addSecs(1));
    const QStringList before = order(l);
    // y is already faster, but both keep the places that the id gave them in the idle poll.
    ASSERT_EQ(before, (QStringList{"x", "y"}));
    // y is faster now (1950 against 1250 smoothed) but both stay in band 11.
    l = r.rank({conn("x", 0, 4000), conn("y", 0, 5800)}, kT0.addSecs(2));
    EXPECT_EQ(order(l), before) << "same band: the previous order stands";
    // y: 1950 + (4000 - 1950) / 2 = 2975 climbs into band 12.
    l = r.rank({conn("x", 0, 5000), conn("y", 0, 9800)}, kT0.addSecs(3));
    // x has meanwhile come down to 1250 + (1000 - 1250) / 2 = 1125, which is still band 11.
    EXPECT_EQ(order(l), (QStringList{"y", "x"}));
}

TEST(TrackerSpeedRanker, ARepeatedIdCountsOnceWithItsLastRecord)
{
    TrackerSpeedRanker r;
    auto first = conn("a", 0, 10);
    auto last = conn("a", 0, 99);
    // With its last record a has 99 bytes and stands before b with 50; its first record, with 10,
    // would have put it behind.
    const auto l = r.rank({first, conn("b", 0, 50), last}, kT0);
    ASSERT_EQ(l->size(), 2u);
    EXPECT_EQ(order(l), (QStringList{"a", "b"}));
    EXPECT_EQ((*l)[0].download, 99);
    EXPECT_EQ(r.samples().size(), 2);
}

TEST(TrackerSpeedRanker, AnUnchangedConnectionComesBackEqual)
{
    TrackerSpeedRanker r;
    const auto a = r.rank({conn("a", 1, 1)}, kT0);
    const auto b = r.rank({conn("a", 1, 1)}, kT0.addSecs(1));
    // A second has passed, but without traffic the speeds stay 0, so the whole record compares
    // equal.
    EXPECT_EQ((*a)[0], (*b)[0]);
}

TEST(TrackerInfoListController, KeepsTheDroppedHeadWhileNotFollowing)
{
    const auto list = [](QStringList ids) {
        auto v = std::make_shared<std::vector<TrackerInfo>>();
        for (const auto& id : ids)
            v->push_back(conn(id, 0, 0));
        return kolven::models::TrackerInfoList(v);
    };
    TrackerInfoListController c;
    int told = 0;
    QObject::connect(&c, &TrackerInfoListController::changed, &c, [&] { ++told; });
    c.setTrackerInfos(list({"A", "B", "C"}));
    c.setAutoScrollToEnd(false);
    // A and B are missing from the new list but stay in view, C is not doubled, and D is appended.
    // The next list shares no record with the held one and is appended whole.
    c.setTrackerInfos(list({"C", "D"}));
    EXPECT_EQ(order(c.value().trackerInfos), (QStringList{"A", "B", "C", "D"}));
    c.setTrackerInfos(list({"X", "Y"}));
    EXPECT_EQ(order(c.value().trackerInfos), (QStringList{"A", "B", "C", "D", "X", "Y"}));
    const auto ring = list({"Y", "Z"});
    // Following again drops the kept head and takes the given list as it is.
    c.resumeAutoScrollToEnd(ring);
    EXPECT_EQ(c.value().trackerInfos, ring);
    EXPECT_TRUE(c.value().autoScrollToEnd);
    const int before = told;
    c.setTrackerInfos(ring);
    EXPECT_EQ(told, before) << "an equal state tells nobody";
}
