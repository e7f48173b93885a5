#pragma once

#include <QString>

namespace kolven::providers {

// Areas with a busy flag.
enum class LoadingTag { profiles, checkUpdate, scripts, proxies, mitm };
// Lists with a search text.
enum class QueryTag { proxies };
// Who carries out an update: the application itself, or the core which reports back.
enum class UpdatingScope { local, core };
// The layout class of the window width.
enum class ViewMode { mobile, laptop, desktop };
// Whether TUN has been authorised since start; not stored, none in every process.
enum class TunAuthorizationState { none, unauthorized, authorized };

// Text forms "Enum.member", as family members and logs show them.
[[nodiscard]] QString toString(LoadingTag tag);
[[nodiscard]] QString toString(QueryTag tag);
[[nodiscard]] QString toString(UpdatingScope scope);
[[nodiscard]] QString toString(ViewMode mode);
[[nodiscard]] QString toString(TunAuthorizationState state);

} // namespace kolven::providers
