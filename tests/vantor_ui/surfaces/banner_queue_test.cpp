/*
 * Drives BannerQueue on a fake clock and checks which banners are up, which are leaving and which
 * wait. Timed behaviour is told as timelines: run() moves the clock to each step's time, performs
 * the step on the queue and compares the whole state as one string from stateOf(). No widget takes
 * part, so a leaving banner stays among the entries until a step says that its exit is over. The
 * remaining tests check trimming, display times, merged actions, placement and the cancelling of
 * timers directly.
 */
#include "fake_time.h"

#include "vantor_ui/surfaces/banner_queue.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

// "newest older~ | pending..." — a leaving entry carries "~".
std::string stateOf(const BannerQueue& q)
{
    std::string s;
    for (const BannerEntry& e : *q.entries()) {
        if (!s.empty())
            s += ' ';
        s += e.message.text.toStdString() + (e.visible ? "" : "~");
    }
    s += " |";
    for (const BannerMessage& m : q.pending())
        s += ' ' + m.text.toStdString();
    return s;
}

// Looks only among the shown and leaving entries, newest first, so a waiting banner gives -1 and
// of two entries with the same text the newer one wins. A drag or dismiss step must therefore name
// a banner that is already up.
int idOf(const BannerQueue& q, const char* text)
{
    for (const BannerEntry& e : *q.entries())
        if (e.message.text == QLatin1String(text))
            return e.message.id;
    return -1;
}

enum class Op { show, showError, showWarning, showWithAction, exitsEnd, dragStart, dragEnd, dismiss, none };

// atMs counts from the start of the scenario, not from the step before, so steps must not go back
// in time; two may share a time, as the two at 9000 do. expect is the state after op has run.
// exitsEnd and none do not read text.
struct Step {
    int atMs;
    Op op;
    const char* text;
    const char* expect;
};

struct Scenario {
    const char* name;
    bool stacked;
    std::vector<Step> steps;
};

void run(const Scenario& sc)
{
    SCOPED_TRACE(sc.name);
    // Declared before the queue so that it is destroyed after it: the queue cancels its timers
    // when it goes and needs the scheduler alive until then.
    testing::FakeTime time;
    BannerQueue q(sc.stacked);
    int now = 0;
    int actions = 0;
    for (const Step& s : sc.steps) {
        // Only timers move here, since without a view no frames are needed. Going from 3000 to a
        // step at 3170 advances 170 ms, and what falls due by then happens before the step's own
        // operation.
        time.scheduler().advance(kolven::runtime::Millis(s.atMs - now));
        now = s.atMs;
        switch (s.op) {
        case Op::show:
            q.show(QString::fromLatin1(s.text));
            break;
        case Op::showError:
            q.show(QString::fromLatin1(s.text), BannerLevel::error);
            break;
        case Op::showWarning:
            q.show(QString::fromLatin1(s.text), BannerLevel::warning);
            break;
        case Op::showWithAction:
            // Having an action changes the timing: even an info then stays 6 s, and the banner is
            // not replaced once its hold is over.
            q.show(QString::fromLatin1(s.text), BannerLevel::info, [&] { ++actions; });
            break;
        case Op::exitsEnd: { // every leaving banner finishes its exit
            // The ids are gathered first because remove() takes entries out and can let a waiting
            // banner in, which would change the list while the loop reads it.
            std::vector<int> leaving;
            for (const BannerEntry& e : *q.entries())
                if (!e.visible)
                    leaving.push_back(e.message.id);
            for (int id : leaving)
                q.remove(id);
            break;
        }
        case Op::dragStart:
            q.setDragging(idOf(q, s.text), true);
            break;
        case Op::dragEnd:
            q.setDragging(idOf(q, s.text), false);
            break;
        case Op::dismiss:
            q.dismiss(idOf(q, s.text));
            break;
        case Op::none:
            break;
        }
        EXPECT_EQ(stateOf(q), s.expect) << "at " << s.atMs << " ms";
    }
}

TEST(BannerQueueTest, Scenarios)
{
    // When stacked, a fourth banner waits until the oldest has been up for its hold of 3150 ms. An
    // info's own 3 s end sooner, so its place opens at 3000. A drag makes the times start afresh
    // at its release: 9000 + 3150 = 12150, still before a warning's 5 s would end at 14000. With
    // an action on a, d waits even at 3350, when b and c have been up for 3250 and 3150 ms. The
    // merge at 2000 moves the end from 3000 to 2000 + 3000 = 5000.
    const Scenario scenarios[] = {
        {"single: one at a time, the next after the exit",
         false,
         {{0, Op::show, "a", "a |"},
          {10, Op::show, "b", "a | b"},
          {2999, Op::none, "", "a | b"},
          {3000, Op::none, "", "a~ | b"}, // info stays 3 s
          {3170, Op::exitsEnd, "", "b |"},
          {6170, Op::none, "", "b~ |"}}},
        {"same text and level merges and restarts the time",
         false,
         {{0, Op::show, "a", "a |"},
          {2000, Op::show, "a", "a |"},
          {4500, Op::none, "", "a |"},
          {5000, Op::none, "", "a~ |"},
          // the same text while it leaves is a new banner, shown once there is room
          {5010, Op::show, "a", "a~ | a"},
          {5180, Op::exitsEnd, "", "a |"}}},
        {"another level is another banner",
         false,
         {{0, Op::show, "a", "a |"}, {1, Op::showError, "a", "a | a"}}},
        {"errors overtake waiting notices",
         false,
         {{0, Op::show, "a", "a |"},
          {1, Op::show, "b", "a | b"},
          {2, Op::show, "c", "a | b c"},
          {3, Op::showError, "E", "a | b c E"},
          {3000, Op::none, "", "a~ | b c E"},
          {3170, Op::exitsEnd, "", "E | b c"}}},
        {"stacked: three at once, the oldest replaced after its hold",
         true,
         {{0, Op::showWarning, "a", "a |"},
          {100, Op::showWarning, "b", "b a |"},
          {200, Op::showWarning, "c", "c b a |"},
          {300, Op::show, "d", "c b a | d"},
          {3149, Op::none, "", "c b a | d"},
          {3150, Op::none, "", "d c b a~ |"}, // a's hold is over: it collapses as d enters
          {3320, Op::exitsEnd, "", "d c b |"}}},
        {"stacked: an info leaves after 3 s, before its hold is over",
         true,
         {{0, Op::show, "a", "a |"},
          {100, Op::show, "b", "b a |"},
          {200, Op::show, "c", "c b a |"},
          {300, Op::show, "d", "c b a | d"},
          {3000, Op::none, "", "d c b a~ |"}}},
        {"stacked: a banner with an action is never pushed out",
         true,
         {{0, Op::showWithAction, "a", "a |"},
          {100, Op::showError, "b", "b a |"},
          {200, Op::showError, "c", "c b a |"},
          {300, Op::show, "d", "c b a | d"},
          {3150, Op::none, "", "c b a | d"},
          {3350, Op::none, "", "c b a | d"},
          {6000, Op::none, "", "d c b a~ |"}}}, // a leaves on its own after 6 s
        {"a drag stops every timer and the queue",
         true,
         {{0, Op::showWarning, "a", "a |"},
          {100, Op::showWarning, "b", "b a |"},
          {200, Op::showWarning, "c", "c b a |"},
          {1000, Op::dragStart, "b", "c b a |"},
          {1001, Op::show, "d", "c b a | d"},
          {9000, Op::none, "", "c b a | d"},
          {9000, Op::dragEnd, "b", "c b a | d"}, // spring back: full times again
          {12149, Op::none, "", "c b a | d"},
          {12150, Op::none, "", "d c b a~ |"}}},
        {"a dismissal during the drag resumes the others",
         false,
         {{0, Op::show, "a", "a |"},
          {100, Op::dragStart, "a", "a |"},
          {200, Op::show, "b", "a | b"},
          {5000, Op::dismiss, "a", "a~ | b"},
          {5170, Op::exitsEnd, "", "b |"}}},
    };
    for (const Scenario& s : scenarios)
        run(s);
}

TEST(BannerQueueTest, EmptyTextIsIgnoredWithoutUsingAnId)
{
    BannerQueue q;
    q.show(QString());
    // An id is not spent on the dropped text, so the first banner that has one still gets 0.
    EXPECT_EQ(q.nextId(), 0);
    EXPECT_TRUE(q.entries()->empty());
}

TEST(BannerQueueTest, TrimKeepsEightAndDropsTheOldestNonError)
{
    struct Case {
        const char* name;
        std::vector<BannerLevel> pending; // after the one shown banner
        std::string kept;                 // texts left pending
    };
    // The texts must differ, since equal text and level would merge instead of adding to the
    // waiting list.
    auto texts = [](int n) {
        std::vector<QString> t;
        for (int i = 0; i < n; ++i)
            t.push_back(QString::number(i));
        return t;
    };
    const BannerLevel I = BannerLevel::info, E = BannerLevel::error;
    // Nine or ten waiting banners are cut to eight. With errors at 0, 1 and 2 the oldest that may
    // go is 3; when only errors wait, age alone decides and 0 goes.
    const Case cases[] = {
        {"ten infos: the two oldest go", {I, I, I, I, I, I, I, I, I, I}, "2 3 4 5 6 7 8 9"},
        {"oldest three are errors: the fourth goes", {E, E, E, I, I, I, I, I, I}, "0 1 2 4 5 6 7 8"},
        {"nine errors: the oldest goes", {E, E, E, E, E, E, E, E, E}, "1 2 3 4 5 6 7 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeTime time;
        // Not stacked, so the first banner takes the only place and the later ones wait. The clock
        // stands still, so nothing leaves and the list shrinks by trimming alone.
        BannerQueue q(false);
        q.show(QStringLiteral("shown"));
        const auto t = texts(int(c.pending.size()));
        for (std::size_t i = 0; i < c.pending.size(); ++i)
            q.show(t[i], c.pending[i]);
        std::string kept;
        for (const BannerMessage& m : q.pending())
            kept += (kept.empty() ? "" : " ") + m.text.toStdString();
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(q.pending().size(), 8u);
    }
}

TEST(BannerQueueTest, DisplayTimesAndMergedActions)
{
    struct Case {
        BannerLevel level;
        bool action;
        int ms;
    };
    // An action lifts an info from 3 s and a warning from 5 s to 6 s; an error has 6 s with or
    // without one.
    const Case cases[] = {{BannerLevel::info, false, 3000},    {BannerLevel::success, false, 3000},
                          {BannerLevel::warning, false, 5000}, {BannerLevel::error, false, 6000},
                          {BannerLevel::info, true, 6000},     {BannerLevel::warning, true, 6000},
                          {BannerLevel::error, true, 6000}};
    for (const Case& c : cases) {
        BannerMessage m{0, QStringLiteral("x"), c.level, c.action ? std::function<void()>([] {}) : nullptr};
        EXPECT_EQ(m.duration().count(), c.ms) << bannerLevelName(c.level).toStdString();
    }
    // A merge takes the newest action.
    testing::FakeTime time;
    BannerQueue q;
    int first = 0, second = 0;
    q.show(QStringLiteral("x"), BannerLevel::info, [&] { ++first; });
    // Same text and level as the banner still up, so this joins that entry instead of waiting
    // behind it.
    q.show(QStringLiteral("x"), BannerLevel::info, [&] { ++second; });
    ASSERT_EQ(q.entries()->size(), 1u);
    q.entries()->front().message.onTap();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(BannerQueueTest, PlacementClampsWidthAndTop)
{
    struct Case {
        double maxWidth, padding, offset;
        BannerPlacement expect;
    };
    // 8 pixels stay free on each side: 400 - 16 = 384. At 10 that would be -6, so the width
    // becomes 0 and left lands in the middle, at 5. At 1200 the width stops at 556 and is centred,
    // (1200 - 556) / 2 = 322. The top is padding plus offset, 20 + 30 = 50, but at least 8, so an
    // offset of 2 still gives 8.
    const Case cases[] = {
        {10, 0, 0, {8, 0, 5}},
        {400, 20, 30, {50, 384, 8}},
        {1200, 0, 2, {8, 556, 322}},
    };
    for (const Case& c : cases) {
        const BannerPlacement p = bannerPlacement(c.maxWidth, c.padding, c.offset);
        EXPECT_EQ(p.top, c.expect.top);
        EXPECT_EQ(p.width, c.expect.width);
        EXPECT_EQ(p.left, c.expect.left);
    }
}

TEST(BannerQueueTest, DisposedQueueCancelsItsTimers)
{
    testing::FakeTime time;
    {
        // The inner block ends the queue while the clock lives on, so the count can be read
        // afterwards. A timer left behind would fire for a queue that no longer exists.
        BannerQueue q;
        q.show(QStringLiteral("x"));
        EXPECT_GT(time.scheduler().pendingTimers(), 0u);
    }
    EXPECT_EQ(time.scheduler().pendingTimers(), 0u);
}

} // namespace
} // namespace vantor_ui
