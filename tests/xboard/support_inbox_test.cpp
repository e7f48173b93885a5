#include "panel_support.h"

#include "xboard/support_inbox.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::Reply;
using testing::StandInPanel;
using testing::TestAuthority;

// Upper-case letters on purpose: the request test expects the identifier in its header exactly as
// written here.
const QString kDeskInbox = QStringLiteral("6F1C2A3B-0D4E-4F50-8A6B-7C8D9E0F1A2B");
const QString kConversation = QStringLiteral("11111111-2222-4333-8444-555555555555");

std::shared_ptr<XBoardSupportInbox> trustingInbox()
{
    auto options = XBoardSupportInbox::defaultOptions();
    options.trustedCaPem = TestAuthority::get().caPem;
    return std::make_shared<XBoardSupportInbox>(options);
}

// The envelope around a desk answer: a status of "success" and the payload under "data".
QByteArray conversations(const Json& data)
{
    return QByteArray::fromStdString(Json{{"status", "success"}, {"data", data}}.dump());
}

// The identifier text is the same for each reply, so tests that need to tell replies apart use the
// time, the number or the text. The avatar is a path without a host, as the decoder has to
// complete it.
Json agentReply(const char* text, const char* at = "2026-12-19T10:00:00Z", int id = 1)
{
    return Json{{"uuid", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}, {"id", id}, {"created_at", at}, {"text_content", text},
        {"author", {{"type", "agent"}, {"first_name", "Ada"}, {"last_name", "Lin"}, {"avatar_url", "/avatars/ada.png"}}}};
}

// The count stays 1 however many messages are passed in.
Json unreadConversation(Json messages)
{
    return Json{{"uuid", kConversation.toStdString()}, {"unread_message_count", 1}, {"unread_messages", std::move(messages)}};
}

// No value means that nothing was thrown. An exception of another type passes through and fails
// the test.
std::optional<XBoardSupportInboxFailure> inboxFailureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const XBoardSupportInboxException& e) {
        return e.failure();
    }
    return std::nullopt;
}

TEST(XBoardSupportInboxDecode, TheNewestAgentReplyBecomesAFiveCharacterPreview)
{
    // The doubled space and the line break lie after the fifth character, so the preview text is
    // just "Hello" and is marked as truncated.
    const auto fetched = decodeSupportConversations(
        conversations(Json::array({unreadConversation(Json::array({agentReply("Hello  there\nfriend")}))})),
        QStringLiteral("https://desk.example"));
    // Stops the test here, since the lines below dereference the preview.
    ASSERT_TRUE(fetched.preview);
    EXPECT_TRUE(fetched.unread);
    const Json& p = *fetched.preview;
    EXPECT_EQ(p["conversation"], kConversation.toStdString());
    EXPECT_EQ(p["key"], "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    EXPECT_EQ(p["name"], "Ada Lin");
    EXPECT_EQ(p["avatar"], "https://desk.example/avatars/ada.png");
    EXPECT_EQ(p["text"], "Hello");
    EXPECT_EQ(p["truncated"], true);
    // Without an attachment the key is left out altogether; it is not present as false.
    EXPECT_FALSE(p.contains("attachment"));
    // The keys come in the order the page reads them.
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"conversation", "key", "name", "avatar", "text", "truncated"}));
}

TEST(XBoardSupportInboxDecode, CasesThatShapeThePreview)
{
    struct Case {
        const char* name;
        Json conversation;
        bool unread;
        std::optional<std::string> text; // none: no preview
        bool truncated = false;
    };
    // Only the author type differs from an agent's reply, so that alone has to suppress the
    // preview.
    Json contact = agentReply("from me");
    contact["author"]["type"] = "contact";
    Json html = agentReply("");
    // Leaves only the HTML content, which must not be turned into preview text.
    html.erase("text_content");
    html["content"] = "<p>Hi</p>";
    Json htmlWithFile = html;
    htmlWithFile["attachments"] = Json::array({Json{{"name", "a.png"}}});
    Json badUuid = unreadConversation(Json::array({agentReply("hello")}));
    // The message itself is fine; an unusable conversation identifier still costs the preview but
    // not the unread flag.
    badUuid["uuid"] = "not-a-uuid";
    // Length counts visible characters, not code points. The flag has two code points and the
    // family five, yet with "abc" they make 1 + 1 + 3 = 5 characters, so nothing is cut.
    const std::vector<Case> cases = {
        {"exactly five characters are not truncated", unreadConversation(Json::array({agentReply("Hello")})), true, "Hello"},
        {"a sixth character truncates", unreadConversation(Json::array({agentReply("Hello!")})), true, "Hello", true},
        {"a flag and a family count as one character each",
            unreadConversation(Json::array({agentReply("\U0001F1EF\U0001F1F5\U0001F468\u200D\U0001F469\u200D\U0001F467abc")})),
            true, "\U0001F1EF\U0001F1F5\U0001F468\u200D\U0001F469\u200D\U0001F467abc"},
        {"a contact's own message gives no preview", unreadConversation(Json::array({contact})), true, std::nullopt},
        {"HTML content alone gives no text", unreadConversation(Json::array({html})), true, std::nullopt},
        {"an attachment still gives a preview", unreadConversation(Json::array({htmlWithFile})), true, ""},
        {"an invalid conversation id is unread without a preview", badUuid, true, std::nullopt},
        {"nothing unread", Json{{"uuid", kConversation.toStdString()}, {"unread_message_count", 0}}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fetched = decodeSupportConversations(conversations(Json::array({c.conversation})), "https://desk.example");
        EXPECT_EQ(fetched.unread, c.unread);
        // Has to stop the case on a mismatch, because the block below dereferences the preview
        // whenever a text is expected.
        ASSERT_EQ(fetched.preview.has_value(), c.text.has_value());
        if (c.text) {
            EXPECT_EQ((*fetched.preview)["text"], *c.text);
            EXPECT_EQ((*fetched.preview)["truncated"], c.truncated);
        }
    }
    // The table above checks only text and truncation, so the attachment flag is checked on its
    // own.
    const auto attachment = decodeSupportConversations(
        conversations(Json::array({unreadConversation(Json::array({htmlWithFile}))})), "https://desk.example");
    EXPECT_EQ((*attachment.preview)["attachment"], true);
}

TEST(XBoardSupportInboxDecode, AtTheSameTimeTheLargerMessageIdWins)
{
    Json first = agentReply("first", "2026-12-19T10:00:00Z", 7);
    Json second = agentReply("secnd", "2026-12-19T10:00:00Z", 9);
    // The highest number but an earlier time: it would win if numbers were compared before times.
    // Among the two at ten o'clock, 9 beats 7.
    Json older = agentReply("older", "2026-12-19T09:00:00Z", 99);
    const auto fetched = decodeSupportConversations(
        conversations(Json::array({unreadConversation(Json::array({first, older, second}))})), "https://desk.example");
    EXPECT_EQ((*fetched.preview)["text"], "secnd");
}

TEST(XBoardSupportInboxDecode, AnswersOfTheWrongShapeAreResponseFailures)
{
    // In turn: broken JSON, a status other than success, an object where a list belongs, no data
    // at all, and 600 opened brackets, which are deeply nested as well as incomplete.
    for (const QByteArray& body : {QByteArray("{"), QByteArray(R"({"status": "error", "data": []})"),
             QByteArray(R"({"status": "success", "data": {}})"), QByteArray(R"({"status": "success"})"),
             QByteArray("[") .repeated(600)}) {
        SCOPED_TRACE(body.left(40).toStdString());
        EXPECT_EQ(inboxFailureOf([&] { (void)decodeSupportConversations(body, "https://desk.example"); }),
            XBoardSupportInboxFailure::response);
    }
    // A null in place of the list means no conversations and is not a failure, unlike the missing
    // key above.
    EXPECT_FALSE(decodeSupportConversations(R"({"status": "success", "data": null})", "https://d.example").unread);
    const QByteArray identity = R"({"status": "success", "data": {"identity_provider": "support-sync",
        "session_token": "tok.en", "user": {"user_id": 4, "is_visitor": false}}})";
    EXPECT_EQ(decodeSupportIdentity(identity), "tok.en");
    QByteArray visitor = identity;
    // The replaced text has to match the literal above to the space; otherwise the answer would
    // stay valid and the next check would fail.
    visitor.replace("\"is_visitor\": false", "\"is_visitor\": true");
    // An exchange that ends in a visitor did not sign the user in, so its token must not be handed
    // out.
    EXPECT_EQ(inboxFailureOf([&] { (void)decodeSupportIdentity(visitor); }), XBoardSupportInboxFailure::response);
}

TEST(XBoardSupportInbox, RequestsCarryTheDeskHeadersAndReadTheAnswer)
{
    StandInPanel desk;
    desk.on("/api/v1/widget/chat/conversations",
        Reply::json(conversations(Json::array({unreadConversation(Json::array({agentReply("Hi")}))}))));
    desk.on("/api/v1/widget/chat/auth/exchange",
        Reply::json(R"({"status": "success", "data": {"identity_provider": "support-sync", "session_token": "desk-token",
            "user": {"user_id": 3, "is_visitor": false}}})"));
    auto inbox = trustingInbox();
    const auto fetched = blockOn(inbox->fetch(desk.origin(), kDeskInbox, "visitor-1", nullptr));
    ASSERT_TRUE(fetched.preview);
    // The avatar path is completed with the origin the request went to.
    EXPECT_EQ((*fetched.preview)["avatar"], (desk.origin() + "/avatars/ada.png").toStdString());
    const auto& get = desk.log().back();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.header("authorization"), "Bearer visitor-1");
    EXPECT_EQ(get.header("x-libredesk-inbox-id"), kDeskInbox.toUtf8());
    EXPECT_EQ(get.header("accept"), "application/json");

    // The signed token travels in the body, and no Authorization header is sent with it.
    EXPECT_EQ(blockOn(inbox->exchangeIdentity(desk.origin(), kDeskInbox, "a.b.c", nullptr)), "desk-token");
    const auto& post = desk.log().back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_TRUE(post.header("authorization").isEmpty());
    EXPECT_EQ(Json::parse(post.body.toStdString()), (Json{{"jwt", "a.b.c"}}));
    // Finished requests must leave the count, or it would grow with each call.
    EXPECT_EQ(inbox->inFlight(), 0u);
}

TEST(XBoardSupportInbox, BadArgumentsFailBeforeAnyRequest)
{
    StandInPanel desk;
    auto inbox = trustingInbox();
    // Each row spoils one argument and keeps the others usable: a path, a query, plain HTTP, an
    // identifier of 35 characters where a UUID has 36, a token with a space, and an empty token.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {desk.origin() + "/chat", kDeskInbox, "token"},
        {desk.origin() + "/?q=1", kDeskInbox, "token"},
        {"http://127.0.0.1:1", kDeskInbox, "token"},
        {desk.origin(), kDeskInbox.left(35), "token"},
        {desk.origin(), kDeskInbox, "with space"},
        {desk.origin(), kDeskInbox, QString()},
    };
    for (const auto& [base, id, token] : cases) {
        SCOPED_TRACE((base + " " + id + " " + token).toStdString());
        EXPECT_EQ(inboxFailureOf([&] { (void)blockOn(inbox->fetch(base, id, token, nullptr)); }), XBoardSupportInboxFailure::response);
    }
    // The last argument is not a UUID, while the ones before it are usable.
    EXPECT_EQ(inboxFailureOf([&] {
        blockOn(inbox->dismissReplyPreview(desk.origin(), kDeskInbox, "t", nullptr, kConversation, "nope"));
    }),
        XBoardSupportInboxFailure::response);
    // This is what shows that the arguments were checked first: not one request arrived.
    EXPECT_TRUE(desk.log().empty());
}

TEST(XBoardSupportInbox, StatusesMapToTheKindsTheOwnerActsOn)
{
    StandInPanel desk;
    auto inbox = trustingInbox();
    // The kinds follow from the status: 401 and 410 mean the token no longer counts, 429 and 503
    // are treated like a network problem, and 404 and a redirect are answers the client cannot
    // use.
    const std::vector<std::pair<int, XBoardSupportInboxFailure>> cases = {
        {401, XBoardSupportInboxFailure::expired}, {410, XBoardSupportInboxFailure::expired},
        {429, XBoardSupportInboxFailure::network}, {503, XBoardSupportInboxFailure::network},
        {404, XBoardSupportInboxFailure::response}, {302, XBoardSupportInboxFailure::response}};
    for (const auto& [status, kind] : cases) {
        SCOPED_TRACE(status);
        desk.on("/api/v1/widget/chat/auth/me", Reply::json(R"({"status": "error"})", status));
        EXPECT_EQ(inboxFailureOf([&] { blockOn(inbox->verifyVisitor(desk.origin(), kDeskInbox, "t", nullptr)); }), kind);
    }
    // Here a visitor is the expected answer, the reverse of the identity exchange.
    desk.on("/api/v1/widget/chat/auth/me", Reply::json(R"({"status": "success", "data": {"is_visitor": true}})"));
    EXPECT_EQ(inboxFailureOf([&] { blockOn(inbox->verifyVisitor(desk.origin(), kDeskInbox, "t", nullptr)); }), std::nullopt);
    // Ten bytes over the limit. This counts as a wrong answer, not as a network failure.
    desk.on("/api/v1/widget/chat/auth/me", Reply::json(QByteArray(XBoardSupportInbox::kMaxBodyBytes + 10, ' ')));
    EXPECT_EQ(inboxFailureOf([&] { blockOn(inbox->verifyVisitor(desk.origin(), kDeskInbox, "t", nullptr)); }),
        XBoardSupportInboxFailure::response);
}

TEST(XBoardSupportInbox, TheTwelveSecondLimitIsANetworkFailureWhileCancelAndCloseAreCancelled)
{
    // Created before the inbox, so that the time limit runs on this clock and passes through
    // advance() without real waiting.
    runtime::FakeScheduler clock;
    StandInPanel desk;
    // The last value makes the server hold the answer back, so the request stays open until
    // something interrupts it.
    desk.on("/api/v1/widget/chat/conversations", Reply{200, {}, {}, true});
    auto inbox = trustingInbox();

    // Starts a fetch, interrupts it while the server holds it, and returns the kind of failure it
    // ended with, or no value if it succeeded.
    const auto run = [&](const std::function<void()>& interrupt, std::shared_ptr<CancelToken> cancel) {
        std::optional<XBoardSupportInboxFailure> failure;
        bool done = false;
        // Kept as a named local because the coroutine reads its captures through this object after
        // it has been suspended; a temporary lambda would be gone by then.
        auto task = [&]() -> QCoro::Task<void> {
            try {
                (void)co_await inbox->fetch(desk.origin(), kDeskInbox, "t", cancel);
            } catch (const XBoardSupportInboxException& e) {
                failure = e.failure();
            }
            done = true;
        };
        // QCoro tasks start running at once, so the request is under way before the event loop is
        // pumped below.
        auto running = task();
        // Waits until the server is holding a request, so that the interruption does not come
        // before anything was sent.
        EXPECT_TRUE(testing::pumpUntil([&] { return desk.heldCount() >= 1; }));
        interrupt();
        // The coroutine writes to locals of this function, so it has to finish before they go out
        // of scope.
        EXPECT_TRUE(testing::pumpUntil([&] { return done; }));
        return failure;
    };
    // Advancing by exactly the limit is enough to end the request.
    EXPECT_EQ(run([&] { clock.advance(XBoardSupportInbox::kRequestLimit); }, nullptr), XBoardSupportInboxFailure::network);
    auto cancel = std::make_shared<CancelToken>();
    EXPECT_EQ(run([&] { cancel->cancel(); }, cancel), XBoardSupportInboxFailure::cancelled);
    // Closing has to come last, since the inbox takes no further requests afterwards, as the final
    // check shows.
    EXPECT_EQ(run([&] { inbox->close(); }, nullptr), XBoardSupportInboxFailure::cancelled);
    EXPECT_EQ(inbox->inFlight(), 0u);
    EXPECT_EQ(inboxFailureOf([&] { (void)blockOn(inbox->fetch(desk.origin(), kDeskInbox, "t", nullptr)); }),
        XBoardSupportInboxFailure::cancelled);
}

} // namespace
} // namespace kolven::xboard
