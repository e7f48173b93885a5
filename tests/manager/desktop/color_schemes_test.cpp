#include "manager/desktop/color_schemes.h"

#include "providers/settings_state.h"

#include "platform/runtime/fake_scheduler.h"
#include "vantor_ui/color/seeded_color_scheme.h"

#include <gtest/gtest.h>

namespace kolven::manager::desktop {
namespace {

using reactive::ProviderContainer;
using runtime::FakeScheduler;
using vantor_ui::Brightness;

struct ThemeState : ::testing::Test {
    FakeScheduler clock;
    ProviderContainer c;
    void theme(std::optional<qint64> primary, bool pureBlack)
    {
        c.read(providers::themeSettingProvider.notifier())->update([&](models::ThemeProps t) {
            t.primaryColor = primary;
            t.pureBlack = pureBlack;
            return t;
        });
    }
};

TEST_F(ThemeState, SchemesAreSeededFromTheArgumentTheThemeOrTheSystem)
{
    const auto accent = vantor_ui::Color::fromArgb32(0xFF007AFF);
    theme(std::nullopt, false);
    EXPECT_EQ(c.read(genColorSchemeProvider({Brightness::dark})),
              vantor_ui::seededColorScheme(Brightness::dark, accent));

    c.read(dynamicColorProvider.notifier())->setValue({accent, vantor_ui::Color::fromArgb32(0xFF00AA00), {}});
    EXPECT_EQ(c.read(genColorSchemeProvider({Brightness::dark})),
              vantor_ui::seededColorScheme(Brightness::dark, vantor_ui::Color::fromArgb32(0xFF00AA00)));

    theme(0xFFAA0000, true); // the theme's colour wins over the system seed; pure black leaves light alone
    EXPECT_EQ(c.read(genColorSchemeProvider({Brightness::light})),
              vantor_ui::seededColorScheme(Brightness::light, vantor_ui::Color::fromArgb32(0xFFAA0000)));
    EXPECT_EQ(c.read(genColorSchemeProvider({Brightness::dark, 0xFF0000AA, false})),
              vantor_ui::seededColorScheme(Brightness::dark, vantor_ui::Color::fromArgb32(0xFF0000AA)));
    EXPECT_NE(c.read(genColorSchemeProvider({Brightness::dark, 0xFF0000AA, true})),
              c.read(genColorSchemeProvider({Brightness::dark, 0xFF0000AA, false})));
}

TEST_F(ThemeState, TheCacheKeepsTheSixtyFourMostRecentlyUsedSchemes)
{
    // Each read's member is disposed before the next, so every request reaches the cache.
    auto read = [&](std::uint32_t seed) {
        (void)c.read(genColorSchemeProvider({Brightness::light, seed}));
        clock.drainMicrotasks();
    };
    // The cache is process-wide: 64 other schemes first evict whatever earlier tests (or an
    // earlier run of this one) left, so every scheme requested below is new to it.
    for (std::uint32_t i = 0; i < 64; ++i)
        read(0xFF200000 + i);
    auto request = [&](std::uint32_t i) { read(0xFF100000 + i); };
    const std::size_t start = generatedColorSchemeCount();
    for (std::uint32_t i = 0; i < 64; ++i)
        request(i);
    request(0); // a hit: scheme 1 is now the oldest
    EXPECT_EQ(generatedColorSchemeCount(), start + 64);
    request(64); // evicts scheme 1
    request(0);
    EXPECT_EQ(generatedColorSchemeCount(), start + 65);
    request(1);
    EXPECT_EQ(generatedColorSchemeCount(), start + 66);
}

} // namespace
} // namespace kolven::manager::desktop
