#include "providers/state_tags.h"

#include <array>

namespace kolven::providers {

namespace {
template<std::size_t N, typename E>
QString textOf(const char* type, const std::array<const char*, N>& names, E e)
{
    const auto i = static_cast<std::size_t>(e);
    return QString::fromLatin1(type) + QLatin1Char('.') + QString::fromLatin1(i < N ? names[i] : "?");
}
} // namespace

QString toString(LoadingTag tag)
{
    return textOf<5>("LoadingTag", {"profiles", "checkUpdate", "scripts", "proxies", "mitm"}, tag);
}

QString toString(QueryTag tag)
{
    return textOf<1>("QueryTag", {"proxies"}, tag);
}

QString toString(UpdatingScope scope)
{
    return textOf<2>("UpdatingScope", {"local", "core"}, scope);
}

QString toString(ViewMode mode)
{
    return textOf<3>("ViewMode", {"mobile", "laptop", "desktop"}, mode);
}

QString toString(TunAuthorizationState state)
{
    return textOf<3>("TunAuthorizationState", {"none", "unauthorized", "authorized"}, state);
}

} // namespace kolven::providers
