/*
 * Checks the texts users see for enumeration values, delays, locales, network failures and
 * exceptions. The fixture loads English before each test and clears the error hooks afterwards,
 * because both are process-wide state. In the exception test, small error types go through
 * installed hooks, and the message comes from a hook's answer, from the exception's own text or
 * from a localized fallback.
 */
#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "l10n/user_facing_error.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace kolven::l10n {
namespace {

class LabelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::resetLocalization();
        AppLocalizations::load(Locale(QStringLiteral("en")));
    }
    void TearDown() override
    {
        // Hooks stay installed until they are replaced, so without this the ones from the
        // exception test would also answer in tests that run later.
        setUserFacingErrorHooks({});
        testing::resetLocalization();
    }
};

TEST_F(LabelsTest, EnumerationLabels)
{
    EXPECT_EQ(recordFacetKindTitle(RecordFacetKind::network), QStringLiteral("Protocol"));
    EXPECT_EQ(recordFacetKindTitle(RecordFacetKind::rule), QStringLiteral("Rule"));
    EXPECT_EQ(recordFacetKindTitle(RecordFacetKind::level), QStringLiteral("Log level"));
    // These kinds have no title, which is reported as an empty optional and not as an empty
    // string, so a caller can tell the two apart.
    for (RecordFacetKind k : {RecordFacetKind::app, RecordFacetKind::cache, RecordFacetKind::initiator,
                              RecordFacetKind::mitm, RecordFacetKind::proxy, RecordFacetKind::rcode,
                              RecordFacetKind::type})
        EXPECT_FALSE(recordFacetKindTitle(k));
    EXPECT_EQ(dnsQueryInitiatorLabel(DnsQueryInitiator::proxy), QStringLiteral("Proxies"));
    EXPECT_EQ(dnsQueryInitiatorLabel(DnsQueryInitiator::other), QStringLiteral("Other"));
    EXPECT_EQ(proxyCardTypeLabel(ProxyCardType::standard), QStringLiteral("Standard"));
    EXPECT_EQ(proxyCardTypeLabel(ProxyCardType::loose), QStringLiteral("Loose"));
    EXPECT_EQ(proxiesTypeLabel(ProxiesType::tab), QStringLiteral("Tab"));
    EXPECT_EQ(hotActionLabel(HotAction::copyEnv), QStringLiteral("Copy environment variables"));
    EXPECT_EQ(hotActionLabel(HotAction::start), QStringLiteral("Start/Stop"));
    EXPECT_EQ(pageLabel(PageLabel::xboardAccount), QStringLiteral("General settings"));
    EXPECT_EQ(pageLabel(PageLabel::proxies), QStringLiteral("Node list"));
    EXPECT_EQ(pageLabel(PageLabel::dns), QStringLiteral("DNS queries"));
    EXPECT_EQ(colorStyleLabel(ColorStyle::monochrome), QStringLiteral("Monochrome"));
    // Values outside an enumeration have no text rather than another member's.
    EXPECT_TRUE(pageLabel(static_cast<PageLabel>(14)).isEmpty());
    EXPECT_TRUE(hotActionLabel(static_cast<HotAction>(-1)).isEmpty());
    // Of these values only -1 means a timeout; 0 and -2 both read as a failure.
    EXPECT_EQ(delayFailureText(-1), QStringLiteral("Timeout"));
    EXPECT_EQ(delayFailureText(0), QStringLiteral("Failed"));
    EXPECT_EQ(delayFailureText(-2), QStringLiteral("Failed"));
    // Every delay and time in milliseconds reads alike: no grouping sign, a blank, "ms".
    EXPECT_EQ(millisText(1284), QStringLiteral("1284 ms"));
    EXPECT_EQ(delayText(-1), QStringLiteral("Timeout"));
    // The smallest qint64 has no positive counterpart, so code that negated the delay before
    // testing it would overflow here.
    EXPECT_EQ(delayText(std::numeric_limits<qint64>::min()), QStringLiteral("Failed"));
    // A delay that was not measured stays absent instead of turning into a text.
    EXPECT_EQ(delayText(std::nullopt), std::nullopt);

    EXPECT_EQ(localeLabel(Locale(QStringLiteral("zh"), QStringLiteral("CN"))), QStringLiteral("Simplified Chinese"));
    // Without its country Chinese has no label, and the locale's own name comes back, as it does
    // for pt_BR. Japanese is labelled by its language alone.
    EXPECT_EQ(localeLabel(Locale(QStringLiteral("zh"))), QStringLiteral("zh"));
    EXPECT_EQ(localeLabel(Locale(QStringLiteral("pt"), QStringLiteral("BR"))), QStringLiteral("pt_BR"));
    EXPECT_EQ(localeLabel(Locale(QStringLiteral("ja"))), QStringLiteral("Japanese"));
}

TEST_F(LabelsTest, NetworkFailureTexts)
{
    using Kind = NetworkFailure::Kind;
    const AppLocalizations l10n;
    struct Case {
        NetworkFailure failure;
        QString expected;
    };
    // The status picks the text by group: 401 and 407 are both access denied, 410 reads as not
    // found, 429 as rate limited and 503 as a server error. A status outside these groups, here 0,
    // gets the general rejection with its number. A failure of kind other shows its detail or,
    // without one, the unknown-error text.
    const Case cases[] = {
        {{Kind::timeout, 0, {}}, l10n.networkTimeoutError()},
        {{Kind::tls, 0, {}}, l10n.networkTlsError()},
        {{Kind::httpStatus, 401, {}}, l10n.networkAccessDeniedError(401)},
        {{Kind::httpStatus, 407, {}}, l10n.networkAccessDeniedError(407)},
        {{Kind::httpStatus, 410, {}}, l10n.networkNotFoundError(410)},
        {{Kind::httpStatus, 429, {}}, l10n.networkRateLimitedError()},
        {{Kind::httpStatus, 503, {}}, l10n.networkServerError(503)},
        {{Kind::httpStatus, 0, {}}, QStringLiteral("The server rejected the request (HTTP 0)")},
        {{Kind::other, 0, QStringLiteral("socket closed")}, QStringLiteral("Network request failed: socket closed")},
        {{Kind::other, 0, {}}, QStringLiteral("Unknown network error")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(networkFailureMessage(c.failure, l10n), c.expected);
}

// Carries a code beside the message, because the code can replace the message (rule_set_empty
// gives a tip) or let it through (config_rejected shows it as it is).
struct CoreError : std::runtime_error {
    CoreError(const char* code, const char* message) : std::runtime_error(message), code(code) {}
    QString code;
};
struct LaunchBlocked : std::runtime_error {
    LaunchBlocked(int os) : std::runtime_error("launch failed"), os(os) {}
    int os;
};
struct ClientRequestFailed : std::runtime_error {
    ClientRequestFailed(int status) : std::runtime_error("request_bad_response"), status(status) {}
    int status;
};
struct AgeKeyMissing : std::runtime_error {
    AgeKeyMissing() : std::runtime_error("age") {}
};

// Builds a hook that answers for exceptions of type E or derived from it and returns nullopt for
// the rest. An exception_ptr cannot be inspected directly, so the hook rethrows it and lets the
// catch clauses sort it. F must return an optional, since the nullopt branch has to convert to the
// same type.
template<typename E, typename F>
auto whenIs(F f)
{
    // The return type is spelled out because the two branches return different types, which a
    // lambda cannot deduce by itself.
    return [f](const std::exception_ptr& p) -> decltype(f(std::declval<const E&>())) {
        try {
            std::rethrow_exception(p);
        } catch (const E& e) {
            return f(e);
        } catch (...) {
            return std::nullopt;
        }
    };
}

TEST_F(LabelsTest, UserFacingErrorMessagesTakeTheFirstRuleThatApplies)
{
    UserFacingErrorHooks hooks;
    hooks.networkFailure = whenIs<ClientRequestFailed>([](const ClientRequestFailed& e) {
        return std::optional(NetworkFailure{NetworkFailure::Kind::httpStatus, e.status, {}});
    });
    hooks.policyBlockedLaunchCode = whenIs<LaunchBlocked>([](const LaunchBlocked& e) -> std::optional<int> {
        if (e.os == 225 || e.os == 577 || e.os == 1260)
            return e.os;
        return std::nullopt;
    });
    hooks.classify = [](const std::exception_ptr& p) -> std::optional<ErrorFacts> {
        try {
            std::rethrow_exception(p);
        } catch (const CoreError& e) {
            return ErrorFacts{ErrorFacts::Kind::coreMethod, e.code, QString::fromUtf8(e.what()), std::nullopt};
        } catch (const AgeKeyMissing&) {
            return ErrorFacts{ErrorFacts::Kind::ageSecretKeyRequired, {}, {}, std::nullopt};
        } catch (const std::logic_error&) {
            // Fails inside the hook itself: the message function has to survive this and still
            // show the original exception's text, here "hook throws".
            throw std::runtime_error("a hook that fails");
        } catch (...) {
            return std::nullopt;
        }
    };
    setUserFacingErrorHooks(hooks);
    // Created while English is loaded, yet it follows the current locale: after the switch to
    // Russian below, the same object yields Russian text.
    const AppLocalizations l10n;
    // Takes the error by its exact type, since make_exception_ptr copies the static type; a
    // std::exception parameter would slice off the code, os or status that the hooks read.
    auto text = [&](auto error) { return userFacingErrorMessage(std::make_exception_ptr(error), l10n); };

    EXPECT_EQ(text(CoreError("rule_set_mixed", "x")), l10n.ruleSetMixedTip());
    EXPECT_EQ(text(CoreError("rule_set_empty", "x")), l10n.ruleSetEmptyTip());
    EXPECT_EQ(text(CoreError("config_rejected", "the core's own words")), QStringLiteral("the core's own words"));
    EXPECT_EQ(text(ClientRequestFailed(404)), l10n.networkNotFoundError(404));
    EXPECT_EQ(text(LaunchBlocked(1260)), l10n.coreBlockedByPolicyTip(1260));
    EXPECT_TRUE(text(LaunchBlocked(1260)).contains(QStringLiteral("(error 1260)")));
    EXPECT_EQ(text(LaunchBlocked(2)), QStringLiteral("launch failed"));
    EXPECT_EQ(text(AgeKeyMissing()), l10n.ageSecretKeyRequiredTip());
    EXPECT_EQ(text(std::runtime_error("plain")), QStringLiteral("plain"));
    EXPECT_EQ(text(std::logic_error("hook throws")), QStringLiteral("hook throws"));
    EXPECT_EQ(text(42), QStringLiteral("Unknown error"));
    EXPECT_EQ(text(std::runtime_error("  ")), QStringLiteral("Unknown error")) << "no text of its own";
    AppLocalizations::load(Locale(QStringLiteral("ru")));
    EXPECT_EQ(text(42), QStringLiteral("Неизвестная ошибка")) << "no English reaches a translated screen";

    // The policy hook accepts 577 but not 5, and for the latter there is no message at all, not
    // even the exception's own text.
    EXPECT_EQ(coreLaunchBlockedMessage(std::make_exception_ptr(LaunchBlocked(577)), l10n),
              l10n.coreBlockedByPolicyTip(577));
    EXPECT_FALSE(coreLaunchBlockedMessage(std::make_exception_ptr(LaunchBlocked(5)), l10n));
}

} // namespace
} // namespace kolven::l10n
