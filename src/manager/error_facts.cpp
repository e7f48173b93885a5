/*
 * Translates exceptions of the profile, core and configuration code into the plain facts that the
 * user-facing error text is built from. errorFactsOf() finds the type by rethrowing the stored
 * exception and matching it against the catch clauses. installUserFacingErrorHooks() hands that
 * function to l10n next to the network classifier, and has to run before l10n can use either.
 */
#include "manager/error_facts.h"

#include "config/request.h"
#include "core/core_controller.h"
#include "core/core_errors.h"
#include "models/profile_content_error.h"

#include <QRegularExpression>

namespace kolven::manager {

std::optional<l10n::ErrorFacts> errorFactsOf(const std::exception_ptr& error)
{
    using Kind = l10n::ErrorFacts::Kind;
    using Reason = models::ProfileContentError::Reason;
    // std::rethrow_exception() requires a non-null pointer, so null is answered before the try
    // block.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const models::ProfileContentError& e) {
        static constexpr auto kindOf = [](Reason r) {
            switch (r) {
            case Reason::empty: return Kind::profileEmpty;
            case Reason::webPage: return Kind::profileWebPage;
            case Reason::syntax: return Kind::profileSyntax;
            case Reason::noProxies: return Kind::profileNoProxies;
            case Reason::cutShort: return Kind::profileCutShort;
            // Leaves the switch for the return below, which also covers a value outside the
            // enumeration.
            case Reason::notConfiguration: break;
            }
            return Kind::profileNotConfiguration;
        };
        QString detail = e.message();
        // The line is said by the message around it; the reader's own mention of it goes.
        if (e.line()) {
            static const QRegularExpression leading(QStringLiteral("^(yaml: )?line \\d+(, column \\d+)?: "));
            static const QRegularExpression trailing(QStringLiteral("\\s*at line \\d+(, column \\d+)?"));
            detail.remove(leading);
            detail.remove(trailing);
            detail = detail.trimmed();
        }
        return l10n::ErrorFacts{kindOf(e.reason()), {}, detail, e.line()};
    } catch (const core::CoreMethodException& e) {
        return l10n::ErrorFacts{Kind::coreMethod, e.code(), e.message(), std::nullopt};
    } catch (const core::AgeSecretKeyRequiredException&) {
        return l10n::ErrorFacts{Kind::ageSecretKeyRequired, {}, {}, std::nullopt};
    } catch (const config::ReleaseNotVerifiedException&) {
        return l10n::ErrorFacts{Kind::releaseNotVerified, {}, {}, std::nullopt};
    } catch (...) {
        // An unknown type yields none, and no exception leaves the function.
        return std::nullopt;
    }
}

void installUserFacingErrorHooks()
{
    l10n::UserFacingErrorHooks hooks;
    hooks.networkFailure = config::classifyNetworkFailure;
    hooks.classify = errorFactsOf;
    l10n::setUserFacingErrorHooks(std::move(hooks));
}

} // namespace kolven::manager
