/*
 * Gives a panel screen test its providers without the real application. The fixture owns a
 * simulated panel and a scripted core, and wraps both in provider overrides that its container is
 * built from. A test may swap the container for one with changed overrides, but must do so before
 * it builds widgets on it.
 */
#pragma once

// The panel screens' tests: the simulated panel with its controller standing in for the
// application's, a scripted core and a container over both.
#include "panel_sim_world.h"
#include "views/dashboard/dashboard_test_support.h"

#include "l10n/app_localizations.h"
#include "providers/core_status.h"
#include "providers/runtime_state.h"
#include "xboard/xboard_providers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kolven::views::xboard::testing {

struct XBoardScreenWorld : ::testing::Test {
    XBoardScreenWorld() { l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    [[nodiscard]] std::vector<reactive::Override> overrides()
    {
        // Copied so the override holds its own share of the controller and captures nothing of the
        // fixture.
        auto controller = world.controller;
        return {kolven::xboard::xboardControllerProvider.overrideWith(
                    [controller](reactive::Ref&) -> QCoro::Task<std::shared_ptr<kolven::xboard::XBoardController>> {
                        co_return controller;
                    }),
                kolven::xboard::xboardServicesProvider.overrideWith(
                    [](reactive::Ref&) -> QCoro::Task<std::shared_ptr<kolven::xboard::XBoardServices>> {
                        co_return std::shared_ptr<kolven::xboard::XBoardServices>();
                    }),
                providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(core)),
                dashboard_test::offlineIpQuality()};
    }

    kolven::xboard::testing::SimWorld world;
    std::shared_ptr<dashboard_test::ScriptedCore> core = std::make_shared<dashboard_test::ScriptedCore>();
    // Declared last: overrides() reads world and core, so both must exist before the container.
    std::unique_ptr<reactive::ProviderContainer> container = std::make_unique<reactive::ProviderContainer>(overrides());
};

} // namespace kolven::views::xboard::testing
