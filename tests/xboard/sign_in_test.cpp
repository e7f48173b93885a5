/*
 * Exercises the panel controller's sign-in side: guest settings, e-mail codes, password reset,
 * login, the remembered login, and disposal while requests are in flight. Most tests build a
 * PanelWorld, script replies by path on its local panel, run the controller's coroutines to their
 * end with blockOn, then compare the controller's state, the panel's request log and the stored
 * credentials. Guest calls are refused until finishInitialization has run, so the order of the
 * set-up calls matters. Some failures are thrown to the caller and others are left in error(), and
 * the tests check each in its own way.
 */
#include "panel_support.h"

#include "xboard/auth_settings.h"
#include "xboard/controller.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::PanelWorld;
using testing::Reply;

// Runs the task to its end and turns a thrown XBoardException into its failure code. The task's
// value is discarded, so nullopt only says that nothing was thrown. Other exception types pass
// through and fail the test.
template<typename T>
std::optional<XBoardFailure> signInFailureOf(QCoro::Task<T> task)
{
    try {
        (void)blockOn(std::move(task));
    } catch (const XBoardException& e) {
        return e.failure();
    }
    return std::nullopt;
}

TEST(XBoardAuthSettings, TruthTablesOfTheRegistrationSettings)
{
    struct Case {
        Json value;
        bool on;
    };
    // Only JSON true, the integer 1 and the text "1" switch a setting on. The near misses matter:
    // "true" as text, 2 and the floating-point 1.0 read as off, so a loose numeric or truthiness
    // conversion would break these rows.
    const Case cases[] = {{true, true}, {1, true}, {"1", true}, {"true", false}, {2, false}, {false, false}, {0, false},
        {Json(), false}, {1.0, false}};
    for (const auto& c : cases) {
        const auto s = XBoardAuthSettings::fromJson(Json{{"is_email_verify", c.value}, {"is_invite_force", c.value}});
        EXPECT_EQ(s.emailVerify, c.on) << c.value.dump();
        EXPECT_EQ(s.inviteForce, c.on) << c.value.dump();
        EXPECT_EQ(XBoardAuthSettings::fromJson(Json{{"is_recaptcha", c.value}}).captcha, c.on) << c.value.dump();
    }
    // An absent key reads like null: off, without an exception.
    EXPECT_FALSE(XBoardAuthSettings::fromJson(Json::object()).emailVerify);

    // The first entry is trimmed, loses its "@" and is lowered to "example.com", which makes the
    // second a duplicate. The empty text, the number 5 and the bare "@" leave no suffix and are
    // dropped, so one entry remains of five.
    const auto suffixes = XBoardAuthSettings::fromJson(
        Json{{"email_whitelist_suffix", Json::array({"  @Example.COM ", "example.com", "", 5, "@"})}});
    EXPECT_EQ(suffixes.emailSuffixes, QStringList{"example.com"});
    // A bare string is not taken as a list of one; it gives an empty list and no exception.
    EXPECT_TRUE(XBoardAuthSettings::fromJson(Json{{"email_whitelist_suffix", "example.com"}}).emailSuffixes.isEmpty());

    // Only an https address without user info is kept. Plain http, an embedded "u:p@", null and
    // empty text give no link instead of an error.
    const std::pair<Json, std::optional<QString>> terms[] = {{"https://p.example/tos", QString("https://p.example/tos")},
        {"http://p.example/tos", std::nullopt}, {"https://u:p@p.example/tos", std::nullopt}, {Json(), std::nullopt},
        {"", std::nullopt}};
    for (const auto& [value, expected] : terms)
        EXPECT_EQ(XBoardAuthSettings::fromJson(Json{{"tos_url", value}}).termsUrl, expected) << value.dump();

    // The authorization comes back unchanged, outer spaces included. A line break, text of spaces
    // only, a number and null all throw.
    EXPECT_EQ(xboardAuthorizationOf(Json{{"auth_data", " Bearer a "}}), " Bearer a ");
    for (const Json& bad : {Json("Bearer a\n"), Json("  "), Json(5), Json()})
        EXPECT_THROW((void)xboardAuthorizationOf(Json{{"auth_data", bad}}), XBoardException) << bad.dump();
}

TEST(XBoardSignIn, GuestCallsWaitForStartUpAndMapThePanelsAnswers)
{
    PanelWorld w;
    w.panel.on(w.api("guest/comm/config"), Reply::json(R"({"data": {"is_email_verify": "1", "tos_url": "https://p.example/t"}})"));
    EXPECT_EQ(signInFailureOf(w.controller->authSettings()), XBoardFailure::response); // still starting
    EXPECT_TRUE(w.panel.log().empty());
    w.controller->finishInitialization();
    const XBoardAuthSettings settings = blockOn(w.controller->authSettings());
    EXPECT_TRUE(settings.emailVerify);
    EXPECT_EQ(settings.termsUrl, QString("https://p.example/t"));

    w.panel.on(w.api("passport/comm/sendEmailVerify"), Reply::json(R"({"data": true})"));
    // The address is trimmed before it is sent. Comparing parsed JSON keeps key order out of this
    // check.
    blockOn(w.controller->sendEmailCode("  a@b.c "));
    EXPECT_EQ(Json::parse(w.panel.log().back().body.toStdString()), (Json{{"email", "a@b.c"}}));
    // This reply has status 200, yet the reset must fail: success depends on the value of "data",
    // not on the HTTP status alone.
    w.panel.on(w.api("passport/auth/forget"), Reply::json(R"({"data": false})"));
    EXPECT_EQ(signInFailureOf(w.controller->resetPassword("a@b.c", " 123 ", " new ")), XBoardFailure::response);
    // The raw text is compared, so key order counts here. The code " 123 " is trimmed to "123",
    // while the password keeps its spaces because they may belong to it.
    EXPECT_EQ(w.panel.log().back().body, R"({"email":"a@b.c","password":" new ","email_code":"123"})");
    // A failed guest call reaches its caller as an exception and leaves the controller's own error
    // untouched.
    EXPECT_EQ(w.controller->error(), std::nullopt);
}

TEST(XBoardSignIn, LoginFailuresAreRecordedOnTheController)
{
    PanelWorld w;
    w.servePanel();
    w.controller->finishInitialization();
    // login does not throw; it leaves its failure in error(). An e-mail of spaces only or an empty
    // password is refused before any request, which the empty log below proves.
    blockOn(w.controller->login("   ", "secret", false));
    EXPECT_EQ(w.controller->error(), XBoardFailure::credentials);
    blockOn(w.controller->login("a@b.c", "", false));
    EXPECT_EQ(w.controller->error(), XBoardFailure::credentials);
    EXPECT_TRUE(w.panel.log().empty());

    struct Case {
        Reply reply;
        XBoardFailure failure;
        std::optional<QString> message;
    };
    // Statuses 401, 422 and 400 count as wrong credentials and 500 as a bad response. The last two
    // rows have status 200 but still fail: one authorization holds a line break once its JSON
    // escape is decoded, the other answer says "status": false. The panel's text is passed on for
    // 422 and 500 here, but not for 401 or when it contains a link.
    const Case cases[] = {{Reply::json(R"({"message": "wrong"})", 401), XBoardFailure::credentials, std::nullopt},
        {Reply::json(R"({"message": "wrong password"})", 422), XBoardFailure::credentials, QString("wrong password")},
        {Reply::json(R"({"message": "see https://x"})", 400), XBoardFailure::credentials, std::nullopt},
        {Reply::json(R"({"message": "busy"})", 500), XBoardFailure::response, QString("busy")},
        {Reply::json(R"({"data": {"auth_data": "a\nb"}})"), XBoardFailure::response, std::nullopt},
        {Reply::json(R"({"status": false, "data": {}})"), XBoardFailure::response, std::nullopt}};
    // One controller serves all rows, so a row that expects no message after one that had "wrong
    // password" or "busy" also shows that old text does not linger.
    for (const auto& c : cases) {
        w.panel.on(w.api("passport/auth/login"), c.reply);
        blockOn(w.controller->login("a@b.c", "secret", false));
        EXPECT_EQ(w.controller->error(), c.failure) << c.reply.body.toStdString();
        EXPECT_EQ(w.controller->errorMessage(), c.message) << c.reply.body.toStdString();
        EXPECT_FALSE(w.controller->session());
    }
}

// The steps share one store and one controller, and each starts from the record the previous one
// left, so they cannot be reordered freely.
TEST(XBoardSignIn, RememberedLoginRules)
{
    PanelWorld w;
    w.servePanel();
    w.controller->finishInitialization();
    const QString panel = w.config.identity();
    // Kept for another panel: a sign-in without the flag erases it.
    blockOn(w.store->writeRememberedLogin("https://other.example/api/v1", "x@y.z", "pw"));
    blockOn(w.controller->login(" User@Example.com ", "secret", false));
    // Reads the raw credential, because readRememberedLogin could return nothing merely because
    // the record belongs to another panel.
    EXPECT_FALSE(blockOn(w.credentials->read(MacOSXBoardCredentials::kRememberedLoginKey)));
    blockOn(w.controller->logout());

    // The e-mail is trimmed but keeps its letter case; the password keeps its outer spaces.
    blockOn(w.controller->login(" User@Example.com ", " pass word ", true));
    ASSERT_TRUE(w.controller->session());
    EXPECT_EQ(w.controller->session()->email, "User@Example.com");
    EXPECT_EQ(blockOn(w.controller->readRememberedLogin()), (XBoardRememberedLogin{"User@Example.com", " pass word "}));
    // On disk it is sealed, never plain.
    QFile file(w.dir.path() + "/xboard-credentials/" + MacOSXBoardCredentials::kRememberedLoginKey + ".enc");
    // Must stop the test on failure: an unopened file reads as empty, and the check below would
    // then pass without proving anything.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("pass word"));

    // Another API prefix is another panel address: the record is not offered there.
    auto other = XBoardController::create(w.config.withServer(w.panel.origin(), "/api/v2"), w.profiles, w.store);
    other->finishInitialization();
    // Both controllers share the same store, so only the differing address can hide the record.
    EXPECT_EQ(blockOn(other->readRememberedLogin()), std::nullopt);
    other->dispose();

    // A password change updates the record of the same e-mail in any letter case.
    w.panel.on(w.api("user/changePassword"), Reply::json(R"({"data": true})"));
    blockOn(w.store->writeRememberedLogin(panel, "user@example.COM", "old"));
    // The new password is the first argument and the old one the second, as the request body below
    // confirms.
    blockOn(w.controller->changePassword("n3w", "old"));
    EXPECT_EQ(Json::parse(w.panel.log().back().body.toStdString()), (Json{{"old_password", "old"}, {"new_password", "n3w"}}));
    // The record keeps its own spelling of the e-mail; only the password is replaced.
    EXPECT_EQ(blockOn(w.controller->readRememberedLogin()), (XBoardRememberedLogin{"user@example.COM", "n3w"}));
    // A record of another e-mail stays as it is.
    blockOn(w.store->writeRememberedLogin(panel, "someone@else.org", "keep"));
    blockOn(w.controller->changePassword("n4w", "n3w"));
    EXPECT_EQ(blockOn(w.controller->readRememberedLogin()), (XBoardRememberedLogin{"someone@else.org", "keep"}));
    // Sign-out keeps the remembered login; forgetting removes it.
    blockOn(w.controller->logout());
    EXPECT_TRUE(blockOn(w.controller->readRememberedLogin()));
    blockOn(w.controller->forgetRememberedLogin());
    EXPECT_FALSE(blockOn(w.controller->readRememberedLogin()));
    // The logout above ended the session, so the call throws unauthorized instead of asking the
    // panel.
    EXPECT_EQ(signInFailureOf(w.controller->changePassword("a", "b")), XBoardFailure::unauthorized);
}

TEST(XBoardSignIn, ANewAuthorizationDropsTheOldSupportTokens)
{
    PanelWorld w;
    w.servePanel();
    const QString tokens = MacOSXBoardCredentials::kSupportTokensKey;
    w.signIn();
    const auto first = w.controller->session();
    // Lets the sign-in's own storage work finish before the tokens are planted, so that a late
    // write cannot affect them.
    blockOn(w.controller->storageSettled());
    blockOn(w.store->writeCredential(tokens, R"({"token": "t"})"));
    // The refresh rewrites the same session (same hands): the tokens stay.
    blockOn(w.controller->refresh());
    blockOn(w.controller->storageSettled());
    EXPECT_TRUE(blockOn(w.store->readCredential(tokens)));

    blockOn(w.controller->logout());
    // Puts the tokens back after the logout, together with the first session below, so the next
    // login meets leftovers of an older authorization.
    blockOn(w.store->writeCredential(tokens, R"({"token": "t"})"));
    blockOn(w.store->writeSession(first->encode())); // a stale copy on disk
    w.panel.on(w.api("passport/auth/login"), Reply::json(R"({"data": {"auth_data": "Bearer newer"}})"));
    blockOn(w.controller->login("user@example.com", "secret", false));
    ASSERT_TRUE(w.controller->session());
    EXPECT_EQ(w.controller->session()->authorization, "Bearer newer");
    // The new login gets a profile of its own and does not take over the id of the first session.
    EXPECT_NE(w.controller->session()->profileId, first->profileId);
    EXPECT_FALSE(blockOn(w.store->readCredential(tokens)));
    const auto stored = XBoardSession::decode(*blockOn(w.store->readSession()), w.clock.wallClockMs());
    EXPECT_EQ(stored.authorization, "Bearer newer");
}

TEST(XBoardSignIn, ClosingCancelsEverythingInFlight)
{
    PanelWorld w;
    w.servePanel();
    w.signIn();
    // The fourth field of Reply is hold: the panel logs the request but leaves it unanswered,
    // which keeps it in flight.
    w.panel.on(w.api("user/info"), Reply{200, {}, {}, true});
    w.panel.on(w.api("guest/comm/config"), Reply{200, {}, {}, true});
    int notified = 0;
    QObject listener;
    QObject::connect(w.controller.get(), &XBoardController::changed, &listener, [&] { ++notified; });
    // QCoro tasks start when they are called, so both requests are under way before anything
    // awaits them.
    auto request = w.controller->request("user/info");
    auto guest = w.controller->authSettings();
    // Closing before both requests have reached the panel would not test the cancelling of open
    // connections.
    ASSERT_TRUE(testing::pumpUntil([&] { return w.panel.heldCount() == 2; }));
    w.controller->dispose();
    // The same closing ends the two calls differently: the signed-in request as unauthorized, the
    // guest call as a bad response.
    EXPECT_EQ(signInFailureOf(std::move(request)), XBoardFailure::unauthorized);
    EXPECT_EQ(signInFailureOf(std::move(guest)), XBoardFailure::response);
    // The client must really drop both connections, not just ignore their answers.
    EXPECT_TRUE(testing::pumpUntil([&] { return w.panel.abandoned() == 2; }));
    // A refresh after disposal returns without throwing and emits no change.
    blockOn(w.controller->refresh());
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(w.controller->pendingRequests(), 0);
    EXPECT_EQ(blockOn(w.controller->readRememberedLogin()), std::nullopt);
}

TEST(XBoardSignIn, ClosingDuringASignInLeavesNoSessionAndNoRememberedLogin)
{
    PanelWorld w;
    w.servePanel();
    w.controller->finishInitialization();
    w.panel.on(w.api("passport/auth/login"), Reply{200, {}, {}, true});
    auto login = w.controller->login("user@example.com", "secret", true);
    ASSERT_TRUE(testing::pumpUntil([&] { return w.panel.heldCount() == 1; }));
    w.controller->dispose();
    // The interrupted login still finishes normally and throws nothing; its remember flag was set,
    // so the checks below would catch a late write.
    blockOn(std::move(login));
    EXPECT_FALSE(w.controller->session());
    EXPECT_FALSE(blockOn(w.store->readSession()));
    EXPECT_FALSE(blockOn(w.credentials->read(MacOSXBoardCredentials::kRememberedLoginKey)));
}

} // namespace
} // namespace kolven::xboard
