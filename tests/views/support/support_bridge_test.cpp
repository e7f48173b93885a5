// The support chat's bridge in the real web engine: the host page frames a stand-in desk, and
// a page of another origin framed inside the desk's chat tries every way it has to speak to the
// application (the host page's relay, the page's channel, the bridge key handed to it). Nothing
// it says reaches the client; a message from the host page itself counts only with the bridge key.
#include "support_engine.h"

#include "views/support/support_web_view.h"

#include <QFile>
#include <QLibrary>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <iostream>

namespace kolven::views::support {
namespace {

using xboard::Json;
using xboard::testing::LiveSupportWorld;
using xboard::testing::pumpUntil;
using xboard::testing::Reply;
using xboard::testing::StandInPanel;
using testing::deskChat;
using testing::html;
using testing::shippedAsset;

// The other origin's page. It holds the bridge key (as if it had leaked) and the channel's
// script, posts an unread count the way the chat would, to the host page's relay and over the
// page's channel where this frame has one, and then says what it found.
QString foreignPage(const QString& channelScript)
{
    return QStringLiteral(R"(<!DOCTYPE html><html><body><script>%1</script><script>
(function () {
  var key = new URLSearchParams(location.search).get('key');
  var reported = false;
  function report(channel) {
    if (reported) return;
    reported = true;
    fetch('/report?transport=' + (window.qt && window.qt.webChannelTransport ? 1 : 0) + '&channel=' + channel);
  }
  var unread = { kolven: 1, type: 'unread', count: 5, bridgeKey: key };
  window.top.postMessage(unread, '*');
  window.parent.postMessage(unread, '*');
  var transport = window.qt && window.qt.webChannelTransport;
  if (transport && typeof QWebChannel === 'function') {
    try {
      new QWebChannel(transport, function (c) {
        var bridge = c.objects.kolvenSupport;
        if (bridge) bridge.postMessage(JSON.stringify([{ bridgeKey: key, type: 'unread', count: 5 }]));
        report(bridge ? 1 : 0);
      });
    } catch (e) { report('error'); }
    setTimeout(function () { report('silent'); }, 3000);
  } else {
    report(0);
  }
})();
</script></body></html>)").arg(channelScript);
}

// A script for the host page's own frame: it posts one unread count over the page's channel with
// the given key, as the host page's script does.
QString postFromHostPage(const QString& key)
{
    const Json message = Json::array({Json{{"bridgeKey", key.toStdString()}, {"type", "unread"}, {"count", 3}}});
    return QStringLiteral("new QWebChannel(qt.webChannelTransport, function (c) { c.objects.kolvenSupport.postMessage(%1); }); true")
        .arg(QString::fromStdString(Json(message.dump()).dump()));
}

// In this process, and in the helper process where the engine runs beside a windowing platform:
// the checks are the application's either way.
struct SupportBridgeTest : ::testing::TestWithParam<SupportWebMode> {
    void SetUp() override
    {
        if (!setSupportWebMode(GetParam()))
            GTEST_SKIP() << "the engine already ran in this process";
        if (!supportWebEngineAvailable())
            GTEST_SKIP() << "this build has no web engine";
    }
};

TEST_P(SupportBridgeTest, APageOfAnotherOriginReachesNothingAndTheHostPageNeedsTheBridgeKey)
{
    StandInPanel foreign;
    LiveSupportWorld w(supportWebViews(QStringLiteral("KVMAC/test")), shippedAsset);
    // The channel's script is a resource of its library, which only the engine's side loads.
    QLibrary channelLibrary(QStringLiteral("Qt6WebChannel"), 6);
    ASSERT_TRUE(channelLibrary.load()) << channelLibrary.errorString().toStdString();
    QFile channelFile(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    ASSERT_TRUE(channelFile.open(QIODevice::ReadOnly));
    const QString channelScript = QString::fromUtf8(channelFile.readAll());
    foreign.handle([&](const xboard::testing::LoggedRequest& r) -> std::optional<Reply> {
        if (r.path == QStringLiteral("/page"))
            return html(foreignPage(channelScript));
        if (r.path == QStringLiteral("/report"))
            return Reply{204, {}, {}};
        return std::nullopt;
    });
    w.desk.handle([&](const xboard::testing::LoggedRequest& r) -> std::optional<Reply> {
        if (r.path != QStringLiteral("/widget/"))
            return std::nullopt;
        return html(deskChat(foreign.origin() + QStringLiteral("/page?key=") + w.client->bridgeKey()));
    });
    ASSERT_NE(foreign.origin(), w.desk.origin());
    ASSERT_NE(foreign.origin(), w.world.panel.origin());

    w.client->open({});
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    SupportWebElement element(w.client->transport());
    element.setAttribute(Qt::WA_DontShowOnScreen);
    element.resize(320, 480);
    element.show();
    // The host page framed the desk, whose "loaded" came through the relay with the key.
    ASSERT_TRUE(pumpUntil([&] { return !w.client->loading() || w.client->failure(); }, 30000));
    ASSERT_FALSE(w.client->failure());
    ASSERT_EQ(w.desk.count(QStringLiteral("/widget/")), 1);

    // The other origin's page ran, tried, and reported.
    ASSERT_TRUE(pumpUntil([&] { return foreign.count(QStringLiteral("/report")) > 0; }, 20000))
        << "the other origin's page never ran";
    const auto reportIt = std::find_if(foreign.log().begin(), foreign.log().end(),
                                       [](const auto& r) { return r.path == QStringLiteral("/report"); });
    const QUrlQuery found(reportIt->query);
    std::cout << "[ note ] a frame of another origin has the page's channel: " << found.queryItemValue("transport").toStdString()
              << ", reached its object: " << found.queryItemValue("channel").toStdString() << std::endl;
    (void)pumpUntil([] { return false; }, 1000);
    EXPECT_FALSE(w.client->unread()) << "a page of another origin spoke to the application";

    auto controller = w.client->transport()->controller();
    ASSERT_TRUE(controller);
    // The host page's own frame without the bridge key: ignored too.
    ASSERT_EQ(runtime::blockOn(controller->evaluate(postFromHostPage(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA")))), Json(true));
    (void)pumpUntil([] { return false; }, 1000);
    EXPECT_FALSE(w.client->unread()) << "a message with a wrong bridge key counted";

    // With the key, the same message counts: the channel was open all along.
    ASSERT_EQ(runtime::blockOn(controller->evaluate(postFromHostPage(w.client->bridgeKey()))), Json(true));
    EXPECT_TRUE(pumpUntil([&] { return w.client->unread(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Engine, SupportBridgeTest, ::testing::Values(SupportWebMode::inProcess, SupportWebMode::helper),
                         [](const auto& info) { return info.param == SupportWebMode::helper ? "Helper" : "InProcess"; });

} // namespace
} // namespace kolven::views::support
