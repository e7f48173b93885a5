#pragma once

#include "core/core_errors.h"
#include "core/core_handler_interface.h"
#include "core/core_method.h"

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

} // namespace dashboard_test
