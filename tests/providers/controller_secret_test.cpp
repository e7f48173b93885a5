/*
 * Checks that the controller address sent to a running core depends on the requested status and on
 * the secret. Four settings are applied in turn to one harness, and each is checked twice: in the
 * derived update parameters and in the arguments of the configUpdate call. That call is answered
 * and the update awaited before the next step, so the steps don't overlap.
 */
#include "action_test_support.h"
#include "providers/core_config_state.h"
#include "providers/setup_action.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;
using namespace kolven::providers::test_support;
using models::ExternalControllerStatus;

// A settings change reaches the running core through the runtime update; the controller must
// open there only behind a secret, exactly as the configuration build opens it.
TEST(ControllerSecret, RuntimeUpdatesOpenTheControllerOnlyBehindASecret)
{
    ActionHarness h({fileProfile(1, QStringLiteral("Sub"))}, 1);
    auto setup = h.c->read(setupActionProvider.notifier());
    auto keepUpdate = h.c->listen(updateParamsProvider, [] { });

    struct Step {
        ExternalControllerStatus status;
        const char* secret;
        ExternalControllerStatus expected;
        const char* wire;
    };
    // The order matters: the third row follows an open controller, so it covers closing one that
    // was open.
    const Step steps[] = {
        {ExternalControllerStatus::open, "", ExternalControllerStatus::close, ""},
        {ExternalControllerStatus::open, "k3y", ExternalControllerStatus::open, "127.0.0.1:9090"},
        {ExternalControllerStatus::open, "", ExternalControllerStatus::close, ""}, // the secret cleared later
        {ExternalControllerStatus::close, "k3y", ExternalControllerStatus::close, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.secret) + " " + std::string(step.wire));
        h.c->read(patchClashConfigProvider.notifier())->update([&](models::PatchClashConfig c) {
            c.externalController = step.status;
            c.secret = QString::fromLatin1(step.secret);
            return c;
        });
        EXPECT_EQ(h.c->read(updateParamsProvider).externalController, step.expected);

        // The count taken beforehand makes the wait end on this step's call, not an earlier one,
        // so back() below is the right request.
        const int before = h.core->count(core::CoreMethod::configUpdate);
        auto update = spawnVoid(setup->updateConfig());
        ASSERT_TRUE(h.pumpUntil([&] { return h.core->count(core::CoreMethod::configUpdate) > before; }));
        const core::Json sent = h.core->of(core::CoreMethod::configUpdate).back()->arguments;
        // The fallback "?" makes a missing key fail in the closed rows too; the key has to be sent
        // even when no address is.
        EXPECT_EQ(sent.value("external-controller", std::string("?")), step.wire);
        h.core->answer(core::CoreMethod::configUpdate);
        ASSERT_TRUE(h.pumpUntil([&] { return update->done; }));
    }
}
