// The editor over the actions' harness: a group made in the group editor and saved, a rule whose
// target does not exist marked in the list and cleared by fixing it, and a save the checks refuse.
#include "providers/action_test_support.h"

#include "database/group_notifiers.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "l10n/app_localizations.h"
#include "providers/custom_issues_state.h"
#include "providers/profile_state.h"
#include "providers/custom_profile_data.h"
#include "providers/action.h"
#include "database/resource_notifiers.h"
#include "ui/display_pieces.h"
#include "ui/forms/custom_issues_banner.h"
#include "ui/forms/error_banner.h"
#include "ui/forms/rule_item.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"
#include "ui/forms/info_message_button.h"
#include "views/custom/custom_groups_section.h"
#include "views/custom/custom_profile_view.h"
#include "views/custom/custom_providers_view.h"
#include "views/custom/custom_rules_view.h"
#include "views/custom/edit_proxy_group_view.h"
#include "views/custom/icon_picker_view.h"
#include "views/profiles/profile_rename.h"
#include "vantor_ui/routes/routes_fixture.h"
#include "database/icon_rows.h"
#include "platform/runtime/task.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers::test_support;
using namespace kolven::views::custom;

namespace {

// The harness is seeded with a profile of this id, and the views and the per-profile providers are
// given the same one, so a test that used another would look at a profile with no data. A second
// profile, where a test needs one, takes 41.
constexpr qint64 kId = 40;

// Sets the id and the type by hand and leaves lastUpdateDate as it comes. The first test relies on
// that: the profile opened and left unchanged must still have no date afterwards.
models::Profile customProfile()
{
    models::Profile p = models::Profile::normal(QStringLiteral("Mine"));
    p.id = kId;
    p.type = models::ProfileType::custom;
    return p;
}

// Each test builds its own ActionHarness and reads results back through the harness's container
// h.c. The draft being edited lives in a child container that overrides one provider, so an
// assertion on h.c sees what was stored and an assertion on the editor sees the draft.
class CustomEditorViewTest : public ::testing::Test {
protected:
    // The English texts are loaded before each test body runs, because assertions compare shown
    // words such as "Add setting" literally.
    CustomEditorViewTest() { l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en"))); }

    // A list that has not loaded yet reads as empty, so a test may poll for size() == 1 from the
    // first turn on without handling the loading state. The result is a copy and does not follow
    // later changes.
    std::vector<models::ProxyGroup> groups(ActionHarness& h)
    {
        const auto v = h.c->read(database::proxyGroupsProvider(kId));
        return v.valueOrNull() ? *v.valueOrNull() : std::vector<models::ProxyGroup>{};
    }
};

} // namespace

// For each case the view is opened, perhaps changed, and destroyed; what closing does to the
// profile is then read from the container. The isNew flag decides whether an untouched profile
// goes, and a change decides whether the date is set.
TEST_F(CustomEditorViewTest, ANewProfileLeftUntouchedIsDeletedAndAChangedOneStaysAndIsMarkedUpdated)
{
    // An empty change stands for leaving at once. The stays flag says whether the profile still
    // exists afterwards, and touched whether it then has an update date; touched has no effect in
    // a case where the profile is gone.
    struct Case {
        const char* what;
        bool isNew;
        std::function<void(ActionHarness&)> change;
        bool stays;
        bool touched;
    };
    // Turns a change to one field into a harness action. The function is captured by value at both
    // levels, because the returned action runs long after edit() has returned, and the profile is
    // copied because the update callback receives it const.
    const auto edit = [](std::function<void(models::Profile&)> f) {
        return [f](ActionHarness& h) {
            h.c->read(database::profilesProvider.notifier())->updateProfile(kId, [f](const models::Profile& p) {
                models::Profile q = p;
                f(q);
                return q;
            });
        };
    };
    // This change goes to the profile's rules and not to the profile itself, so the last case
    // proves that closing also notices edits kept outside the profile record.
    const auto addRule = [](ActionHarness& h) {
        h.c->read(database::profileRulesProvider(kId).notifier())->put(models::Rule::parse(QStringLiteral("MATCH,DIRECT"), 9));
    };
    const Case cases[] = {
        {"new, back at once", true, {}, false, false},
        {"new, renamed only", true, edit([](models::Profile& p) { p.label = QStringLiteral("Renamed"); }), true, true},
        {"new, a DNS override only", true, edit([](models::Profile& p) {
             // The value is flipped instead of being set to true, so it differs from the default
             // whichever that is. The key goes into dnsOverrideKeys along with it.
             p.overrides.dns.ipv6 = !p.overrides.dns.ipv6;
             p.overrides.dnsOverrideKeys.insert(models::DnsOverrideKey::ipv6);
         }), true, true},
        {"opened, left unchanged", false, {}, true, false},
        {"opened, one rule added", false, addRule, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh harness per case keeps one case's deleted or dated profile out of the next.
        ActionHarness h({customProfile()});
        {
            // The inner block is the user's visit: its closing brace destroys the view, and that
            // is the moment the profile is dropped, kept or marked.
            CustomProfileView view(*h.c, kId, c.isNew);
            view.show();
            // The change waits until the view has loaded, so it counts as made while the editor
            // was open.
            ASSERT_TRUE(h.pumpUntil([&] { return view.loaded(); }));
            // Calling an empty std::function throws std::bad_function_call, so the cases without a
            // change must skip the call.
            if (c.change) {
                c.change(h);
                h.pump();
            }
        }
        // The outcome of closing is settled in later turns of the loop. A fixed number of turns is
        // used because the unchanged case has no event to wait for.
        for (int i = 0; i < 4; ++i)
            h.pump();
        const auto profile = h.c->read(providers::profileProvider(kId));
        EXPECT_EQ(profile.has_value(), c.stays);
        if (profile)
            EXPECT_EQ(profile->lastUpdateDate.has_value(), c.touched);
    }
}

// The steps build on each other: the group Media is stored first, then a rule aimed at a missing
// name is saved and reported, and at last the same rule is pointed at Media, which clears the
// report.
TEST_F(CustomEditorViewTest, AGroupMadeInTheEditorIsStoredAndARuleToNowhereIsMarkedUntilFixed)
{
    ActionHarness h({customProfile()});
    // Held by pointer so that the view can be destroyed before the end of the test, with the
    // harness still there to run what closing leaves behind.
    auto view = std::make_unique<CustomProfileView>(*h.c, kId, false);
    view->resize(900, 700);
    view->show();
    ASSERT_TRUE(h.pumpUntil([&] { return view->loaded(); }));
    ASSERT_NE(view->groups(), nullptr);

    // The editor over the edited group as its sheet scopes it.
    reactive::ProviderContainer sheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(providers::newEditedProxyGroup())});
    // The editor gets the child container, so its edits go to the overridden draft and reach the
    // profile's stored groups through save().
    auto editorOwner = std::make_unique<EditProxyGroupView>(sheet, kId);
    auto* editor = editorOwner.get();
    editor->show();
    h.pump();
    // A new group says nothing of its empty name before the first save.
    EXPECT_TRUE(editor->banner()->issues().empty());
    // The draft still has an empty name, so this save is the one the checks refuse. spawn() starts
    // the task and hands back a record with done and value, which lets the test look at the banner
    // while the save may still be running.
    auto refused = spawn(editor->save());
    h.pump();
    EXPECT_FALSE(editor->banner()->issues().empty()) << "after a save the hidden issues show";
    // Gives the refused save time to end before the draft changes under it. The result is not
    // asserted, so the test does not depend on the task ending within the limit.
    h.pumpUntil([&] { return refused->done; }, 300);

    editor->nameController()->setText(QStringLiteral("Media"));
    // With the name set above and DIRECT as a member, the draft now passes the checks and the next
    // save returns true.
    editor->update([](models::ProxyGroup& g) { g.proxies = QStringList{QStringLiteral("DIRECT")}; });
    auto saved = spawn(editor->save());
    ASSERT_TRUE(h.pumpUntil([&] { return saved->done; }));
    EXPECT_EQ(saved->value, true);
    ASSERT_TRUE(h.pumpUntil([&] { return groups(h).size() == 1; }));
    EXPECT_EQ(groups(h).front().name, "Media");
    // The stored group must have an id of its own. The unsaved rule further down is given -1, and
    // the same value here would mean that no id was assigned.
    EXPECT_NE(groups(h).front().id, -1);

    CustomRulesView rules(*h.c, kId);
    rules.resize(900, 700);
    rules.show();
    models::Rule toNowhere = models::Rule::init();
    toNowhere.id = -1;
    toNowhere.content = QStringLiteral("example.com");
    // No group or profile in this test is called Nowhere, which makes the target the single fault
    // of an otherwise filled-in rule.
    toNowhere.ruleTarget = QStringLiteral("Nowhere");
    reactive::ProviderContainer ruleSheet(*h.c, {providers::ruleProvider.overrideWithValue(toNowhere)});
    CustomRuleFormView form(ruleSheet, kId);
    form.show();
    h.pump();
    auto stored = spawn(form.save());
    ASSERT_TRUE(h.pumpUntil([&] { return stored->done; }));
    EXPECT_EQ(stored->value, true) << "a missing target does not block the save";
    // The fault shows in three places: the computed issues, the editor's banner and the rule's
    // row. They are awaited one after the other, since each may follow in a later turn.
    ASSERT_TRUE(h.pumpUntil([&] { return h.c->read(providers::customProfileIssuesProvider(kId)).rules.size() == 1; }));
    ASSERT_TRUE(h.pumpUntil([&] { return view->banner()->message().has_value(); }));
    // The row is looked up again on every turn, because it may not exist yet or may have been
    // replaced; a pointer kept from an earlier turn could be stale.
    ASSERT_TRUE(h.pumpUntil([&] {
        auto* row = rules.list()->findChild<ui::RuleItem*>();
        return row && row->check().invalid;
    }));

    const auto list = h.c->read(database::profileRulesProvider(kId));
    ASSERT_TRUE(list.valueOrNull() && list.valueOrNull()->size() == 1);
    // The stored rule is the starting point because it has the id given on saving. Putting it back
    // under that id replaces the broken rule; a second rule beside it would leave the old issue
    // standing and the next wait would fail.
    models::Rule fixed = list.valueOrNull()->front();
    fixed.ruleTarget = QStringLiteral("Media");
    h.c->read(database::profileRulesProvider(kId).notifier())->put(fixed);
    ASSERT_TRUE(h.pumpUntil([&] { return h.c->read(providers::customProfileIssuesProvider(kId)).rules.empty(); }));
    EXPECT_TRUE(h.pumpUntil([&] { return !view->banner()->message().has_value(); }));
    // Both editors go while the harness and the child containers still exist, and the last pump
    // runs work their closing has queued.
    editorOwner.reset();
    view.reset();
    h.pump();
}

// Two editors share one idea here: an option is shown when it has a value, whatever that value is.
// The group part checks the draft in memory, the provider part follows the options into the stored
// custom profile.
TEST_F(CustomEditorViewTest, OptionsComeAndGoOneByOneAndProviderOptionsAreStoredInTheProfile)
{
    models::Profile provider = models::Profile::normal(QStringLiteral("Sub"), QStringLiteral("https://sub.example.com/s"));
    provider.id = 41;
    provider.type = models::ProfileType::url;
    ActionHarness h({customProfile(), provider});
    models::ProxyGroup start = providers::newEditedProxyGroup();
    start.type = models::GroupType::URLTest;
    // The field is set to false, not left empty, to tell "set" apart from "true".
    start.lazy = false;
    reactive::ProviderContainer sheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(start)});
    EditProxyGroupView editor(sheet, kId);
    editor.show();
    h.pump();
    EXPECT_EQ(editor.shownOptions(), std::vector<GroupOption>{GroupOption::lazy}) << "a false value is a set option";
    editor.addOption(GroupOption::tolerance);
    editor.addOption(GroupOption::interval);
    h.pump();
    // Tolerance was added before interval, yet the list reads interval, lazy, tolerance: the rows
    // keep a fixed order and do not follow the order of adding.
    EXPECT_EQ(editor.shownOptions(), (std::vector<GroupOption>{GroupOption::interval, GroupOption::lazy, GroupOption::tolerance}));
    // Adding an option writes a starting value into the draft, 300 for interval and 0 for
    // tolerance. Zero counts as set; removing the option below brings the field back to nullopt.
    EXPECT_EQ(editor.group().interval, std::optional<qint64>(300));
    EXPECT_EQ(editor.group().tolerance, std::optional<qint64>(0));
    // A type the option does not apply to keeps its value.
    editor.update([](models::ProxyGroup& g) { g.type = models::GroupType::Selector; });
    h.pump();
    EXPECT_EQ(editor.group().tolerance, std::optional<qint64>(0));
    editor.removeOption(GroupOption::interval);
    h.pump();
    EXPECT_EQ(editor.group().interval, std::nullopt);

    // The provider's options are a draft of their own, begun empty through the override. The name
    // Sub passed to the view is the key under which they are stored later.
    reactive::ProviderContainer options(*h.c, {providers::proxyProviderOptionsProvider.overrideWithValue({})});
    ProxyProviderOptionsView view(options, kId, QStringLiteral("Sub"));
    view.show();
    h.pump();
    EXPECT_TRUE(view.shownOptions().empty());
    auto* addLabel = view.findChild<vantor_ui::TextLabel*>(QStringLiteral("add-setting-label"));
    ASSERT_NE(addLabel, nullptr) << "a provider without options shows the Add setting row";
    EXPECT_EQ(addLabel->text(), QStringLiteral("Add setting"));
    EXPECT_EQ(addLabel->effectiveStyle().color, std::optional(vantor_ui::BuildContextExtension::colorScheme(addLabel).primary)) << "in the primary colour";
    view.addOption(ProviderOption::expectedStatus);
    view.addOption(ProviderOption::udp);
    h.pump();
    auto saved = spawnVoid(view.save());
    ASSERT_TRUE(h.pumpUntil([&] { return saved->done; }));
    // The end of the save task is not taken as the end of the write. The stored profiles are read
    // after the pending profile writes have settled, or the test could see the state from before.
    ASSERT_TRUE(h.settleProfileWrites());
    const auto stored = h.storedProfiles();
    // The harness holds two profiles. The options must be in the custom one, which uses the
    // provider, and not in the Sub profile they describe, so the search goes by kId.
    const auto it = std::find_if(stored.begin(), stored.end(), [](const models::Profile& p) { return p.id == kId; });
    ASSERT_NE(it, stored.end());
    const models::ProxyProviderOptions* kept = it->overrides.proxyProviders.find(QStringLiteral("Sub"));
    ASSERT_NE(kept, nullptr);
    // An option added but not filled in is stored as an empty string instead of being dropped, and
    // udp is stored as true from the moment it is added.
    EXPECT_EQ(kept->healthCheck.expectedStatus, std::optional<QString>(QString()));
    EXPECT_EQ(kept->proxyOverride.udp, std::optional<bool>(true));
}

TEST_F(CustomEditorViewTest, TheGroupIconIsPickedFromTheSuggestedIconsAndRemovedAgain)
{
    ActionHarness h({customProfile()});
    // The icons are written straight to the database, and blockOn waits for the write, so they are
    // there before the picker loads. The set supplies one name that matches the group and one that
    // does not; the separate record is the recently used icon.
    runtime::blockOn(h.database.sql().write([](sql::Connection& c, sql::UpdateSink& s) {
        models::IconSet set;
        set.id = 5;
        set.name = QStringLiteral("Services");
        set.icons = {{QStringLiteral("netflix.png"), QStringLiteral("https://icons.test/netflix.png")},
                     {QStringLiteral("steam.png"), QStringLiteral("https://icons.test/steam.png")}};
        database::putIconSet(c, s, set);
        database::putIconRecord(c, s, QStringLiteral("https://cdn.test/used/old.png"), 1000);
    }));
    reactive::ProviderContainer sheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(providers::newEditedProxyGroup())});
    EditProxyGroupView editor(sheet, kId);
    editor.nameController()->setText(QStringLiteral("Netflix"));
    h.pump();

    // Starts empty, so a value found later proves that the callback ran. It is declared before the
    // picker because the callback writes to it by reference.
    std::optional<QString> picked;
    IconPickerView picker(sheet, std::nullopt, QStringLiteral("Netflix"), [&](const QString& v) { picked = v; });
    picker.resize(600, 800);
    picker.show();
    // Two sources are expected: the suggestions and the set named Services. The suggestions hold
    // netflix.png, which matches the group's name, and the recent old.png; steam.png matches
    // nothing and stays out.
    ASSERT_TRUE(h.pumpUntil([&] { return !picker.loading() && picker.sources().size() == 2; }));
    EXPECT_EQ(picker.shownSourceKey(), kSuggestedSourceKey);
    ASSERT_EQ(picker.sources().front().icons.size(), 2u) << "the match, then the recent icon";
    EXPECT_EQ(picker.sources().front().icons[0].name, QStringLiteral("netflix.png"));
    EXPECT_EQ(picker.sources().front().icons[1].url, QStringLiteral("https://cdn.test/used/old.png"));
    auto* grid = picker.findChild<IconGrid*>();
    ASSERT_NE(grid, nullptr);
    // Leaving gaps aside, six columns in 600 would give tiles of 100, over the limit of 88, while
    // seven give about 86, so seven is the smallest count that fits.
    EXPECT_EQ(grid->columnsFor(600), 7) << "as many columns as keep tiles at 88 or less";

    // The callback runs within choose(), so the result is read without a pump. The picker reports
    // the address; the test itself then writes it to the draft.
    picker.choose(picker.sources().front().icons[0].url);
    ASSERT_EQ(picked, QStringLiteral("https://icons.test/netflix.png"));
    editor.update([&](models::ProxyGroup& g) { g.icon = picked; });
    h.pump();
    EXPECT_EQ(editor.group().icon, picked);
    EXPECT_NE(editor.findChild<QWidget*>(QStringLiteral("group-icon")), nullptr);
}

// Three rules name three rule sets: one with a record and a file, one with a record alone, and one
// with neither. The number of dates on the page tells them apart.
TEST_F(CustomEditorViewTest, ARuleProviderShowsWhenItsFileWasWrittenAndNothingBeforeItsFirstDownload)
{
    ActionHarness h({customProfile()});
    h.pump();
    auto rules = h.c->read(database::profileRulesProvider(kId).notifier());
    rules->put(models::Rule::parse(QStringLiteral("RULE-SET,fetched,DIRECT"), 1));
    rules->put(models::Rule::parse(QStringLiteral("RULE-SET,never,DIRECT"), 2));
    rules->put(models::Rule::parse(QStringLiteral("RULE-SET,ghost,DIRECT"), 3));
    models::ClashProvider fetched{.id = 7, .label = QStringLiteral("fetched"), .url = QStringLiteral("https://r.example.com/a")};
    models::ClashProvider never{.id = 8, .label = QStringLiteral("never"), .url = QStringLiteral("https://r.example.com/b")};
    h.pump();
    h.c->read(database::clashProvidersProvider.notifier())->put(fetched);
    h.c->read(database::clashProvidersProvider.notifier())->put(never);
    h.pump();
    // The file's place is derived from the provider and the data directory, so the test writes
    // exactly where the view will look. The folder is made first, because QFile::open does not
    // create missing directories.
    const QString path = fetched.path(providers::actionDataDir());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("payload: []\n");
    // Closed before the view is built, so the content is flushed and the file's time is final when
    // the view reads it.
    file.close();
    CustomProvidersView view(*h.c, kId);
    view.show();
    // The provider put last is the one waited for; until it has arrived in the profile's data, the
    // page could still be counting an unfinished list.
    ASSERT_TRUE(h.pumpUntil([&] {
        const auto data = h.c->read(providers::customProfileDataProvider(kId));
        return data && data->ruleProviders.contains(QStringLiteral("never"));
    }));
    h.pump();
    // One date: the downloaded provider's; the undownloaded one and the unknown name have none.
    EXPECT_EQ(view.findChildren<ui::LastUpdateTimeText*>().size(), 1);
    // The test made this file itself and removes it again, so that no later provider with the same
    // path appears to be downloaded already.
    QFile::remove(path);
}

// A group uses two provider names, one served by a profile and one that nothing serves, and the
// page must show a row for both. The width of 360 is what forces the long name to be cut.
TEST_F(CustomEditorViewTest, AProviderRowShowsItsNameOnOneCutLineWithTheDateBelowAndAnInvalidOneHasNoEdit)
{
    const QString longName = QStringLiteral("A provider whose name runs far past the width of the row it stands in");
    models::Profile served = models::Profile::normal(longName);
    served.id = kId + 1;
    served.label = longName;
    // The date gives the valid row its second line; the row for the unknown name has no date and
    // so no subtitle at all.
    served.lastUpdateDate = QDateTime::fromSecsSinceEpoch(1700000000);
    ActionHarness h({customProfile(), served});
    h.pump();
    models::ProxyGroup g;
    g.name = QStringLiteral("G");
    g.use = QStringList{longName, QStringLiteral("ghost")};
    ASSERT_TRUE(h.c->read(database::proxyGroupsProvider(kId).notifier())->put(g));
    h.pump();
    CustomProvidersView view(*h.c, kId);
    view.resize(360, 600);
    view.show();
    ASSERT_TRUE(h.pumpUntil([&] { return h.c->read(providers::customProfileDataProvider(kId)).has_value(); }));
    ASSERT_TRUE(h.pumpUntil([&] { return view.findChildren<vantor_ui::DecorationListItem*>().size() == 2; }));
    h.pump();
    // Whether a title is cut depends on its laid-out width, so a frame is produced by hand, with
    // pumps around it, before the rows are measured.
    h.clock.produceFrame();
    h.pump();
    // The rows are found by accessible name instead of by position. Two rows with the same name
    // would fall together in the map, which the size check after the loop would catch.
    std::map<QString, vantor_ui::DecorationListItem*> rows;
    for (auto* r : view.findChildren<vantor_ui::DecorationListItem*>())
        rows[r->accessibleName()] = r;
    ASSERT_EQ(rows.size(), 2u);

    auto* valid = rows.at(longName);
    auto* title = qobject_cast<vantor_ui::TooltipText*>(valid->row()->title());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->label()->text(), longName);
    // A label that wraps trades width for height; one without height-for-width keeps to a single
    // line and has to cut its text.
    EXPECT_FALSE(title->label()->hasHeightForWidth()) << "one line";
    EXPECT_TRUE(title->cut()) << "cut with an ellipsis, the whole name as tooltip";
    ASSERT_NE(valid->row()->subtitle(), nullptr);
    EXPECT_NE(valid->row()->subtitle()->findChild<ui::LastUpdateTimeText*>(), nullptr) << "the date below the name";
    EXPECT_FALSE(valid->options().hasError);
    EXPECT_TRUE(bool(valid->options().onTap));

    auto* ghost = rows.at(QStringLiteral("ghost"));
    EXPECT_TRUE(ghost->options().hasError);
    EXPECT_FALSE(bool(ghost->options().onTap)) << "an invalid provider has nothing to open";
    // The cast gives null for any other widget, so this checks that the information button itself
    // stands at the end of the invalid row.
    EXPECT_NE(qobject_cast<ui::InfoMessageButton*>(ghost->row()->trailing()), nullptr);
    EXPECT_EQ(ghost->row()->subtitle(), nullptr);
}

TEST_F(CustomEditorViewTest, TheRuleFormsPayloadAndRuleSetRowsCarryTheirMessageButtons)
{
    ActionHarness h({customProfile()});
    h.pump();
    // Opens the form on one rule and returns the messages its buttons carry. Form and child
    // container end with the call, so one line's messages cannot reach the next; the harness and
    // its loaded profile data are shared.
    const auto messagesOf = [&](const char* line) {
        models::Rule r = models::Rule::parse(QString::fromLatin1(line), kId);
        r.id = 5;
        reactive::ProviderContainer sheet(*h.c, {providers::ruleProvider.overrideWithValue(r)});
        CustomRuleFormView form(sheet, kId);
        form.show();
        // Whether a rule set exists can be judged once the profile's data is there, so the buttons
        // are read after it has loaded.
        h.pumpUntil([&] { return h.c->read(providers::customProfileDataProvider(kId)).has_value(); });
        h.pump();
        QStringList out;
        // Visibility is asked relative to the form, which leaves out buttons the form has hidden,
        // whether or not the form itself is on the screen.
        for (auto* b : form.findChildren<ui::InfoMessageButton*>())
            if (b->isVisibleTo(&form))
                out << b->message();
        return out;
    };
    EXPECT_EQ(messagesOf("NETWORK,icmp,DIRECT"), QStringList{QStringLiteral("Only tcp or udp is supported")});
    // A DSCP mark has six bits, 0 to 63, so 64 is the first value beyond the range.
    EXPECT_EQ(messagesOf("DSCP,64,DIRECT"), QStringList{QStringLiteral("A DSCP mark cannot exceed 63")});
    EXPECT_EQ(messagesOf("RULE-SET,ghost,DIRECT"), QStringList{QStringLiteral("ghost is an invalid rule set")});
    EXPECT_TRUE(messagesOf("DST-PORT,80/443,DIRECT").isEmpty());
}

// Every screen is placed on the page beside the sidebar, then each asks its question in turn, and
// the helper checks that it covers the whole window. No question is answered, so the stored rule
// and group must survive.
TEST_F(CustomEditorViewTest, ItsQuestionsStandOverTheWholeWindowNotOnlyOverThePages)
{
    ActionHarness h({customProfile()});
    runtime::blockOn(h.database.sql().write([](sql::Connection& c, sql::UpdateSink& s) {
        database::putIconRecord(c, s, QStringLiteral("data:image/png;base64,AAAA"), 1000);
    }));
    h.c->read(database::profileRulesProvider(kId).notifier())->put(models::Rule::parse(QStringLiteral("DOMAIN,a.com,DIRECT"), 1));
    models::ProxyGroup media;
    media.name = QStringLiteral("Media");
    media.proxies = QStringList{QStringLiteral("DIRECT")};
    ASSERT_TRUE(h.c->read(database::proxyGroupsProvider(kId).notifier())->put(media));
    // Both lists are awaited because the next lines take the first element of each, which is
    // undefined on an empty list.
    ASSERT_TRUE(h.pumpUntil([&] {
        const auto stored = h.c->read(database::profileRulesProvider(kId));
        return stored.valueOrNull() && stored.valueOrNull()->size() == 1 && groups(h).size() == 1;
    }));
    const models::Rule rule = h.c->read(database::profileRulesProvider(kId)).valueOrNull()->front();
    const models::ProxyGroup group = groups(h).front();
    // The forms are opened on the stored rule and group with their real ids, so that deleting from
    // them has something stored to ask about.
    reactive::ProviderContainer ruleSheet(*h.c, {providers::ruleProvider.overrideWithValue(rule)});
    reactive::ProviderContainer groupSheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(group)});
    vantor_ui::testing::RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 800));
    vantor_ui::testing::WidePages wide(w);

    // Every screen as it stands on the page beside the sidebar.
    auto* profile = new CustomProfileView(*h.c, kId, false, wide.page());
    auto* rules = new CustomRulesView(*h.c, kId, wide.page());
    auto* section = new CustomProxyGroupsSection(*h.c, kId, wide.page());
    auto* ruleForm = new CustomRuleFormView(ruleSheet, kId, wide.page());
    auto* groupForm = new EditProxyGroupView(groupSheet, kId, wide.page());
    auto* picker = new IconPickerView(groupSheet, std::nullopt, QStringLiteral("Media"), [](const QString&) {}, wide.page());
    // The window's own clock runs the screens' microtasks beside the harness's.
    ASSERT_TRUE(h.pumpUntil([&] {
        w.flush();
        return profile->loaded() && rules->visible().size() == 1 && section->groups().size() == 1 && !picker->loading();
    }));
    // Has the same address as the record written at the start, so the picker is asked to forget an
    // icon it really lists as recent.
    const models::IconSetIcon recent{QString(), QStringLiteral("data:image/png;base64,AAAA")};

    // The lambdas start a question and drop the returned task, since nobody will answer it.
    // Deleting the selected rules needs a selection first, and the import is fed by a coroutine
    // that returns an empty result.
    const std::vector<vantor_ui::testing::WidePages::Question> questions = {
        {"delete a rule", [&] { (void)rules->confirmDelete(rule); }},
        {"delete the selected rules", [&] { rules->toggleSelected(rule.id); (void)rules->deleteSelected(); }},
        {"delete from the rule form", [&] { (void)ruleForm->remove(); }},
        {"delete groups", [&] { (void)section->remove({group.id}, true); }},
        {"delete from the group form", [&] { (void)groupForm->remove(); }},
        {"forget a recent icon", [&] { (void)picker->forgetRecent(recent); }},
        {"import over the profile", [&] {
             (void)profile->importWith([]() -> QCoro::Task<providers::CustomProfileImport> { co_return {}; });
         }},
        {"rename", [&] { (void)views::profiles::renameProfile(*h.c, customProfile()); }},
    };
    // The helper takes the harness's waiting and pumping as functions, so the screens' own work
    // goes on while it waits for a question to appear.
    wide.expectEachOverTheWholeWindow(
        questions, [&](const auto& done) { return h.pumpUntil(done); }, [&] { h.pump(); });
    EXPECT_EQ(rules->visible().size(), 1u) << "nothing was deleted without an answer";
    EXPECT_EQ(groups(h).size(), 1u);
}
