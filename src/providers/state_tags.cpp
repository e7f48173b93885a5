/*
 * Gives each enum its text form through a table of names listed in the order in which state_tags.h
 * declares the members.
 */
#include "providers/state_tags.h"

#include "models/enum_names.h"

namespace kolven::providers {

QString toString(LoadingTag tag)
{
    // Names are matched by position: scripts is the third member and the third name. A new member
    // needs its name at the same place and a higher count in the template argument.
    static constexpr models::EnumNames<LoadingTag, 5> names {{"profiles", "checkUpdate", "scripts", "proxies", "mitm"}};
    return models::enumText("LoadingTag", names, tag);
}

QString toString(QueryTag tag)
{
    static constexpr models::EnumNames<QueryTag, 1> names {{"proxies"}};
    return models::enumText("QueryTag", names, tag);
}

QString toString(UpdatingScope scope)
{
    static constexpr models::EnumNames<UpdatingScope, 2> names {{"local", "core"}};
    return models::enumText("UpdatingScope", names, scope);
}

QString toString(ViewMode mode)
{
    static constexpr models::EnumNames<ViewMode, 3> names {{"mobile", "laptop", "desktop"}};
    return models::enumText("ViewMode", names, mode);
}

QString toString(TunAuthorizationState state)
{
    static constexpr models::EnumNames<TunAuthorizationState, 3> names {{"none", "unauthorized", "authorized"}};
    return models::enumText("TunAuthorizationState", names, state);
}

} // namespace kolven::providers
