#pragma once

#include "xboard/controller.h"
#include "xboard/integration.h"
#include "xboard/live_support.h"
#include "xboard/notice_feed.h"
#include "xboard/services.h"

#include "platform/reactive/providers.h"

#include <memory>

namespace kolven::xboard {

// What the application gives the panel client: the start-up seams (asset, preferences, credential
// store, subscription profiles, update check) and the background services' options. The
// provider fills appInitialized, the notices feed and the services' automatic refresh itself.
struct XBoardAppSeams {
    XBoardIntegrationSeams integration;
    XBoardServices::Options services;
    // The web views, assets, browser and file dialog of live support.
    XBoardLiveSupport::Platform liveSupport;
};

// The application overrides this with its bindings; without them the panel client fails to build.
[[nodiscard]] std::shared_ptr<const XBoardAppSeams> missingXBoardSeams(reactive::Ref& ref);
[[nodiscard]] QCoro::Task<std::shared_ptr<XBoardIntegration>> buildXBoardIntegration(reactive::Ref& ref);
[[nodiscard]] QCoro::Task<std::shared_ptr<XBoardController>> buildXBoardController(reactive::Ref& ref);
[[nodiscard]] std::shared_ptr<XBoardNoticeFeed> buildXBoardControllerNoticeFeed(reactive::Ref& ref,
    const std::shared_ptr<XBoardController>& controller);
[[nodiscard]] QCoro::Task<std::shared_ptr<XBoardNoticeFeed>> buildXBoardNoticeFeed(reactive::Ref& ref);
[[nodiscard]] QCoro::Task<std::shared_ptr<XBoardServices>> buildXBoardServices(reactive::Ref& ref);
[[nodiscard]] std::shared_ptr<XBoardLiveSupport> buildXBoardLiveSupport(reactive::Ref& ref,
    const std::shared_ptr<XBoardController>& controller);

inline const reactive::Provider<std::shared_ptr<const XBoardAppSeams>> xboardSeamsProvider{
    "xboardSeamsProvider", missingXBoardSeams, reactive::Lifetime::keepAlive};

// The start-up order of the panel client; disposing it closes the controller and its refresher.
inline const reactive::FutureProvider<std::shared_ptr<XBoardIntegration>> xboardIntegrationProvider{
    "xboardIntegrationProvider", buildXBoardIntegration, reactive::Lifetime::keepAlive};

// The application's one panel controller, available while it is still initializing.
inline const reactive::FutureProvider<std::shared_ptr<XBoardController>> xboardControllerProvider{
    "xboardControllerProvider", buildXBoardController, reactive::Lifetime::keepAlive};

// One notices feed per controller, closed when nobody watches it any more.
inline const reactive::ProviderFamily<std::shared_ptr<XBoardNoticeFeed>, std::shared_ptr<XBoardController>>
    xboardControllerNoticeFeedProvider{"xboardControllerNoticeFeedProvider", buildXBoardControllerNoticeFeed};

// The current controller's notices feed; screens watch it to keep the feed alive while shown.
inline const reactive::FutureProvider<std::shared_ptr<XBoardNoticeFeed>> xboardNoticeFeedProvider{
    "xboardNoticeFeedProvider", buildXBoardNoticeFeed};

// The signed-in account's background duties for the current controller.
inline const reactive::FutureProvider<std::shared_ptr<XBoardServices>> xboardServicesProvider{
    "xboardServicesProvider", buildXBoardServices, reactive::Lifetime::keepAlive};

// One live-support client per controller; it follows whether the application is visible. A
// sign-out shuts it down for good and the next read makes a new one.
inline const reactive::ProviderFamily<std::shared_ptr<XBoardLiveSupport>, std::shared_ptr<XBoardController>>
    xboardLiveSupportProvider{"xboardLiveSupportProvider", buildXBoardLiveSupport, reactive::Lifetime::keepAlive};

} // namespace kolven::xboard
