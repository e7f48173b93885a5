#pragma once

#include "platform/reactive/provider_container.h"

#include <functional>

namespace kolven::views::settings {

// What writes one field of a settings record through its provider's notifier: a control's change
// callback. The provider is one of the application's constants.
template <class Provider, class Props, class V>
[[nodiscard]] std::function<void(const V&)> settingWriter(reactive::ProviderContainer& container,
                                                          const Provider& provider, V Props::*field)
{
    return [c = &container, &provider, field](const V& value) {
        c->read(provider.notifier())->update([field, value](Props p) {
            p.*field = value;
            return p;
        });
    };
}

} // namespace kolven::views::settings
