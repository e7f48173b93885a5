#include "providers/store_action.h"

#include "platform/prefs/preferences.h"
#include "providers/config_state.h"
#include "util/debouncer.h"

namespace kolven::providers {

void StoreAction::savePreferencesDebounce()
{
    auto* c = &container();
    util::Debouncer::instance().call(kTag, std::function<QCoro::Task<void>()>([c]() {
        // The document as it is now, not as it was when the save was asked for.
        prefs::Json document = c->read(configProvider).toJson();
        return [](prefs::Json document) -> QCoro::Task<void> {
            (void)co_await prefs::Preferences::instance().saveConfig(std::move(document));
        }(std::move(document));
    }));
}

} // namespace kolven::providers
