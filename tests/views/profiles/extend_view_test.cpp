// The profile extension over the actions' harness: when "Apply now" is offered, the mode and
// script choices as stored, the match target's checks and sheet, and the global rules switched
// off for one profile.
#include "providers/action_test_support.h"

#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "l10n/app_localizations.h"
#include "providers/settings_state.h"
#include "ui/scaffold.h"
#include "views/profiles/extend_view.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers::test_support;
using namespace kolven::views::profiles;
using models::ExtendType;
using models::Profile;
using models::Rule;

namespace {

// Builds a profile of the url kind. The id and type are set on top of what normal() gives, and the
// id is also part of the label and address, so two subscriptions never look alike.
Profile subscription(qint64 id)
{
    Profile p = Profile::normal(QStringLiteral("Sub %1").arg(id), QStringLiteral("https://sub.example.com/%1").arg(id));
    p.id = id;
    p.type = models::ProfileType::url;
    return p;
}

// One outbound for each case the match target has to tell apart: a group whose name equals the
// built-in DIRECT, a URLTest group whose type shows up as a subtitle, and a plain proxy.
models::ClashConfig outbounds()
{
    models::ClashConfig config;
    models::ProxyGroup direct;
    direct.name = QStringLiteral("DIRECT");
    models::ProxyGroup auto_;
    auto_.name = QStringLiteral("Auto");
    auto_.type = models::GroupType::URLTest;
    config.proxyGroups = {direct, auto_};
    models::Proxy tokyo;
    tokyo.name = QStringLiteral("Tokyo 01");
    tokyo.type = QStringLiteral("vmess");
    config.proxies = {tokyo};
    return config;
}

// The offer needs three things at once: a scaffold that has its frame, at least one control in its
// bar, and a dirty view. The frame is tested first, before the bar is looked at.
bool offersApply(const ExtendView& view)
{
    return view.scaffold()->frame() && !view.scaffold()->barControls().empty() && view.dirty();
}

class ExtendViewTest : public ::testing::Test {
protected:
    ExtendViewTest() { l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en"))); }
};

} // namespace

// The baseline for the dirty table: standard type, both optionals unset and both lists empty.
ExtendInputs extendBase()
{
    return ExtendInputs{ExtendType::standard, std::nullopt, std::nullopt, {}, {}};
}

// Differs from the baseline by one disabled rule id, the smallest change that should count as
// dirty.
ExtendInputs extendChanged()
{
    ExtendInputs changed = extendBase();
    changed.disabledIds = {4};
    return changed;
}

// One row of the table. The first four values after the name go straight into extendIsDirty, and
// dirty is the expected answer. An unset inputs means the profile has not loaded yet.
struct ExtendDirtyCase {
    const char* name;
    bool current;
    std::optional<ExtendInputs> inputs;
    std::optional<ExtendInputs> baseline;
    bool pending;
    bool dirty;
};

class ExtendDirty : public ::testing::TestWithParam<ExtendDirtyCase> { };

// Only the current, loaded profile is dirty, when it is stale or changed.
TEST_P(ExtendDirty, OnlyTheCurrentLoadedProfileWhenStaleOrChanged)
{
    const auto& c = GetParam();
    EXPECT_EQ(extendIsDirty(c.current, c.inputs, c.baseline, c.pending), c.dirty);
}

// The rows show which condition wins. Equal inputs are still dirty when pending is set, but
// pending and changed inputs together count for nothing when the profile is not current, and
// pending alone counts for nothing while inputs are unset.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ExtendDirty,
    ::testing::Values(ExtendDirtyCase{"unchanged", true, extendBase(), extendBase(), false, false},
                      ExtendDirtyCase{"changed", true, extendChanged(), extendBase(), false, true},
                      ExtendDirtyCase{"the last apply was stale when the page opened", true, extendBase(), extendBase(), true, true},
                      ExtendDirtyCase{"another profile takes effect only once current", false, extendChanged(), extendBase(), true,
                                      false},
                      ExtendDirtyCase{"not loaded", true, std::nullopt, extendBase(), true, false}),
    kolven::case_tables::CaseName());

TEST(MatchTargetTest, BuiltInsGroupsAndProxiesCountAndAGroupShadowsABuiltIn)
{
    const models::ClashConfig config = outbounds();
    // No chosen target is a valid state, so it is not reported as missing.
    EXPECT_FALSE(matchTargetMissing(std::nullopt, &config));
    EXPECT_FALSE(matchTargetMissing(QStringLiteral("Gone"), nullptr)) << "not judged while loading";
    for (const char* name : {"GLOBAL", "REJECT", "Auto", "Tokyo 01"})
        EXPECT_FALSE(matchTargetMissing(QString::fromUtf8(name), &config)) << name;
    EXPECT_TRUE(matchTargetMissing(QStringLiteral("Gone"), &config));
    EXPECT_TRUE(matchTargetMissing(QStringLiteral("auto"), &config)) << "names compare exactly";

    // Sections come in a fixed order that the indexes below rely on: an entry with an empty name,
    // built-ins, groups, proxies. Subtitles run parallel to items, so subtitles[1] belongs to
    // "Auto".
    const auto sections = matchTargetSections(&config);
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].items, std::vector<QString>{QString()});
    EXPECT_EQ(std::count(sections[1].items.begin(), sections[1].items.end(), QStringLiteral("DIRECT")), 0)
        << "a group named DIRECT is listed only as a group";
    EXPECT_EQ(sections[1].items.back(), QStringLiteral("GLOBAL"));
    EXPECT_EQ(sections[2].items, (std::vector<QString>{QStringLiteral("DIRECT"), QStringLiteral("Auto")}));
    EXPECT_EQ(sections[2].subtitles[1], models::groupTypeName(models::GroupType::URLTest));
    EXPECT_EQ(sections[3].items, std::vector<QString>{QStringLiteral("Tokyo 01")});
    EXPECT_EQ(sections[3].subtitles[0], QStringLiteral("vmess"));
    // The group section keeps its place at index 2 even without a config, so callers can index it
    // while loading.
    EXPECT_TRUE(matchTargetSections(nullptr)[2].items.empty()) << "no groups while loading";
}

TEST_F(ExtendViewTest, ApplyNowFollowsTheCurrentProfileAndChoicesAreStored)
{
    // Profile 1 is the current one. The first view below edits profile 2, the later ones profile
    // 1.
    ActionHarness h({subscription(1), subscription(2)}, 1);

    {
        // Not the current profile: never dirty, whatever changes.
        ExtendView other(*h.c, 2);
        other.resize(900, 700);
        other.show();
        h.pump();
        ASSERT_TRUE(other.inputs().has_value());
        other.changeType(ExtendType::script);
        h.pump();
        // The choice is taken over although the view is not dirty; being current decides the offer
        // to apply, not whether a change is kept.
        EXPECT_EQ(other.inputs()->extendType, ExtendType::script);
        EXPECT_FALSE(other.dirty());
        // A second tap on the chosen script clears it.
        other.changeScript(31);
        // Pumping between the two calls lets the first choice reach inputs(), so the second call
        // meets 31 as the chosen script and clears it.
        h.pump();
        EXPECT_EQ(other.inputs()->scriptId, std::optional<qint64>(31));
        other.changeScript(31);
        h.pump();
        EXPECT_EQ(other.inputs()->scriptId, std::nullopt);
        EXPECT_FALSE(other.dirty());
    }
    // Profile writes finish later than the calls that cause them, so they must settle before
    // storage is read. Index 1 is then profile 2, with the type kept and the script cleared again.
    ASSERT_TRUE(h.settleProfileWrites());
    const auto stored = h.storedProfiles();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].extendType, ExtendType::script);
    EXPECT_EQ(stored[1].scriptId, std::nullopt);

    ExtendView view(*h.c, 1);
    view.resize(900, 700);
    view.show();
    h.pump();
    ASSERT_TRUE(view.inputs().has_value());
    // A view may already be dirty at opening because of an earlier apply. The value is remembered
    // so that the later check compares with it instead of assuming false.
    const bool staleAtOpen = view.dirty();

    // Switching a global rule off for this profile, and on again.
    EditGlobalAddedRulesView global(*h.c, 1);
    h.pump();
    EXPECT_TRUE(global.visible().empty());
    h.c->read(database::globalRulesProvider.notifier())->put(Rule::parse(QStringLiteral("GEOSITE,private,DIRECT"), 41));
    h.pump();
    ASSERT_EQ(global.visible().size(), 1u);
    EXPECT_TRUE(global.isEnabled(41));
    // The first argument means "switch off": true adds 41 to the profile's disabled ids, and false
    // further down takes it out. The global rule itself stays in the list.
    global.change(true, 41);
    h.pump();
    EXPECT_FALSE(global.isEnabled(41));
    EXPECT_EQ(view.inputs()->disabledIds, std::vector<qint64>{41});
    EXPECT_TRUE(view.dirty());
    EXPECT_TRUE(offersApply(view));
    global.change(false, 41);
    h.pump();
    EXPECT_TRUE(view.inputs()->disabledIds.empty());
    EXPECT_EQ(view.dirty(), staleAtOpen) << "back at the baseline, only a stale apply is left to offer";

    // An added rule goes on top; the selection's select all and delete.
    h.c->read(database::profileRulesProvider(1).notifier())->put(Rule::parse(QStringLiteral("DOMAIN,a.example,DIRECT"), 51));
    h.c->read(database::profileRulesProvider(1).notifier())->put(Rule::parse(QStringLiteral("DOMAIN,b.example,MATCH"), 52));
    h.pump();
    ASSERT_EQ(view.inputs()->rules.size(), 2u);
    // Rule 52 was put after 51 and comes first, so the newest rule sits at the front.
    EXPECT_EQ(view.inputs()->rules.front().id, 52);
    // One of two rules is selected first, so select all has to complete a partial selection to 2.
    // Only the next call, on a full selection, clears it.
    view.toggleSelected(51);
    view.selectAll();
    EXPECT_EQ(view.selection().size(), 2u);
    view.selectAll();
    EXPECT_TRUE(view.selection().isEmpty()) << "select all on a full selection clears it";
    // Clearing the selection leaves the rules alone, and the two added ones still differ from the
    // baseline.
    EXPECT_TRUE(view.dirty());
}
