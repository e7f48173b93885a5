#pragma once

// A signed-in panel on the stand-in with a support desk beside it, and the live-support client
// of its controller: shared by the client's tests (with a recording web view) and the bridge's
// tests in the real web engine.
#include "panel_support.h"

#include "xboard/live_support.h"

namespace kolven::xboard::testing {

inline constexpr const char* kLiveInbox = "6f1c2a3b-0d4e-4f50-8a6b-7c8d9e0f1a2b";

struct LiveSupportWorld {
    LiveSupportWorld(XBoardSupportTransport::Factory webViews, std::function<QCoro::Task<QString>(QString)> readAsset)
        : world(Json{{"liveSupport", {{"baseURL", desk.origin().toStdString()}, {"inboxID", kLiveInbox}}}})
    {
        world.servePanel();
        world.panel.on(world.api("support-sync-lite/config"), Reply::json(R"({"message": "none"})", 404));
        world.signIn();
        XBoardLiveSupport::Platform platform;
        platform.readAsset = std::move(readAsset);
        platform.webViews = std::move(webViews);
        platform.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        platform.inboxOptions.trustedCaPem = TestAuthority::get().caPem;
        client = XBoardLiveSupport::create(world.controller, platform);
    }
    ~LiveSupportWorld() { client->dispose(); }

    void storeTokens(const QString& visitor, const QString& session)
    {
        const XBoardSupportScope scope{world.controller->session(), desk.origin(), kLiveInbox};
        runtime::blockOn(world.store->writeSupportTokens(scope, XBoardSupportTokens(visitor, session)));
    }

    StandInPanel desk;
    PanelWorld world;
    std::vector<QUrl> opened;
    std::shared_ptr<XBoardLiveSupport> client;
};

} // namespace kolven::xboard::testing
