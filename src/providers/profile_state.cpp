/*
 * Searches a given profile list by id, and maps the labels of its non-custom profiles to their
 * ids.
 */
#include "providers/profile_state.h"


#include <algorithm>

namespace kolven::providers {

std::optional<models::Profile> findProfile(const std::vector<models::Profile>& profiles, std::optional<qint64> id)
{
    if (!id)
        return std::nullopt;
    auto it = std::find_if(profiles.begin(), profiles.end(), [&](const models::Profile& p) { return p.id == *id; });
    if (it == profiles.end())
        return std::nullopt;
    return *it;
}

std::map<QString, qint64> profileProvidersOf(const std::vector<models::Profile>& profiles)
{
    std::map<QString, qint64> byLabel;
    for (const models::Profile& p : profiles) {
        if (p.type == models::ProfileType::custom)
            continue;
        // Assignment overwrites, unlike emplace: ids 3 and 7 both labelled "Home" leave "Home"
        // pointing to 7.
        byLabel[p.realLabel()] = p.id;
    }
    return byLabel;
}

} // namespace kolven::providers
