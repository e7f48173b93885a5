/*
 * Both overloads move their map into the worker's closure, so the job holds its own data and the
 * calling thread does no parsing.
 */
#include "config/clash_config_task.h"

#include "platform/runtime/task.h"

namespace kolven::config {

QCoro::Task<models::ClashConfig> clashConfigTask(models::Json map)
{
    return runtime::runInWorker([map = std::move(map)] { return models::ClashConfig::fromJson(map); });
}

QCoro::Task<models::ClashConfig> clashConfigTask(util::Plain map)
{
    return runtime::runInWorker([map = std::move(map)] { return models::ClashConfig::fromJson(util::plainToJson(map)); });
}

} // namespace kolven::config
