#include "panel_support.h"

#include "xboard/support_inbox.h"
#include "xboard/support_session.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::PanelWorld;
using testing::Reply;
using testing::StandInPanel;

// Lower case here; other tests pass the same identifier in upper case to show that the case does
// not matter.
const char* kSessionInbox = "6f1c2a3b-0d4e-4f50-8a6b-7c8d9e0f1a2b";

// Gives the kind of failure, or no value if nothing was thrown; other exceptions pass through and
// fail the test.
std::optional<XBoardFailure> panelFailureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const XBoardException& e) {
        return e.failure();
    }
    return std::nullopt;
}

// A signed-in account on the stand-in panel, with its support desk on another origin.
struct SupportWorld {
    // The world's configuration needs the desk's origin, so the desk has to exist before the world
    // is built.
    explicit SupportWorld(Json support = Json::object(), bool signIn = true)
        : world(extensionsFor(desk, std::move(support)))
    {
        world.servePanel();
        // By default the panel has no identity configuration, so sessions load unsigned until
        // signedIdentity() puts an answer here.
        world.panel.on(world.api("support-sync-lite/config"), Reply::json(R"({"message": "not found"})", 404));
        if (signIn)
            world.signIn();
    }
    static Json extensionsFor(const StandInPanel& desk, Json support)
    {
        Json live{{"baseURL", desk.origin().toStdString()}, {"inboxID", kSessionInbox}, {"timezone", "Europe/Berlin"}};
        // Entries given by the test replace the defaults of the same name, so a case states only
        // what it changes.
        for (auto it = support.begin(); it != support.end(); ++it)
            live[it.key()] = it.value();
        return Json{{"liveSupport", live}};
    }
    void signedIdentity(Json config = Json())
    {
        // The trailing slash and the upper-case identifier differ from the settings on purpose:
        // the session has to accept them as the same desk and inbox.
        if (config.is_null())
            config = Json{{"identityEnabled", true}, {"baseURL", desk.origin().toStdString() + "/"}, {"inboxID", "6F1C2A3B-0D4E-4F50-8A6B-7C8D9E0F1A2B"}};
        world.panel.on(world.api("support-sync-lite/config"), Reply::json(QByteArray::fromStdString(Json{{"data", config}}.dump())));
    }
    // A new session object on the shared controller with each call, so a test can tell what
    // outlives a session.
    std::shared_ptr<XBoardSupportSession> session(bool guest = false) { return XBoardSupportSession::create(world.controller, guest); }

    // Has to stay above the world, whose initialiser reads this member.
    StandInPanel desk;
    PanelWorld world;
};

TEST(XBoardSupportSettings, ComeFromTheExtensionsWithTheirDefaults)
{
    const auto settingsFor = [](Json extensions, Json document = Json::object()) {
        document["RemoteHosts"] = Json::array({"https://panel.example"});
        document["extensions"] = std::move(extensions);
        return XBoardSupportSession::settingsOf(XBoardConfig::fromJson(document));
    };
    const auto given = settingsFor(Json{{"liveSupport", {{"baseURL", "https://desk.example"}, {"inboxID", kSessionInbox}}}});
    EXPECT_EQ(given.baseUrl, Json("https://desk.example"));
    // Support counts as enabled when the settings do not mention it.
    EXPECT_TRUE(given.isEnabled());
    EXPECT_EQ(given.timezone, Json("Asia/Shanghai"));
    // The client document's "SupportApi" names the desk over the support map's own.
    const auto overridden = settingsFor(Json{{"liveSupport", {{"baseURL", "https://desk.example"}, {"enabled", false}}}},
        Json{{"SupportApi", "https://api.desk.example"}});
    EXPECT_EQ(overridden.baseUrl, Json("https://api.desk.example"));
    EXPECT_FALSE(overridden.isEnabled());
    const auto notAMap = settingsFor(Json{{"liveSupport", "on"}});
    // A value that is not a map is treated like missing settings and raises no error.
    EXPECT_TRUE(notAMap.baseUrl.is_null() && notAMap.enabled.is_null() && notAMap.inboxId.is_null());
}

TEST(XBoardSupportSession, AnUnsignedLoadCarriesTheAccountAsContactAttributes)
{
    SupportWorld w;
    auto session = w.session();
    const XBoardSupportPayload payload = blockOn(session->load());
    EXPECT_EQ(payload.baseUrl, w.desk.origin());
    // The page's address lies on the panel's origin, while the desk it frames is on another.
    EXPECT_EQ(payload.hostUri, w.world.panel.origin() + "/kolven-support/");
    EXPECT_EQ(payload.inboxId, kSessionInbox);
    EXPECT_EQ(payload.timezone, "Europe/Berlin");
    EXPECT_FALSE(payload.isSigned);
    EXPECT_FALSE(payload.tokens);
    EXPECT_EQ(payload.profile["email"], "user@example.com");
    const Json& attributes = payload.profile["contact_custom_attributes"];
    // Traffic is sent as readable text with two decimals and a unit, not as a byte count.
    EXPECT_EQ(attributes["xboard_used_traffic"], "0.03 KB");
    EXPECT_EQ(attributes["xboard_total_traffic"], "0.98 KB");
    EXPECT_EQ(attributes["xboard_plan"], "Pro");
    // The expiry is written in UTC with milliseconds; only the ending is compared.
    EXPECT_TRUE(QString::fromStdString(attributes["xboard_expires_at"].get<std::string>()).endsWith(".000Z"));
    // Nothing to continue yet: a background restore brings nothing.
    EXPECT_FALSE(blockOn(w.session()->restore()));
}

TEST(XBoardSupportSession, EndpointChecksRefuseWhatCannotServe)
{
    struct Case {
        const char* name;
        Json support;
        bool loads;
    };
    // The first two rows have to load. The others fail on a single setting, among them an
    // identifier with its first character cut off and a switch given as text, which is not taken
    // for true.
    const std::vector<Case> cases = {
        {"an upper-case inbox", Json{{"inboxID", "6F1C2A3B-0D4E-4F50-8A6B-7C8D9E0F1A2B"}}, true},
        {"a three-part time zone", Json{{"timezone", "America/Argentina/Buenos_Aires"}}, true},
        {"a 35-character inbox", Json{{"inboxID", std::string(kSessionInbox).substr(1)}}, false},
        {"a time zone with a space", Json{{"timezone", "Asia Shanghai"}}, false},
        {"a desk with a path", Json{{"baseURL", "https://desk.example/chat"}}, false},
        {"a plain-HTTP desk", Json{{"baseURL", "http://desk.example"}}, false},
        {"support switched off", Json{{"enabled", false}}, false},
        {"\"true\" as text", Json{{"enabled", "true"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row, so that neither settings nor tokens carry over.
        SupportWorld w(c.support);
        EXPECT_EQ(panelFailureOf([&] { (void)blockOn(w.session()->load()); }),
            c.loads ? std::nullopt : std::optional(XBoardFailure::response));
    }
    // The desk on the panel's own origin could read the panel's pages.
    PanelWorld own;
    own.servePanel();
    own.signIn();
    const Json live{{"baseURL", own.panel.origin().toStdString()}, {"inboxID", kSessionInbox}};
    ASSERT_TRUE(own.controller->applyRemoteConfig(testing::panelConfig(own.panel.origin(), Json{{"liveSupport", live}})));
    // The new configuration must leave the account signed in; otherwise the load below could fail
    // for lack of a session and say nothing about the origin.
    ASSERT_TRUE(own.controller->session());
    EXPECT_EQ(panelFailureOf([&] { (void)blockOn(XBoardSupportSession::create(own.controller)->load()); }), XBoardFailure::response);
}


TEST(XBoardSupportSession, SignedIdentityIsAskedOnceAMinuteAndIssuedWithTheAuthorization)
{
    SupportWorld w;
    w.signedIdentity();
    w.world.panel.on(w.world.api("support-sync-lite/identity"), Reply::json(R"({"data": {"jwt": "aaa.bbb.ccc"}})"));
    auto session = w.session();
    const XBoardSupportPayload payload = blockOn(session->load());
    // The default answer from signedIdentity() matches the settings despite its slash and
    // upper-case letters, so the session is signed.
    EXPECT_TRUE(payload.isSigned);
    EXPECT_TRUE(payload.profile.empty()); // no contact data leaves the application
    EXPECT_EQ(blockOn(session->issueIdentity()), "aaa.bbb.ccc");
    const auto& identity = w.world.panel.log().back();
    EXPECT_EQ(identity.path, "/api/v1/support-sync-lite/identity");
    // The identity request has to carry the account's authorization, as the panel vouches for
    // whoever that names.
    EXPECT_EQ(identity.header("authorization"), "Bearer fresh");
    (void)blockOn(w.session()->load());
    // Two sessions have loaded by now but the panel was asked once, so the answer is shared
    // between sessions.
    EXPECT_EQ(w.world.panel.count(w.world.api("support-sync-lite/config")), 1);
    // One second more than a minute, enough for the kept answer to run out.
    w.world.clock.advance(runtime::Millis(61'000));
    (void)blockOn(w.session()->load());
    EXPECT_EQ(w.world.panel.count(w.world.api("support-sync-lite/config")), 2);
    // A configuration that does not turn identity on is asked for anew each time.
    SupportWorld u;
    (void)blockOn(u.session()->load());
    (void)blockOn(u.session()->load());
    // Two loads give two requests, so identity that gets switched on is noticed at the next load.
    EXPECT_EQ(u.world.panel.count(u.world.api("support-sync-lite/config")), 2);
    // Without signed identity in the configuration there is nothing to issue.
    EXPECT_EQ(panelFailureOf([&] { (void)blockOn(u.session()->issueIdentity()); }), XBoardFailure::response);
}

TEST(XBoardSupportSession, ASupportSyncAnswerOfTheWrongShapeIsAResponseFailure)
{
    // The first configuration has its switch as text; the second is well formed but names another
    // desk than the settings do, which must not receive this account's identity.
    for (const Json& config : {Json{{"identityEnabled", "true"}}, Json{{"identityEnabled", true}, {"baseURL", "https://other.example"}, {"inboxID", kSessionInbox}}}) {
        SCOPED_TRACE(config.dump());
        SupportWorld w;
        w.signedIdentity(config);
        EXPECT_EQ(panelFailureOf([&] { (void)blockOn(w.session()->load()); }), XBoardFailure::response);
    }
    SupportWorld w;
    w.signedIdentity();
    // The configuration promises identity but the endpoint is missing, so loading still works and
    // only the issuing fails.
    w.world.panel.on(w.world.api("support-sync-lite/identity"), Reply::json(R"({"message": "no"})", 404));
    auto session = w.session();
    (void)blockOn(session->load());
    EXPECT_EQ(panelFailureOf([&] { (void)blockOn(session->issueIdentity()); }), XBoardFailure::response);
}

TEST(XBoardSupportSession, PageTokensAreKeptPerSignInAndEmptyOnesRemoveTheCredential)
{
    SupportWorld w;
    auto session = w.session();
    (void)blockOn(session->load());
    // A visitor token with an empty session token: the state before the desk has accepted the
    // visitor.
    blockOn(session->saveTokens(XBoardSupportTokens("visitor-1", QString())));
    // Read through a new session, which shows that the tokens come from the store and not from the
    // object that saved them.
    const auto inbox = blockOn(w.session()->readInbox(std::nullopt));
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->token, "visitor-1");
    EXPECT_FALSE(inbox->isSigned);
    const auto restored = blockOn(w.session()->restore());
    EXPECT_FALSE(restored) << "a visitor token alone is no conversation to continue";

    // The inbox accepted the visitor token: it becomes the session token.
    auto reader = w.session();
    const auto read = blockOn(reader->readInbox(false));
    // Hands back the tokens as they were read, together with the one the inbox accepted. From here
    // on restore() has a conversation to return to, where it found none above.
    blockOn(reader->saveInboxToken("visitor-1", read->tokens, [] { return true; }));
    EXPECT_EQ(blockOn(w.session()->readInbox(false))->token, "visitor-1");
    ASSERT_TRUE(blockOn(w.session()->restore()));

    // Signed tokens may not carry a session token; mismatched modes are refused.
    EXPECT_EQ(panelFailureOf([&] { blockOn(session->saveTokens(XBoardSupportTokens(QString(), "s", true))); }), XBoardFailure::response);
    blockOn(session->saveTokens(XBoardSupportTokens(QString(), QString())));
    // Saving two empty tokens removes the stored entry; no empty one stays behind.
    EXPECT_FALSE(blockOn(w.world.store->readCredential(MacOSXBoardCredentials::kSupportTokensKey)));
    // The constructor itself refuses a token with a space, so such a value never reaches the
    // store.
    EXPECT_EQ(panelFailureOf([] { XBoardSupportTokens("with space", QString()); }), XBoardFailure::response);
}

TEST(XBoardSupportSession, AChangedAccountMakesEveryLaterStepUnauthorized)
{
    SupportWorld w;
    auto session = w.session();
    (void)blockOn(session->load());
    EXPECT_TRUE(session->isCurrent());
    // Signs out through the controller, behind the back of a session that has already loaded.
    blockOn(w.world.controller->logout());
    EXPECT_FALSE(session->isCurrent());
    // The session stays bound to the account it was created for, so loading and saving fail and
    // nothing is stored for whoever comes next.
    EXPECT_EQ(panelFailureOf([&] { (void)blockOn(session->load()); }), XBoardFailure::unauthorized);
    EXPECT_EQ(panelFailureOf([&] { blockOn(session->saveTokens(XBoardSupportTokens("v", QString()))); }), XBoardFailure::unauthorized);
    // A guest session serves the signed-out user.
    auto guest = w.session(true);
    // A guest session is current while nobody is signed in, and it can load although there are no
    // tokens, no conversation and no inbox to read.
    EXPECT_TRUE(guest->isCurrent());
    EXPECT_FALSE(blockOn(guest->load()).tokens);
    EXPECT_FALSE(blockOn(guest->restore()));
    EXPECT_FALSE(blockOn(guest->readInbox(std::nullopt)));
}

TEST(XBoardSupportTexts, PlanName)
{
    // Names are cut to 256 characters. A name of control characters alone leaves nothing and
    // becomes "--", like a missing one, while a line break between words becomes a space.
    EXPECT_EQ(supportPlanName(QString(300, 'a')), QString(256, 'a'));
    EXPECT_EQ(supportPlanName(QString("\x01\x02\t")), "--");
    EXPECT_EQ(supportPlanName(std::nullopt), "--");
    EXPECT_EQ(supportPlanName(QString(" Pro\nPlus ")), "Pro Plus");
}

} // namespace
} // namespace kolven::xboard
