#include "providers/setup_errors.h"

#include "core/core_controller.h"
#include "core/core_errors.h"
#include "providers/global_state.h"

namespace kolven::providers::setup_errors {

QString shortError(const std::exception_ptr& e)
{
    return globalState().services().compactError(e);
}

std::optional<QString> code(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const core::CoreMethodException& x) {
        return x.code();
    } catch (...) {
        // Not a core method's failure: it carries no code to branch on.
    }
    return std::nullopt;
}

bool unanswered(const std::exception_ptr& e)
{
    return core::isUnansweredCoreError(e) || code(e) == QStringLiteral("service_refused");
}

} // namespace kolven::providers::setup_errors
