/*
 * Replaces what a dashboard test would otherwise reach outside for: the core and the IP quality
 * services. A test passes a ScriptedCore to its container through coreHandlerProvider, sets answer
 * when a reply matters, and reads calls or count() afterwards. offlineIpQuality() goes into the
 * same list of overrides.
 */
#pragma once

#include "core/core_errors.h"
#include "core/core_handler_interface.h"
#include "core/core_method.h"
#include "platform/reactive/provider_container.h"
#include "providers/ip_quality_state.h"

#include <stdexcept>

#include <functional>
#include <vector>

namespace dashboard_test {

// An in-process core: answers from a function and records every call.
class ScriptedCore final : public kolven::core::CoreHandlerInterface {
public:
    using Json = kolven::core::Json;
    std::function<Json(kolven::core::CoreMethod, const Json&)> answer = [](kolven::core::CoreMethod, const Json&) {
        return Json(nullptr);
    };
    std::vector<kolven::core::CoreMethod> calls;

    // Records the method before asking answer, so a call whose answer throws is still counted. The
    // timeout is ignored.
    QCoro::Task<Json> callCore(kolven::core::CoreMethod method, const Json& arguments,
                               std::optional<std::chrono::milliseconds>) override
    {
        calls.push_back(method);
        co_return answer(method, arguments);
    }
    [[nodiscard]] int count(kolven::core::CoreMethod method) const
    {
        int n = 0;
        for (auto m : calls)
            n += m == method ? 1 : 0;
        return n;
    }
};

// IP quality without the network: nothing cached, every lookup fails at once.
inline kolven::reactive::Override offlineIpQuality()
{
    auto services = std::make_shared<kolven::providers::IpQualityServices>();
    // The co_return is never reached, but it makes the lambda a coroutine: the exception is kept
    // in the task and meets the caller at its co_await instead of leaving the call itself.
    services->lookup = [](QString, std::shared_ptr<kolven::config::CancelToken>) -> QCoro::Task<kolven::models::IpQuality> {
        throw std::runtime_error("no IP quality lookups in tests");
        co_return kolven::models::IpQuality {};
    };
    services->fresh = [](QString, std::chrono::milliseconds) -> QCoro::Task<std::optional<kolven::database::IpQualityRecord>> {
        co_return std::nullopt;
    };
    services->put = [](kolven::models::IpQuality, QDateTime, std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
    return kolven::providers::ipQualityServicesProvider.overrideWithValue(
        std::shared_ptr<const kolven::providers::IpQualityServices>(std::move(services)));
}

} // namespace dashboard_test
