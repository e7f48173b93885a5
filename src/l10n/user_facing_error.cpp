/*
 * Turns an exception into one localised text without knowing the exception types of the lower
 * layers. Those layers install hooks that recognise their own errors and hand back plain facts.
 * userFacingErrorMessage asks the hooks in a fixed order: network failure, blocked core launch,
 * then the general classifier. When none of them yields a text, the exception's own what() is
 * shown, or the generic message if that is blank. The hooks are one process-wide set, so they have
 * to be installed before errors are worded.
 */
#include "l10n/user_facing_error.h"

#include <utility>

namespace kolven::l10n {

namespace {

UserFacingErrorHooks& hooks()
{
    static UserFacingErrorHooks h;
    return h;
}

// A hook that throws must not turn an error message into a second failure.
template<typename R>
std::optional<R> ask(const std::function<std::optional<R>(const std::exception_ptr&)>& hook,
                     const std::exception_ptr& error)
{
    // Calling an empty std::function would throw, so an unset hook or a null error counts as "not
    // known" and the caller moves on to its next source.
    if (!hook || !error)
        return std::nullopt;
    try {
        return hook(error);
    } catch (...) {
        return std::nullopt;
    }
}

QString ownText(const std::exception_ptr& error, const AppLocalizations& l10n)
{
    try {
        // Rethrowing is how the object behind an exception_ptr is reached; a null pointer must not
        // be rethrown, so it goes straight to the generic text.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Trimming only tests for blank text: "  disk full" is returned with its spaces, while "
        // " falls through to the generic message.
        if (const QString text = QString::fromUtf8(e.what()); !text.trimmed().isEmpty())
            return text;
    } catch (...) {
        // Not a std::exception: there is no text to show but the generic one.
    }
    return l10n.unknownError();
}

} // namespace

QString networkFailureMessage(const NetworkFailure& failure, const AppLocalizations& l10n)
{
    using Kind = NetworkFailure::Kind;
    switch (failure.kind) {
    case Kind::timeout: return l10n.networkTimeoutError();
    case Kind::hostLookup: return l10n.networkHostLookupError();
    case Kind::connection: return l10n.networkConnectionError();
    case Kind::tls: return l10n.networkTlsError();
    case Kind::cancelled: return l10n.networkCancelledError();
    case Kind::httpStatus: {
        const int s = failure.status;
        if (s == 401 || s == 403 || s == 407)
            return l10n.networkAccessDeniedError(s);
        if (s == 404 || s == 410)
            return l10n.networkNotFoundError(s);
        if (s == 429)
            return l10n.networkRateLimitedError();
        if (s >= 500 && s <= 599)
            return l10n.networkServerError(s);
        // Takes what the ranges above leave, for example 418, and also 0 for a failure without a
        // status.
        return l10n.networkBadResponseError(s);
    }
    case Kind::other: break;
    }
    return failure.detail.isEmpty() ? l10n.unknownNetworkError() : l10n.networkRequestFailed(failure.detail);
}

// Replaces the whole set, so a hook left empty in h drops the one installed before. No lock is
// taken: install before other threads can ask.
void setUserFacingErrorHooks(UserFacingErrorHooks h) { hooks() = std::move(h); }

std::optional<QString> coreLaunchBlockedMessage(const std::exception_ptr& error, const AppLocalizations& l10n)
{
    if (const auto code = ask(hooks().policyBlockedLaunchCode, error))
        return l10n.coreBlockedByPolicyTip(*code);
    return std::nullopt;
}

QString userFacingErrorMessage(const std::exception_ptr& error, const AppLocalizations& l10n)
{
    if (const auto failure = ask(hooks().networkFailure, error))
        return networkFailureMessage(*failure, l10n);
    if (auto blocked = coreLaunchBlockedMessage(error, l10n))
        return *blocked;
    if (const auto facts = ask(hooks().classify, error)) {
        switch (facts->kind) {
        case ErrorFacts::Kind::ageSecretKeyRequired: return l10n.ageSecretKeyRequiredTip();
        case ErrorFacts::Kind::releaseNotVerified: return l10n.updateNotVerified();
        case ErrorFacts::Kind::coreMethod:
            // Three codes have localised texts; any other code shows the core's own message
            // unchanged.
            if (facts->code == u"rule_set_empty")
                return l10n.ruleSetEmptyTip();
            if (facts->code == u"rule_set_mixed")
                return l10n.ruleSetMixedTip();
            if (facts->code == u"rule_set_invalid")
                return l10n.ruleSetInvalidTip();
            return facts->message;
        case ErrorFacts::Kind::profileEmpty: return l10n.profileContentEmpty();
        case ErrorFacts::Kind::profileWebPage: return l10n.profileContentWebPage();
        case ErrorFacts::Kind::profileSyntax:
            if (facts->line)
                return l10n.profileContentSyntax(*facts->line, facts->message);
            return l10n.profileContentNotConfiguration(facts->message);
        case ErrorFacts::Kind::profileNoProxies: return l10n.profileHasNoProxies();
        case ErrorFacts::Kind::profileCutShort: return l10n.profileDownloadCutShort();
        case ErrorFacts::Kind::profileNotConfiguration: return l10n.profileContentNotConfiguration(facts->message);
        case ErrorFacts::Kind::other:
            // An empty message leaves the switch and ends in ownText below.
            if (!facts->message.isEmpty())
                return facts->message;
            break;
        }
    }
    return ownText(error, l10n);
}

} // namespace kolven::l10n
