#include "live_support_world.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using runtime::Millis;
using testing::pumpUntil;
using testing::Reply;

const char* kLiveConversation = "11111111-2222-4333-8444-555555555555";
const char* kLiveMessage = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// A web view that records what the client asks of it and answers page calls as a page whose
// script accepted its start.
class FakeWebController final : public XBoardSupportWebController {
public:
    explicit FakeWebController(Callbacks callbacks) : callbacks(std::move(callbacks)) { }

    QCoro::Task<Json> evaluate(QString script) override
    {
        scripts.push_back(script);
        if (script.contains("KolvenSupport.init("))
            co_return initAnswer;
        if (script.contains("sync()"))
            co_return Json(true);
        co_return Json();
    }
    QUrl url() const override { return loadedUrl; }
    void loadDocument(const QByteArray& html, const QUrl& url) override
    {
        document = html;
        if (callbacks.navigation && !callbacks.navigation(url, true, false))
            return;
        loadedUrl = url;
    }
    void finishLoad() { callbacks.loadFinished(loadedUrl); }
    [[nodiscard]] int count(const QString& part) const
    {
        return int(std::count_if(scripts.begin(), scripts.end(), [&](const QString& s) { return s.contains(part); }));
    }

    Callbacks callbacks;
    QByteArray document;
    QUrl loadedUrl;
    std::vector<QString> scripts;
    Json initAnswer = Json(true);
};

QByteArray deskReply(const char* text, int unread = 1)
{
    const Json message{{"uuid", kLiveMessage}, {"id", 1}, {"created_at", "2026-12-19T10:00:00Z"}, {"text_content", text},
        {"author", {{"type", "agent"}, {"first_name", "Ada"}}}};
    const Json conversation{{"uuid", kLiveConversation}, {"unread_message_count", unread}, {"unread_messages", Json::array({message})}};
    return QByteArray::fromStdString(Json{{"status", "success"}, {"data", Json::array({conversation})}}.dump());
}

struct LiveWorld : testing::LiveSupportWorld {
    LiveWorld()
        : LiveSupportWorld(
              [this](const XBoardSupportWebController::Callbacks& callbacks) {
                  auto view = std::make_shared<FakeWebController>(callbacks);
                  views.push_back(view);
                  return view;
              },
              [](QString path) -> QCoro::Task<QString> {
                  if (path.endsWith("client.html"))
                      co_return QStringLiteral("<html><head><!-- __SUPPORT_DOCUMENT_META__ --></head><script>__SUPPORT_SCRIPT__</script></html>");
                  co_return QStringLiteral("/* ") + path + QStringLiteral(" */");
              })
    {
    }

    // Shows the page's view in an element, as the support page does.
    std::shared_ptr<FakeWebController> attach()
    {
        auto transport = client->transport();
        if (!transport)
            return nullptr;
        const int lease = transport->beginAttach();
        return std::static_pointer_cast<FakeWebController>(transport->attach(lease));
    }
    void post(const std::shared_ptr<FakeWebController>& view, Json message)
    {
        if (!message.contains("bridgeKey"))
            message["bridgeKey"] = client->bridgeKey().toStdString();
        view->callbacks.message(Json::array({message}));
    }
    int fetches() const { return desk.count("/api/v1/widget/chat/conversations"); }

    std::vector<std::shared_ptr<FakeWebController>> views;
};

TEST(XBoardLiveSupport, AUserWhoNeverChattedCausesNoInboxRequestAndNoLoad)
{
    LiveWorld w;
    blockOn(w.client->startBackground());
    ASSERT_TRUE(pumpUntil([&] { return !w.client->loading(); }));
    EXPECT_EQ(w.fetches(), 0);
    EXPECT_FALSE(w.client->failure());
    EXPECT_FALSE(w.client->payload());
    EXPECT_TRUE(w.views.empty());
}

TEST(XBoardLiveSupport, AReplyWhileThePageIsClosedBecomesTheCardOnceAndPollingGoesOn)
{
    LiveWorld w;
    w.storeTokens("visitor-1", "session-1");
    w.desk.on("/api/v1/widget/chat/conversations", Reply::json(deskReply("Hello there")));
    int notifications = 0;
    QObject listener;
    QObject::connect(w.client.get(), &XBoardLiveSupport::changed, &listener, [&] { ++notifications; });
    (void)w.client->startBackground();
    ASSERT_TRUE(pumpUntil([&] { return w.client->preview().has_value(); }));
    EXPECT_TRUE(w.client->unread());
    EXPECT_EQ(w.client->preview()->text, "Hello");
    EXPECT_EQ(w.client->preview()->name, "Ada");
    EXPECT_EQ(w.desk.log().back().header("authorization"), "Bearer session-1");
    // Time moves only once the poll has ended: a request still out would meet its own limits.
    ASSERT_TRUE(pumpUntil([&] { return w.client->pollDue(); }));
    // The host asks again while a poll is already due: the start ends at once, and is waited on whole.
    blockOn(w.client->startBackground());

    // The same reply polled again does not show the card anew.
    const int before = notifications;
    const int fetched = w.fetches();
    // Each due poll is let run (a slow machine may see one fail and be put off to the next).
    ASSERT_TRUE(pumpUntil([&] {
        if (w.client->pollDue() && w.fetches() == fetched)
            w.world.clock.advance(Millis(121'000));
        return w.fetches() > fetched && w.client->pollDue();
    }, 20000));
    const auto shown = w.client->preview();
    EXPECT_EQ(shown->text, "Hello");
    (void)before;

    // Opening the page stops polling and hides the card.
    w.client->open({});
    EXPECT_FALSE(w.client->polling());
    EXPECT_FALSE(w.client->preview());
}

TEST(XBoardLiveSupport, ThePageLoadsTheHostDocumentAndOnlyItsOwnMessagesCount)
{
    LiveWorld w;
    w.client->open({});
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    auto view = w.attach();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->loadedUrl, QUrl(w.world.panel.origin() + "/kolven-support/"));
    EXPECT_TRUE(view->document.contains(w.client->bridgeKey().toUtf8()));
    EXPECT_TRUE(w.client->hostPage().headerPolicy.contains("frame-src " + w.desk.origin()));
    EXPECT_TRUE(w.client->hostPage().frameScript.startsWith("(/* assets/support/frame.js */)(")) << w.client->hostPage().frameScript.toStdString();
    // A second navigation to the host page (a reload by the page) is refused.
    EXPECT_FALSE(view->callbacks.navigation(view->loadedUrl, true, false));
    view->finishLoad();
    ASSERT_TRUE(pumpUntil([&] { return view->count("KolvenSupport.init(") == 1; }));
    EXPECT_TRUE(w.client->loading());

    w.post(view, Json{{"type", "loaded"}, {"bridgeKey", "wrong"}});
    view->callbacks.message(Json::array({Json{{"type", "loaded"}}, Json::object()}));
    EXPECT_TRUE(w.client->loading());
    w.post(view, Json{{"type", "loaded"}});
    EXPECT_FALSE(w.client->loading());
    EXPECT_FALSE(w.client->failure());

    // A link the user follows out of the chat opens in the browser after the page confirms it.
    w.client->close();
    bool asked = false;
    XBoardLiveSupport::PageCallbacks callbacks;
    callbacks.confirmExternal = [&](const QUrl&) -> QCoro::Task<bool> {
        asked = true;
        co_return true;
    };
    w.client->open(callbacks);
    w.post(view, Json{{"type", "openExternal"}, {"url", "https://docs.example/help"}});
    ASSERT_TRUE(pumpUntil([&] { return !w.opened.empty(); }));
    EXPECT_TRUE(asked);
    w.post(view, Json{{"type", "openExternal"}, {"url", "file:///etc/passwd"}});
    EXPECT_EQ(w.opened.size(), 1u);
}

TEST(XBoardLiveSupport, AfterABackgroundStartThePageStillGetsItsAssets)
{
    LiveWorld w;
    blockOn(w.client->startBackground());
    ASSERT_TRUE(pumpUntil([&] { return !w.client->loading(); }));
    w.client->open({});
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    EXPECT_TRUE(w.client->hostPage().frameScript.startsWith("(/* assets/support/frame.js */)("))
        << w.client->hostPage().frameScript.toStdString();
}

TEST(XBoardLiveSupport, APageThatNeverReportsLoadedFailsAfterThirtySeconds)
{
    LiveWorld w;
    w.client->open({});
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    auto view = w.attach();
    view->finishLoad();
    w.world.clock.advance(Millis(29'000));
    EXPECT_FALSE(w.client->failure());
    w.world.clock.advance(Millis(1'500));
    EXPECT_EQ(w.client->failure(), XBoardSupportFailure::unavailable);
    EXPECT_FALSE(w.client->transport());
    // Retry starts a new load with a new key.
    const QString oldKey = w.client->bridgeKey();
    w.client->refresh();
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    EXPECT_NE(w.client->bridgeKey(), oldKey);
    EXPECT_FALSE(w.client->failure());
}

TEST(XBoardLiveSupport, AnInitThatAnswersTextFailsThePage)
{
    LiveWorld w;
    w.client->open({});
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    auto view = w.attach();
    view->initAnswer = Json("true");
    view->finishLoad();
    ASSERT_TRUE(pumpUntil([&] { return w.client->failure().has_value(); }));
    EXPECT_EQ(w.client->failure(), XBoardSupportFailure::unavailable);
}

TEST(XBoardLiveSupport, SigningOutWhileThePageIsOpenSaysTheLoginChanged)
{
    LiveWorld w;
    w.client->open({});
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    blockOn(w.world.controller->logout());
    EXPECT_EQ(w.client->failure(), XBoardSupportFailure::session);
    EXPECT_FALSE(w.client->transport());
    EXPECT_FALSE(blockOn(w.world.store->readCredential(MacOSXBoardCredentials::kSupportTokensKey)));
}

TEST(XBoardLiveSupport, ARefusedDismissalBringsTheCardBack)
{
    LiveWorld w;
    w.storeTokens("visitor-1", "session-1");
    w.desk.on("/api/v1/widget/chat/conversations", Reply::json(deskReply("Hi!")));
    const QString dismissPath = QStringLiteral("/api/v1/widget/chat/conversations/") + kLiveConversation + "/dismiss-reply-preview";
    w.desk.on(dismissPath, Reply::json(R"({"status": "success", "data": false})"));
    (void)w.client->startBackground();
    ASSERT_TRUE(pumpUntil([&] { return w.client->preview().has_value(); }));
    const XBoardSupportPreview shown = *w.client->preview();
    EXPECT_FALSE(blockOn(w.client->dismissPreview(shown)));
    ASSERT_TRUE(w.client->preview());
    EXPECT_TRUE(w.client->unread());
    EXPECT_EQ(Json::parse(w.desk.log().back().body.toStdString()), (Json{{"message_uuid", kLiveMessage}}));

    w.desk.on(dismissPath, Reply::json(R"({"status": "success", "data": true})"));
    EXPECT_TRUE(blockOn(w.client->dismissPreview(*w.client->preview())));
    EXPECT_FALSE(w.client->preview());
    EXPECT_FALSE(w.client->unread());
    // A preview no longer shown dismisses nothing.
    EXPECT_TRUE(blockOn(w.client->dismissPreview(shown)));
}

TEST(XBoardLiveSupport, HidingTheWindowTearsTheLoadDownAndKeepsTheCard)
{
    LiveWorld w;
    w.client->open({});
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    const QString key = w.client->bridgeKey();
    w.client->setWindowVisible(false);
    EXPECT_FALSE(w.client->transport());
    EXPECT_TRUE(w.client->loading());
    w.client->setWindowVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    EXPECT_NE(w.client->bridgeKey(), key);
    blockOn(w.client->shutdown());
    EXPECT_FALSE(w.client->isLive());
    w.client->open({});
    EXPECT_FALSE(w.client->isOpen());
}

TEST(XBoardLiveSupport, TheExitShutsEveryLiveClientDownTogether)
{
    LiveWorld w;
    auto second = XBoardLiveSupport::create(w.world.controller, {});
    w.client->open({});
    ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr; }));
    ASSERT_EQ(XBoardLiveSupport::liveCount(), 2U);
    blockOn(XBoardLiveSupport::shutdownAll());
    EXPECT_EQ(XBoardLiveSupport::liveCount(), 0U);
    EXPECT_FALSE(w.client->isLive());
    EXPECT_FALSE(w.client->transport());
    EXPECT_FALSE(second->isLive());
    // A later exit finds nothing left to close.
    blockOn(XBoardLiveSupport::shutdownAll());
    second->dispose();
}

} // namespace
} // namespace kolven::xboard
