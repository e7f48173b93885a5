#include "manager/error_facts.h"

#include "config/request.h"
#include "core/core_controller.h"
#include "core/core_errors.h"
#include "models/profile_content_error.h"

namespace kolven::manager {

std::optional<l10n::ErrorFacts> errorFactsOf(const std::exception_ptr& error)
{
    using Kind = l10n::ErrorFacts::Kind;
    using Reason = models::ProfileContentError::Reason;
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
            case Reason::notConfiguration: break;
            }
            return Kind::profileNotConfiguration;
        };
        return l10n::ErrorFacts{kindOf(e.reason()), {}, e.message(), e.line()};
    } catch (const core::CoreMethodException& e) {
        return l10n::ErrorFacts{Kind::coreMethod, e.code(), e.message(), std::nullopt};
    } catch (const core::AgeSecretKeyRequiredException&) {
        return l10n::ErrorFacts{Kind::ageSecretKeyRequired, {}, {}, std::nullopt};
    } catch (const common::ReleaseNotVerifiedException&) {
        return l10n::ErrorFacts{Kind::releaseNotVerified, {}, {}, std::nullopt};
    } catch (...) {
        return std::nullopt;
    }
}

void installUserFacingErrorHooks()
{
    l10n::UserFacingErrorHooks hooks;
    hooks.networkFailure = common::classifyNetworkFailure;
    hooks.classify = errorFactsOf;
    l10n::setUserFacingErrorHooks(std::move(hooks));
}

} // namespace kolven::manager
