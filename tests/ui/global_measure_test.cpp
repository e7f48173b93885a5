// The process-wide text measurer follows the one the root element installs.
#include "ui/home_root.h"

#include "platform/reactive/provider_container.h"
#include "providers/global_state.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/theme/measure.h"

#include <gtest/gtest.h>

#include <memory>

namespace kolven::ui {
namespace {

TEST(GlobalMeasureTest, TheRootElementInstallsItsMeasurerAndEveryRebuildItsReplacement)
{
    providers::GlobalState& global = providers::globalState();
    global.measure.reset();
    reactive::ProviderContainer container;
    auto root = std::unique_ptr<QWidget>(buildHomeRoot(container));
    auto* app = qobject_cast<vantor_ui::VantorApp*>(root.get());
    ASSERT_NE(app, nullptr);

    // The same object the pages below see, not a stand-in at scale 1.
    ASSERT_TRUE(global.measure);
    EXPECT_EQ(global.measure, vantor_ui::MeasureScope::of(app->rootOverlay(), false));

    // A changed text scale rebuilds the root element with a new measurer.
    const auto first = global.measure;
    app->setTextScale(1.25);
    EXPECT_NE(global.measure, first);
    EXPECT_DOUBLE_EQ(global.measure->textScale(), 1.25);
    EXPECT_EQ(global.measure, vantor_ui::MeasureScope::of(app->rootOverlay(), false));

    // Gone with the root: no measurer of a torn-down window is handed out.
    root.reset();
    EXPECT_FALSE(global.measure);

    // Without a scope above, nothing is installed.
    QWidget bare;
    followMeasure(global, &bare);
    EXPECT_FALSE(global.measure);
}

} // namespace
} // namespace kolven::ui
