/*
 * Checks that any number of requests made before the queued run lead to one call of the work. A
 * FakeScheduler, created ahead of the call, lets each test decide when microtasks, frames and
 * later turns happen, so pending state and run counts can be read in between.
 */
#include "platform/runtime/coalesced_call.h"
#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kolven::runtime;
using namespace std::chrono_literals;

TEST(CoalescedCall, ManyRequestsBeforeTheRunGiveOneCallOnEachSeam)
{
    FakeScheduler sched;
    for (const auto when : {CoalescedCall::When::microtask, CoalescedCall::When::afterFrame,
                            CoalescedCall::When::nextTurn}) {
        int runs = 0;
        CoalescedCall call([&] { ++runs; }, when);
        call.request();
        call.request();
        call.request();
        EXPECT_TRUE(call.isPending());
        // All three seams are driven in every round, so one body serves each value of when.
        sched.drainMicrotasks();
        sched.produceFrame();
        sched.flush();
        EXPECT_EQ(runs, 1) << int(when);
        EXPECT_FALSE(call.isPending());
        call.request();
        sched.drainMicrotasks();
        sched.produceFrame();
        sched.flush();
        EXPECT_EQ(runs, 2) << int(when);
    }
}

TEST(CoalescedCall, TheWorkMayAskAgainAndRunsOnceMore)
{
    FakeScheduler sched;
    std::vector<int> seen;
    // Declared before it is filled because the work refers to the pointer to ask again.
    std::unique_ptr<CoalescedCall> call;
    call = std::make_unique<CoalescedCall>([&] {
        seen.push_back(int(seen.size()));
        // Asks on the first run only; asking every time would keep the drain going without end.
        if (seen.size() == 1)
            call->request();
    });
    call->request();
    sched.drainMicrotasks();
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

TEST(CoalescedCall, AQueuedCallIsDroppedByCancelAndWithItsOwner)
{
    FakeScheduler sched;
    int runs = 0;
    {
        CoalescedCall call([&] { ++runs; });
        call.request();
        call.cancel();
        EXPECT_FALSE(call.isPending());
        sched.drainMicrotasks();
        EXPECT_EQ(runs, 0);
        call.request();
    } // the owner goes with the call still queued
    sched.drainMicrotasks();
    EXPECT_EQ(runs, 0);
}
