/*
 * Forwards two reads to the core handler taken from the container; neither catches anything, so a
 * failed core call surfaces as an exception in the coroutine that awaits it.
 */
#include "providers/core_reads.h"

#include "core/core_handler_interface.h"
#include "core/core_method.h"
#include "providers/runtime_state.h"

namespace kolven::providers {

QCoro::Task<QString> dumpRuleSet(reactive::ProviderContainer& container, QString path)
{
    auto core = container.read(coreHandlerProvider);
    co_return co_await core->dumpRuleSet(std::move(path));
}

QCoro::Task<nlohmann::ordered_json> readConnectionList(reactive::ProviderContainer& container)
{
    auto core = container.read(coreHandlerProvider);
    co_return co_await core->callCore(core::CoreMethod::connectionList, nullptr, std::nullopt);
}

} // namespace kolven::providers
