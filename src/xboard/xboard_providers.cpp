/*
 * Builds the panel client's objects for the reactive container and ties each one's end to its
 * provider's disposal. Control starts at the seams the application supplies. The integration is
 * made from them, and the controller and services await its future, while the notices provider
 * awaits the controller's. Callbacks that can outlive an object hold it weakly, and the onDispose
 * handlers hold it strongly until they close it. After an await the ref may already be unmounted,
 * so builders that go on using it check that first.
 */
#include "xboard/xboard_providers.h"

#include "xboard/transport.h"
#include "xboard/xboard_profile_host.h"

#include "config/request.h"

#include "providers/runtime_state.h"

namespace kolven::xboard {

// Throwing instead of returning null spares the builders a check, as they dereference the seams
// right after getting them.
std::shared_ptr<const XBoardAppSeams> missingXBoardSeams(reactive::Ref&)
{
    throw reactive::StateError("The panel client is not set up");
}

QCoro::Task<std::shared_ptr<XBoardIntegration>> buildXBoardIntegration(reactive::Ref& ref)
{
    const auto app = ref.watch(xboardSeamsProvider);
    // A copy, because the shared seams are const and two of their members are replaced below.
    XBoardIntegrationSeams seams = app->integration;
    reactive::ProviderContainer* container = &ref.container();
    seams.appInitialized = [container] { return container->read(providers::initProvider); };
    // The feed the start-up refresh checks is the one screens watch, kept while the integration lives.
    reactive::Ref* refp = &ref;
    // The feed family is not kept alive, so the empty listener is there only to hold the feed
    // open. It comes before the read, so the feed returned is the one being held.
    seams.noticeFeed = [refp](std::shared_ptr<XBoardController> controller) {
        const auto member = xboardControllerNoticeFeedProvider(std::move(controller));
        refp->listen(member, [](const std::shared_ptr<XBoardNoticeFeed>&) {});
        return refp->read(member);
    };
    auto integration = XBoardIntegration::create(std::move(seams));
    // Panel requests through a built-in proxy go by the core handler of this container.
    setXBoardClientRequest(containerXBoardClientRequest(*container));
    // Downloads from the panel's own origin (its subscription, on Update all) trust what the
    // panel connection trusts; every other server keeps the process's trust.
    std::weak_ptr<XBoardIntegration> trusting = integration;
    // The request singleton outlives this integration, hence the weak capture. With the
    // integration gone or its controller not yet made, the list is empty.
    config::Request::instance().setOriginTrust([trusting](const QUrl& url) {
        const auto me = trusting.lock();
        return me && me->controller() ? xboardOriginTrust(me->controller()->config(), url) : QList<QSslCertificate>{};
    });
    // Registered before the await, so a disposal in the middle of build() still clears both
    // process-wide hooks and closes the integration.
    ref.onDispose([integration] {
        config::Request::instance().setOriginTrust({});
        setXBoardClientRequest({});
        integration->dispose();
    });
    const auto controller = co_await integration->build();
    // The controller or this ref may have been disposed while build() was suspended, and then
    // there is nothing left to listen for.
    if (controller->disposed() || !ref.mounted())
        co_return integration;
    std::weak_ptr<XBoardIntegration> weak = integration;
    ref.listen(
        providers::initProvider,
        [weak](const bool& initialized) {
            if (auto me = weak.lock())
                me->initializedChanged(initialized);
        },
        true);
    co_return integration;
}

QCoro::Task<std::shared_ptr<XBoardController>> buildXBoardController(reactive::Ref& ref)
{
    const auto integration = co_await ref.watch(xboardIntegrationProvider.future());
    co_return integration->controller();
}

std::shared_ptr<XBoardNoticeFeed> buildXBoardControllerNoticeFeed(reactive::Ref& ref,
    const std::shared_ptr<XBoardController>& controller)
{
    auto feed = XBoardNoticeFeed::create(controller, &controller->store().preferences());
    ref.onDispose([feed] { feed->dispose(); });
    return feed;
}

std::shared_ptr<XBoardLiveSupport> buildXBoardLiveSupport(reactive::Ref& ref, const std::shared_ptr<XBoardController>& controller)
{
    const auto app = ref.read(xboardSeamsProvider);
    auto client = XBoardLiveSupport::create(controller, app->liveSupport);
    // Gives the client its starting visibility; the listener below passes on later changes.
    client->setWindowVisible(ref.read(providers::appVisibleProvider));
    std::weak_ptr<XBoardLiveSupport> weak = client;
    ref.listen(providers::appVisibleProvider, [weak](const bool& visible) {
        if (auto live = weak.lock())
            live->setWindowVisible(visible);
    });
    // Signing out closes support for good: the client shuts down, its page, web view and inbox
    // going with it, and the next read makes a new client for whoever signs in.
    std::weak_ptr<XBoardController> weakController = controller;
    // The session state last seen, shared with the handler so that it can tell a sign-out from any
    // other change.
    auto signedIn = std::make_shared<bool>(bool(controller->session()));
    // Apart from the client's own hearing, which its shutdown ends; the entry's disposal ends this.
    const QMetaObject::Connection connection = QObject::connect(controller.get(), &XBoardController::changed, controller.get(),
        [&ref, weak, weakController, signedIn] {
            const auto c = weakController.lock();
            if (!c || !ref.mounted())
                return;
            const bool now = bool(c->session());
            // Only a step from signed in to signed out gets past here: false to true is stored,
            // true to true changes nothing.
            if (!*signedIn || now) {
                *signedIn = now;
                return;
            }
            *signedIn = false;
            if (auto live = weak.lock())
                live->dispose();
            ref.invalidateSelf();
        });
    // The handler captures ref by reference, so it is disconnected before the entry goes away.
    ref.onDispose([client, connection] {
        QObject::disconnect(connection);
        client->dispose();
    });
    return client;
}

QCoro::Task<std::shared_ptr<XBoardNoticeFeed>> buildXBoardNoticeFeed(reactive::Ref& ref)
{
    const auto controller = co_await ref.watch(xboardControllerProvider.future());
    if (!ref.mounted())
        throw StateError(QStringLiteral("Notice feed was closed"));
    co_return ref.watch(xboardControllerNoticeFeedProvider(controller));
}

QCoro::Task<std::shared_ptr<XBoardServices>> buildXBoardServices(reactive::Ref& ref)
{
    const auto integration = co_await ref.watch(xboardIntegrationProvider.future());
    if (!ref.mounted())
        throw StateError(QStringLiteral("Panel services were closed"));
    const auto app = ref.read(xboardSeamsProvider);
    XBoardServices::Options options = app->services;
    std::weak_ptr<XBoardIntegration> weak = integration;
    // A refresh supplied by the application wins; this fallback finishes without doing anything
    // once the integration is gone.
    if (!options.autoRefresh)
        options.autoRefresh = [weak]() -> QCoro::Task<void> {
            if (auto me = weak.lock())
                co_await me->autoRefresh();
        };
    auto services = XBoardServices::create(integration->controller(), app->integration.preferences, std::move(options));
    ref.onDispose([services] { services->dispose(); });
    std::weak_ptr<XBoardServices> weakServices = services;
    // Only becoming visible can bring a refresh; hiding the application does nothing here.
    ref.listen(providers::appVisibleProvider, [weakServices](const bool& visible) {
        if (auto me = weakServices.lock(); me && visible)
            me->refreshSubscriptionIfDue();
    });
    co_return services;
}

} // namespace kolven::xboard
