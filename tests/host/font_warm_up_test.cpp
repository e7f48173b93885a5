#include "font_warm_up.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kolven::host {
namespace {

std::atomic<std::thread::id> ranOn;
std::atomic<int> runs = 0;

TEST(FontWarmUpTest, TheSecondPartRunsOnTheFontThreadBeforeJoinReturns)
{
    ranOn = std::thread::id();
    FontWarmUp fonts;
    fonts.continueWith([] { ranOn = std::this_thread::get_id(); });
    fonts.join();
    EXPECT_NE(ranOn.load(), std::thread::id());
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());
}

TEST(FontWarmUpTest, AThreadNeverGivenItsSecondPartEndsWithoutIt)
{
    // A start that fails before the application object exists still ends its font thread.
    runs = 0;
    {
        FontWarmUp fonts;
    }
    {
        FontWarmUp fonts;
        fonts.join();
        fonts.continueWith([] { ++runs; });
        fonts.join();
    }
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace kolven::host
