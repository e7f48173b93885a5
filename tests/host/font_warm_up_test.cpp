#include "font_warm_up.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kolven::host {
namespace {

TEST(FontWarmUpTest, TheSecondPartRunsOnTheFontThreadBeforeJoinReturns)
{
    FontWarmUp fonts;
    std::thread::id ranOn;
    fonts.continueWith([&ranOn] { ranOn = std::this_thread::get_id(); });
    fonts.join();
    EXPECT_NE(ranOn, std::thread::id());
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(FontWarmUpTest, AThreadNeverGivenItsSecondPartEndsWithoutIt)
{
    // A start that fails before the application object exists still ends its font thread.
    std::atomic<int> runs = 0;
    {
        FontWarmUp fonts;
    }
    {
        FontWarmUp fonts;
        fonts.join();
        fonts.continueWith([&runs] { ++runs; });
        fonts.join();
    }
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace kolven::host
