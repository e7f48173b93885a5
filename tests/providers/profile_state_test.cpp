/*
 * Checks how a profile list becomes a map from label to id, and how the current profile and the
 * extend type follow from the stored list and an id. The second test swaps the database list for
 * fixed values, so the current id is the only input that changes.
 */
#include "providers/profile_state.h"

#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using kolven::models::ExtendType;
using kolven::models::Profile;
using kolven::models::ProfileType;
using kolven::reactive::ProviderContainer;
using kolven::runtime::FakeScheduler;

namespace {

Profile profile(qint64 id, const QString& label, ProfileType type = ProfileType::url, const QString& url = {})
{
    Profile p;
    p.id = id;
    p.label = label;
    p.type = type;
    p.url = url;
    return p;
}

} // namespace

TEST(ProfileState, ProvidersAreListedByLabelTheLaterProfileWinning)
{
    const std::vector<Profile> profiles{
        profile(1, "Work"), profile(2, "  "), profile(3, " ", ProfileType::url, "https://sub.example.org/x"),
        profile(4, "Work"), profile(5, "Mine", ProfileType::custom),
    };
    // Profile 4 replaces 1 under "Work". A blank label falls back to the host of the URL (3) or,
    // without a URL, to the id (2). The custom profile 5 is left out.
    EXPECT_EQ(profileProvidersOf(profiles),
              (std::map<QString, qint64>{{"Work", 4}, {"2", 2}, {"sub.example.org", 3}}));
}

TEST(ProfileState, TheCurrentProfileFollowsTheIdAndTheList)
{
    FakeScheduler clock;
    Profile scripted = profile(7, "Scripted");
    scripted.extendType = ExtendType::script;
    ProviderContainer c({kolven::database::profilesProvider.overrideWithValue({profile(1, "A"), scripted})});

    EXPECT_EQ(c.read(currentProfileProvider), std::nullopt);
    EXPECT_EQ(c.read(extendTypeProvider(std::nullopt)), ExtendType::standard);
    // An id that is not in the list gives the standard type instead of an error.
    EXPECT_EQ(c.read(extendTypeProvider(99)), ExtendType::standard);
    EXPECT_EQ(c.read(extendTypeProvider(7)), ExtendType::script);

    c.read(currentProfileIdProvider.notifier())->setValue(7);
    ASSERT_TRUE(c.read(currentProfileProvider).has_value());
    EXPECT_EQ(c.read(currentProfileProvider)->label, "Scripted");
    EXPECT_EQ(c.read(profilesStateProvider).currentProfileId, 7);
    EXPECT_EQ(c.read(profilesStateProvider).profiles.size(), 2u);
}
