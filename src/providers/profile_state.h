#pragma once

#include "database/profile_notifiers.h"
#include "models/profile.h"
#include "models/view_states.h"
#include "platform/reactive/providers.h"
#include "providers/settings_state.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace kolven::providers {

[[nodiscard]] std::optional<models::Profile> findProfile(const std::vector<models::Profile>& profiles,
                                                         std::optional<qint64> id);
// Profiles usable as providers of a custom profile: every profile that is not custom, under its
// label (else its default label), trimmed; a later profile with the same key wins.
[[nodiscard]] std::map<QString, qint64> profileProvidersOf(const std::vector<models::Profile>& profiles);

// The profile with this id; none for an unknown or absent id.
inline const reactive::ProviderFamily<std::optional<models::Profile>, std::optional<qint64>> profileProvider{
    "profileProvider", [](reactive::Ref& ref, const std::optional<qint64>& id) {
        return ref.watch(database::profilesProvider.select(
            [id](const std::vector<models::Profile>& profiles) { return findProfile(profiles, id); }));
    }};

inline const reactive::Provider<std::optional<models::Profile>> currentProfileProvider{
    "currentProfileProvider",
    [](reactive::Ref& ref) { return ref.watch(profileProvider(ref.watch(currentProfileIdProvider))); }};

inline const reactive::Provider<models::ProfilesState> profilesStateProvider{
    "profilesStateProvider", [](reactive::Ref& ref) {
        return models::ProfilesState{ref.watch(database::profilesProvider), ref.watch(currentProfileIdProvider)};
    }};

// standard when the profile is unknown.
inline const reactive::ProviderFamily<models::ExtendType, std::optional<qint64>> extendTypeProvider{
    "extendTypeProvider", [](reactive::Ref& ref, const std::optional<qint64>& id) {
        return ref.watch(profileProvider(id).select([](const std::optional<models::Profile>& p) {
            return p ? p->extendType : models::ExtendType::standard;
        }));
    }};

inline const reactive::Provider<std::map<QString, qint64>> profileProvidersProvider{
    "profileProvidersProvider",
    [](reactive::Ref& ref) { return ref.watch(database::profilesProvider.select(profileProvidersOf)); }};

} // namespace kolven::providers
