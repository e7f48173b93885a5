#include "providers/delay_state.h"

#include <optional>

namespace kolven::providers {

void DelayDataSource::setDelays(const std::vector<models::Delay>& delays)
{
    // One copy per batch, made only once the first result differs.
    std::optional<models::DelayMap> next;
    for (const models::Delay& delay : delays) {
        const models::DelayMap& current = next ? *next : state();
        std::optional<qint64> stored;
        if (auto url = current.find(delay.url); url != current.end())
            if (auto name = url->second.find(delay.name); name != url->second.end())
                stored = name->second;
        // An absent entry and a stored "nothing" both read as nothing.
        if (stored == delay.value)
            continue;
        if (!next)
            next = state();
        (*next)[delay.url][delay.name] = delay.value;
    }
    if (next)
        setState(std::move(*next));
}

int SortNum::add()
{
    const int previous = state();
    setState(previous + 1);
    return previous;
}

} // namespace kolven::providers
