/*
 * Runs the panel's providers in a real container and checks what they build, share and close.
 * ProviderWorld replaces the application's seams with a test panel, an in-memory asset and a
 * recording core, so a read of the controller provider goes through the normal wiring. Most tests
 * read the controller first, since that read builds the panel client behind it, then act and flush
 * the test clock so that pending work and disposal take place. Lifetimes are the main subject:
 * controller, notice feed, support client, routed request and certificate trust must each end at
 * the right moment.
 */
#include "panel_support.h"

#include "xboard/xboard_profile_host.h"
#include "xboard/live_support.h"
#include "xboard/xboard_providers.h"

#include "config/request.h"
#include "core/core_handler_interface.h"
#include "providers/core_status.h"

#include "providers/runtime_state.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::PanelWorld;

// The seams capture this, so the object must stay where it was built for as long as the container
// lives.
struct ProviderWorld {
    ProviderWorld()
    {
        auto app = std::make_shared<XBoardAppSeams>();
        XBoardIntegrationSeams& seams = app->integration;
        // The settings document points at the test panel and carries the test authority's
        // certificate, without which the panel's TLS certificate would not verify.
        const QString asset = QString::fromStdString(
            Json{{"RemoteHosts", Json::array({w.panel.origin().toStdString()})},
                {"extensions", {{"trustedCaPem", testing::TestAuthority::get().caPem.toStdString()}}}}
                .dump());
        // Captured by value because the local string is gone once the constructor returns, while
        // the container asks for the asset later.
        seams.readAsset = [asset]() -> QCoro::Task<QString> { co_return asset; };
        seams.preferences = &w.prefs;
        seams.makeStore = [this](XBoardPreferences&) { return w.store; };
        seams.makeProfiles = [this](std::function<XBoardConfig()> configuration) {
            return std::make_shared<MarvokXBoardProfiles>(w.host, w.encryption, std::move(configuration));
        };
        // Both remote steps hand back the base config unchanged. Only loadRemote counts, so loads
        // tells whether the start-up step has run.
        seams.restoreRemote = [](XBoardConfig base, XBoardPreferences&) -> QCoro::Task<XBoardConfig> { co_return base; };
        seams.loadRemote = [this](XBoardConfig base, XBoardPreferences&) -> QCoro::Task<XBoardConfig> {
            ++loads;
            co_return base;
        };
        seams.autoCheckUpdate = [] {};
        container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            xboardSeamsProvider.overrideWithValue(std::move(app)), providers::coreHandlerProvider.overrideWithValue(core)});
    }

    // Records the calls and answers each with the method's number.
    struct RecordingCore final : core::CoreHandlerInterface {
        std::vector<std::pair<core::CoreMethod, Json>> calls;
        QCoro::Task<Json> callCore(core::CoreMethod method, const Json& arguments, std::optional<std::chrono::milliseconds>) override
        {
            calls.emplace_back(method, arguments);
            // A client request is answered with a status object that the routing test looks for;
            // other methods get null, which validateConfig below reports as no error.
            co_return method == core::CoreMethod::clientRequest ? Json{{"status", 204}} : Json();
        }
    };
    std::shared_ptr<RecordingCore> core = std::make_shared<RecordingCore>();

    PanelWorld w;
    int loads = 0;
    // Declared last so that it is destroyed first, while the core, the panel world and the counter
    // that its seams use still exist.
    std::unique_ptr<reactive::ProviderContainer> container;
};

// Follows one controller from its first read to disposal, then a second one built after the
// invalidation.
TEST(XBoardProviders, AReadGivesTheOneControllerItsFeedAndServicesAndDisposalClosesThem)
{
    ProviderWorld p;
    auto& c = *p.container;
    const auto controller = blockOn(c.read(xboardControllerProvider.future()));
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->initializing()); // the start-up step waits for the application
    EXPECT_EQ(p.loads, 0);
    // A second read before start-up has finished gives the same controller, not another one.
    EXPECT_EQ(blockOn(c.read(xboardControllerProvider.future())), controller);

    // Setting initProvider is what releases the start-up step, and the flush lets it run: loads
    // goes from 0 to 1.
    c.read(providers::initProvider.notifier())->setState(true);
    p.w.clock.flush();
    EXPECT_EQ(p.loads, 1);
    EXPECT_FALSE(controller->initializing());

    // Screens get the same feed that the start-up refresh checks.
    const auto integration = blockOn(c.read(xboardIntegrationProvider.future()));
    const auto feed = blockOn(c.read(xboardNoticeFeedProvider.future()));
    EXPECT_EQ(feed, integration->noticeFeed());
    const auto services = blockOn(c.read(xboardServicesProvider.future()));
    ASSERT_TRUE(services);

    // Invalidating the integration also takes down the controller that depends on it. The flush is
    // needed for the disposal to happen before it is checked.
    c.invalidate(xboardIntegrationProvider);
    p.w.clock.flush();
    EXPECT_TRUE(controller->disposed());
    // A feed kept by a caller past disposal throws rather than loading from a closed client.
    EXPECT_THROW(blockOn(feed->load()), StateError);

    // A rebuild makes a fresh controller.
    const auto next = blockOn(c.read(xboardControllerProvider.future()));
    EXPECT_NE(next, controller);
    EXPECT_FALSE(next->disposed());
    p.container.reset();
    EXPECT_TRUE(next->disposed());
}

// A sign-out closes support for good (page, web view and inbox go with the client); a refresh
// keeps it, and the next account gets a client of its own.
TEST(XBoardProviders, ASignOutShutsTheSupportClientDownAndTheNextReadMakesANewOne)
{
    ProviderWorld p;
    auto& c = *p.container;
    const auto controller = blockOn(c.read(xboardControllerProvider.future()));
    c.read(providers::initProvider.notifier())->setState(true);
    p.w.clock.flush();
    // The panel must have its routes before the login below calls them.
    p.w.servePanel();
    blockOn(controller->login(QStringLiteral("user@example.com"), QStringLiteral("secret"), false));
    ASSERT_TRUE(controller->session());

    const auto client = c.read(xboardLiveSupportProvider(controller));
    ASSERT_TRUE(client->isLive());
    blockOn(controller->refresh());
    EXPECT_EQ(c.read(xboardLiveSupportProvider(controller)), client) << "a refresh keeps the client";
    EXPECT_TRUE(client->isLive());

    // The client is expected to be down as soon as logout finishes, before the clock is flushed.
    // The flush after it lets the provider drop the old client, so that the next read builds a new
    // one.
    blockOn(controller->logout());
    ASSERT_FALSE(controller->session());
    EXPECT_FALSE(client->isLive()) << "shut down with the session";
    p.w.clock.flush();
    const auto next = c.read(xboardLiveSupportProvider(controller));
    EXPECT_NE(next, client);
    EXPECT_TRUE(next->isLive());

    // Signing in and out again closes that one too.
    blockOn(controller->login(QStringLiteral("user@example.com"), QStringLiteral("secret"), false));
    // The client made while signed out is carried into the new session, not replaced by the login.
    EXPECT_EQ(c.read(xboardLiveSupportProvider(controller)), next);
    blockOn(controller->logout());
    EXPECT_FALSE(next->isLive());
}

TEST(XBoardProviders, RoutedPanelRequestsAndTheProfileHostGoThroughTheContainersCore)
{
    // The controller is read only for its effect: building the panel client installs the request
    // that xboardClientRequest returns.
    ProviderWorld p;
    auto& c = *p.container;
    (void)blockOn(c.read(xboardControllerProvider.future()));
    const XBoardClientRequest request = xboardClientRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(blockOn(request(Json{{"url", "https://panel.example/"}})), (Json{{"status", 204}}));
    // Asserted, not just expected, because the next lines index the first call.
    ASSERT_EQ(p.core->calls.size(), 1u);
    EXPECT_EQ(p.core->calls[0].first, core::CoreMethod::clientRequest);
    EXPECT_EQ(p.core->calls[0].second["url"], "https://panel.example/");

    ContainerXBoardProfileHost host(c);
    EXPECT_FALSE(host.coreConnected());
    // The host reads the status provider on each call, so the same host object sees the change.
    c.read(providers::coreStatusProvider.notifier())->setState(core::CoreStatus::connected);
    EXPECT_TRUE(host.coreConnected());
    EXPECT_EQ(blockOn(host.validateConfig("/tmp/pending.yaml")), std::nullopt);
    EXPECT_NE(host.newId(), host.newId());

    // The request is the container's only while its panel client lives.
    p.container.reset();
    EXPECT_FALSE(xboardClientRequest());
}

// The application's downloads trust the panel's authority on the panel's origin while its
// client lives (Update all on Profiles fetches the panel's subscription with them).
TEST(XBoardProviders, DownloadsFromThePanelsOriginTrustItsAuthorityWhileItsClientLives)
{
    ProviderWorld p;
    p.w.panel.on("/api/v1/client/subscribe", testing::Reply{200, "proxies: []", {}});
    const QString sub = p.w.panel.origin() + "/api/v1/client/subscribe?token=t";
    // Gives the HTTP status, or 0 when the certificate is refused. Any other kind of request error
    // fails the test, so 0 cannot stand for a lost connection.
    const auto status = [&sub] {
        try {
            return blockOn(config::Request::instance().getFileResponseForUrl(sub)).status;
        } catch (const config::HttpRequestError& e) {
            EXPECT_EQ(e.kind(), config::HttpErrorKind::badCertificate);
            return 0;
        }
    };
    // The same address is fetched before, during and after the client's life, which shows that the
    // trust comes and goes with the client and not with the address.
    EXPECT_EQ(status(), 0) << "trusted before the panel client was built";
    (void)blockOn(p.container->read(xboardControllerProvider.future()));
    EXPECT_EQ(status(), 200);
    p.container.reset();
    EXPECT_EQ(status(), 0) << "trusted after the panel client was disposed";
}

// This container has no override for the seams, so the controller has nothing to be built from and
// the read ends in a StateError.
TEST(XBoardProviders, WithoutTheApplicationsBindingsTheControllerFails)
{
    PanelWorld w;
    reactive::ProviderContainer c;
    EXPECT_THROW(blockOn(c.read(xboardControllerProvider.future())), reactive::StateError);
}

} // namespace
} // namespace kolven::xboard
