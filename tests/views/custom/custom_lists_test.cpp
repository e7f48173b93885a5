// The custom editor's lists as a user works them: groups selected, sorted, copied and dragged;
// members dragged across kinds and removed; picks marked in place in the member picker; the
// core's word on a group's filters after typing stops.
#include "providers/action_test_support.h"

#include "database/group_notifiers.h"
#include "database/rule_notifiers.h"
#include "ui/scaffold.h"
#include "views/custom/custom_rules_view.h"
#include "l10n/app_localizations.h"
#include "providers/custom_profile_data.h"
#include "ui/forms/custom_issues_banner.h"
#include "ui/forms/selection_sheet.h"
#include "ui/list_edit_view_quick_edit.h"
#include "platform/runtime/task.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "views/custom/custom_dialers_view.h"
#include "views/custom/custom_groups_section.h"
#include "views/custom/edit_proxy_group_view.h"
#include "views/custom/members_list.h"
#include "models/rule.h"
#include "ui/forms/rule_item.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers::test_support;
using namespace kolven::views::custom;

namespace {

// The seeded profile, the groups and rules built here and the views all use this id; listedGroup()
// also writes it to profileId.
constexpr qint64 kListId = 40;

models::Profile listProfile()
{
    models::Profile p = models::Profile::normal(QStringLiteral("Mine"));
    p.id = kListId;
    p.type = models::ProfileType::custom;
    return p;
}

// Builds a group with its id fixed by the caller, so that tests can select or compare by number.
// DIRECT is the default member, so a test that does not care about members still gets a group that
// has one.
models::ProxyGroup listedGroup(qint64 id, const QString& name, QStringList proxies = {QStringLiteral("DIRECT")})
{
    models::ProxyGroup g;
    g.id = id;
    g.profileId = kListId;
    g.name = name;
    g.proxies = proxies;
    return g;
}

// The helpers read what is stored through the harness, while the tests ask the views for what they
// show. The two may differ for some turns after a change, so tests wait on whichever side they go
// on to use.
class CustomListsTest : public ::testing::Test {
protected:
    CustomListsTest() { l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en"))); }

    static std::vector<models::ProxyGroup> groups(ActionHarness& h)
    {
        const auto v = h.c->read(database::proxyGroupsProvider(kListId));
        return v.valueOrNull() ? *v.valueOrNull() : std::vector<models::ProxyGroup>{};
    }
    // The names come in stored order, so comparing the whole list checks the sorting as well as
    // the content.
    static QStringList names(ActionHarness& h)
    {
        QStringList out;
        for (const auto& g : groups(h))
            out << g.name;
        return out;
    }
    // Collects the object names of the header's actions as the user would see them. The custom-
    // prefix leaves out the header's other widgets, and visibility is asked relative to the
    // section, so the section need not be on the screen.
    static QStringList headerActions(CustomProxyGroupsSection& s)
    {
        QStringList out;
        for (QWidget* w : s.header()->findChildren<QWidget*>())
            if (w->objectName().startsWith(QStringLiteral("custom-")) && w->isVisibleTo(&s))
                out << w->objectName();
        return out;
    }
};

} // namespace

// The name is computed from a string and a set alone, so this test needs neither the fixture nor a
// harness.
TEST(GroupNames, ACopyTakesTheFirstFreeTwoDigitSuffix)
{
    struct Case {
        const char* name;
        QStringList taken;
        const char* copy;
    };
    // The number at the end is dropped before counting starts when it has two digits or four, as
    // in Auto-01 and HK-2024, but the single digit of Relay-7 is part of the name and stays.
    // HK-2024 therefore becomes HK-01 and Relay-7 becomes Relay-7-01.
    const Case cases[] = {
        {"Auto", {QStringLiteral("Auto")}, "Auto-01"},
        {"Auto-01", {QStringLiteral("Auto-01")}, "Auto-02"},
        {"HK-2024", {QStringLiteral("HK-2024")}, "HK-01"},
        {"Relay-7", {QStringLiteral("Relay-7")}, "Relay-7-01"},
        // A local proxy's name is taken like a group's.
        {"Tokyo", {QStringLiteral("Tokyo"), QStringLiteral("Tokyo-01")}, "Tokyo-02"},
    };
    for (const Case& c : cases) {
        // The set is built anew for every case, because duplicateGroupName() adds the chosen name
        // to it.
        QSet<QString> taken(c.taken.begin(), c.taken.end());
        EXPECT_EQ(duplicateGroupName(QString::fromLatin1(c.name), taken), QString::fromLatin1(c.copy)) << c.name;
    }
    // With A and A-01 to A-09 taken, the first free number is 10, which shows that the zero is
    // padding to two digits and not a fixed part of the suffix.
    QSet<QString> taken{QStringLiteral("A")};
    for (int i = 1; i <= 9; ++i)
        taken.insert(QStringLiteral("A-0%1").arg(i));
    EXPECT_EQ(duplicateGroupName(QStringLiteral("A"), taken), QStringLiteral("A-10"));
    EXPECT_TRUE(taken.contains(QStringLiteral("A-10"))) << "the name chosen is taken for the next copy";
}

// One section goes through its modes in a row: plain, selecting, sorting and back. The header's
// actions serve as the sign of the mode, and the stored order as the proof that a copy or drag got
// through.
TEST_F(CustomListsTest, GroupsAreSelectedSortedCopiedAndDraggedAndBackLeavesTheModeFirst)
{
    ActionHarness h({listProfile()});
    auto section = std::make_unique<CustomProxyGroupsSection>(*h.c, kListId);
    section->resize(700, 600);
    section->show();
    h.pump();
    EXPECT_EQ(headerActions(*section), QStringList{QStringLiteral("custom-add-group")}) << "no sort with no groups";

    auto notifier = h.c->read(database::proxyGroupsProvider(kListId).notifier());
    ASSERT_TRUE(notifier->put(listedGroup(1, QStringLiteral("Auto"))));
    // The wait is on the section's own list and not on the store, because the header checked next
    // is built from what the section has taken in.
    ASSERT_TRUE(h.pumpUntil([&] { return section->groups().size() == 1; }));
    h.pump();
    EXPECT_EQ(headerActions(*section), QStringList{QStringLiteral("custom-add-group")}) << "one group has nothing to sort";
    ASSERT_TRUE(notifier->put(listedGroup(2, QStringLiteral("Media"), {QStringLiteral("Auto")})));
    ASSERT_TRUE(h.pumpUntil([&] { return section->groups().size() == 2; }));
    h.pump();
    EXPECT_EQ(headerActions(*section), (QStringList{QStringLiteral("custom-sort-groups"), QStringLiteral("custom-add-group")}));

    // The context menu copies a group right below it, members and all.
    const auto menu = section->menuItems(section->groups().front());
    // The first entry copies and the second, marked destructive, deletes. The entries are kept in
    // a local, so they outlive the press that changes the list they were made for.
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0]->label, QStringLiteral("Copy"));
    EXPECT_TRUE(menu[1]->destructive);
    menu[0]->onPressed();
    ASSERT_TRUE(h.pumpUntil([&] { return names(h).size() == 3; }));
    EXPECT_EQ(names(h), (QStringList{QStringLiteral("Auto"), QStringLiteral("Auto-01"), QStringLiteral("Media")}));
    EXPECT_EQ(groups(h)[1].proxies, groups(h)[0].proxies);
    // A copy under the same id would overwrite its source, so the copy must get an id of its own.
    EXPECT_NE(groups(h)[1].id, groups(h)[0].id);

    // Ticking a box enters selection mode: Delete and Select all, no menu.
    ASSERT_TRUE(h.pumpUntil([&] { return section->groups().size() == 3; }));
    // The argument is a group's id, not its row: 2 is Media, which stands third after the copy.
    section->toggleSelected(2);
    h.pump();
    EXPECT_EQ(headerActions(*section),
              (QStringList{QStringLiteral("custom-delete-groups"), QStringLiteral("custom-select-all-groups")}));
    EXPECT_TRUE(section->menuItems(section->groups().front()).empty());
    section->selectAll();
    // Selection is state of the view and changes at once, so no pump is needed between the two
    // calls.
    EXPECT_EQ(section->selection().size(), 3);
    section->selectAll();
    EXPECT_TRUE(section->selection().isEmpty()) << "select all with everything selected clears";

    // Back in selection or sort mode leaves the mode and keeps the editor.
    section->toggleSelected(1);
    // Sorting is switched on right after a group was ticked, so that leaveModes() is checked
    // against both the sort mode and the selection.
    section->toggleSorting();
    h.pump();
    EXPECT_TRUE(section->sorting());
    EXPECT_TRUE(section->list()->sorting());
    section->leaveModes();
    EXPECT_FALSE(section->sorting());
    EXPECT_TRUE(section->selection().isEmpty());

    // A drag in sort mode moves one group.
    section->toggleSorting();
    h.pump();
    // The signal stands in for the mouse: row 2 moves to row 0. From Auto, Auto-01, Media the
    // stored order becomes Media, Auto, Auto-01, with the others keeping their order.
    emit section->list()->reorderRequested(2, 0);
    ASSERT_TRUE(h.pumpUntil([&] { return names(h).front() == QStringLiteral("Media"); }));
    EXPECT_EQ(names(h), (QStringList{QStringLiteral("Media"), QStringLiteral("Auto"), QStringLiteral("Auto-01")}));
    // The section is destroyed while the harness still exists, and the pump after it runs what
    // that leaves queued.
    section.reset();
    h.pump();
}

// The members list and the picker are two views on one draft. The test changes the draft through
// either of them and checks that the other follows.
TEST_F(CustomListsTest, MembersDragAcrossKindsAndPicksStayListedMarked)
{
    ActionHarness h({listProfile()});
    auto notifier = h.c->read(database::proxyGroupsProvider(kListId).notifier());
    ASSERT_TRUE(notifier->put(listedGroup(1, QStringLiteral("Auto"))));
    ASSERT_TRUE(h.pumpUntil([&] { return groups(h).size() == 1; }));
    // The draft gives three rows: DIRECT, which is known, Ghost, which no group or proxy provides,
    // and the filter HK, which is listed as a member of its own kind.
    models::ProxyGroup start = listedGroup(2, QStringLiteral("Media"), {QStringLiteral("DIRECT"), QStringLiteral("Ghost")});
    start.filter = QStringLiteral("HK");
    reactive::ProviderContainer sheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(start)});
    EditProxyGroupView editor(sheet, kListId);
    editor.resize(700, 900);
    editor.show();
    // The look of a member depends on what the profile offers, so Ghost can be called invalid once
    // this data has loaded.
    ASSERT_TRUE(h.pumpUntil([&] { return h.c->read(providers::customProfileDataProvider(kListId)).has_value(); }));
    h.pump();
    MembersList* members = editor.members();
    ASSERT_NE(members, nullptr);
    ASSERT_EQ(members->shown().size(), 3u);
    EXPECT_EQ(editor.memberLook(members->shown()[0]).chip, QStringLiteral("Basic strategies"));
    EXPECT_EQ(editor.memberLook(members->shown()[1]).invalid, QStringLiteral("Ghost is an invalid proxy"));
    EXPECT_EQ(editor.memberLook(members->shown()[2]).chip, QStringLiteral("Filters"));

    // The filter dragged to the top stores the layout; removing Ghost keeps it first.
    emit members->list()->reorderRequested(2, 0);
    h.pump();
    // The layout records the kind and not the text HK, and the proxies are not named in it: their
    // order stays in the group's own list.
    EXPECT_EQ(editor.group().memberLayout, QStringList{QStringLiteral("filter")});
    EXPECT_EQ(members->shown().front(), (Member{MemberKind::filter, QStringLiteral("HK")}));
    // A member is named by kind and text together, so a filter with the text Ghost would not be
    // touched by this.
    members->remove({MemberKind::proxy, QStringLiteral("Ghost")});
    h.pump();
    EXPECT_EQ(editor.group().proxies, QStringList{QStringLiteral("DIRECT")});
    ASSERT_EQ(members->shown().size(), 2u);

    // The picker marks a pick in place; a second tap takes it back out.
    std::unique_ptr<QWidget> picker(editor.makeMemberPicker());
    auto* sheetView = qobject_cast<ui::SelectionSheetView*>(picker.get());
    ASSERT_NE(sheetView, nullptr);
    picker->resize(600, 800);
    picker->show();
    h.pump();
    const auto sections = sheetView->matchingSections();
    ASSERT_FALSE(sections.empty());
    // The first section is Basic strategies, DIRECT taken: REJECT comes first.
    const ui::SelectionSheetView::Position reject{sections.front().section, sections.front().items.front()};
    sheetView->select(reject);
    h.pump();
    EXPECT_EQ(editor.group().proxies, (QStringList{QStringLiteral("DIRECT"), QStringLiteral("REJECT")}));
    // located() gives the position of the pick just made and is empty again after it has been
    // taken back.
    EXPECT_EQ(sheetView->located(), std::optional(reject)) << "the pick stays listed, marked";
    EXPECT_EQ(members->shown().back(), (Member{MemberKind::proxy, QStringLiteral("REJECT")})) << "the list follows the picker";
    sheetView->select(reject);
    h.pump();
    EXPECT_EQ(editor.group().proxies, QStringList{QStringLiteral("DIRECT")});
    EXPECT_FALSE(sheetView->located());
}

// Two lists are in play: shown() is what the group holds, and displayed() also has the rows still
// fading out. The test removes a member, drags another during the fade and checks that row numbers
// of the second list are turned into places in the first.
TEST_F(CustomListsTest, MembersFadeInAndOutAndADragCountsOnlyTheRowsThatStay)
{
    ActionHarness h({listProfile()});
    // Frames by hand, ten milliseconds each, so the fades can be read halfway.
    vantor_ui::ManualFrameDriver frames(std::chrono::milliseconds(10));
    // Both ends of the loop count, so play(0) is exactly one frame and play(150) is 16 frames. The
    // harness is pumped after each frame, so work triggered by one frame is done before the next.
    const auto play = [&](int ms) {
        for (int t = 0; t <= ms; t += 10) {
            frames.pump();
            h.pump(2);
        }
    };
    reactive::ProviderContainer sheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(listedGroup(
                                                 2, QStringLiteral("Media"), {QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("PASS")}))});
    EditProxyGroupView editor(sheet, kListId);
    editor.resize(700, 900);
    editor.show();
    play(0);
    MembersList* members = editor.members();
    ASSERT_NE(members, nullptr);
    const Member direct{MemberKind::proxy, QStringLiteral("DIRECT")};
    const Member reject{MemberKind::proxy, QStringLiteral("REJECT")};
    const Member pass{MemberKind::proxy, QStringLiteral("PASS")};
    // Members present when the editor opens are at full strength from the first frame; the fade is
    // kept for later changes.
    EXPECT_EQ(members->presenceOf(reject), 1.0) << "the first members are there at once";

    // A removed member fades out where it stood, and takes no press meanwhile.
    members->remove(reject);
    play(0);
    // The draft loses the member at once, while its row stays between its neighbours until the
    // fade is over.
    EXPECT_EQ(members->shown(), (std::vector<Member>{direct, pass}));
    EXPECT_EQ(members->displayed(), (std::vector<Member>{direct, reject, pass}));
    EXPECT_TRUE(members->isLeaving(reject));
    play(150);
    const double halfway = members->presenceOf(reject);
    EXPECT_GT(halfway, 0.0);
    EXPECT_LT(halfway, 1.0);

    // Dragged while it still fades: PASS goes to the top, counting only the rows that stay.
    emit members->list()->reorderRequested(2, 0);
    play(0);
    EXPECT_EQ(editor.group().proxies, (QStringList{QStringLiteral("PASS"), QStringLiteral("DIRECT")}));

    // The long run finishes the fade, and one more frame gives the list a turn to drop the row.
    play(400);
    play(0);
    EXPECT_EQ(members->displayed(), (std::vector<Member>{pass, direct})) << "gone once faded";

    // A member added elsewhere (the picker) fades in.
    editor.update([](models::ProxyGroup& g) { g.proxies = QStringList{QStringLiteral("PASS"), QStringLiteral("DIRECT"), QStringLiteral("COMPATIBLE")}; });
    play(0);
    const Member compatible{MemberKind::proxy, QStringLiteral("COMPATIBLE")};
    // After the first frame the fade has begun but not ended; the later check wants exactly 1.0,
    // so the fade must end on its goal and not close to it.
    EXPECT_LT(members->presenceOf(compatible), 1.0);
    play(400);
    EXPECT_EQ(members->presenceOf(compatible), 1.0);
}

TEST_F(CustomListsTest, PickerSectionsStartFoldedOpenWhileSearchingAndKeepTheirStateAfter)
{
    ActionHarness h({listProfile()});
    // The stored group Auto provides the second section, so that folding one section can be told
    // from folding the others.
    ASSERT_TRUE(h.c->read(database::proxyGroupsProvider(kListId).notifier())->put(listedGroup(1, QStringLiteral("Auto"))));
    ASSERT_TRUE(h.pumpUntil([&] { return groups(h).size() == 1; }));
    reactive::ProviderContainer sheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(listedGroup(2, QStringLiteral("Media")))});
    EditProxyGroupView editor(sheet, kListId);
    editor.show();
    ASSERT_TRUE(h.pumpUntil([&] { return h.c->read(providers::customProfileDataProvider(kListId)).has_value(); }));
    std::unique_ptr<QWidget> picker(editor.makeMemberPicker());
    auto* view = qobject_cast<ui::SelectionSheetView*>(picker.get());
    ASSERT_NE(view, nullptr);
    picker->resize(600, 800);
    picker->show();
    h.pump();
    const auto sections = view->matchingSections();
    ASSERT_GE(sections.size(), 2u) << "basic strategies and the other group";
    // Counts the rows the list would draw: a header for every section and the items of the open
    // ones. With two sections and n basic strategies this is 2 while folded and 2 + n with the
    // first open.
    const auto listed = [&] { return view->list()->delegate()->count(); };
    EXPECT_EQ(listed(), int(sections.size())) << "only the headers, folded";
    for (const auto& m : sections)
        EXPECT_FALSE(view->isOpen(m.section));

    // Open and folded are kept per section number and not per row, which is how the state can
    // outlast a search that changes the rows.
    const int basic = sections.front().section;
    view->toggleSection(basic);
    EXPECT_TRUE(view->isOpen(basic));
    EXPECT_EQ(listed(), int(sections.size() + sections.front().items.size()));

    // A search opens every section; clearing it folds back all but the one opened by hand.
    view->search(QStringLiteral("a"));
    // The sections are asked for again, because a search may leave fewer of them than the list
    // taken before it.
    for (const auto& m : view->matchingSections())
        EXPECT_TRUE(view->isOpen(m.section));
    view->toggleSection(basic);
    EXPECT_TRUE(view->isOpen(basic)) << "a header press does not fold while searching";
    view->search(QString());
    // Also proves that the header press during the search was not remembered: had it been, this
    // section would now be folded.
    EXPECT_TRUE(view->isOpen(basic));
    EXPECT_FALSE(view->isOpen(sections.back().section));
    EXPECT_EQ(listed(), int(sections.size() + sections.front().items.size()));

    view->toggleSection(basic);
    EXPECT_EQ(listed(), int(sections.size()));
}

TEST_F(CustomListsTest, TheCoreJudgesTheFiltersOnceTypingStopsAndOldAnswersAreDropped)
{
    ActionHarness h({listProfile()});
    reactive::ProviderContainer sheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(
                                                 listedGroup(2, QStringLiteral("Media")))});
    EditProxyGroupView editor(sheet, kListId);
    editor.show();
    h.pump();
    const auto filterCalls = [&] { return h.core->count(core::CoreMethod::filterValidate); };
    EXPECT_EQ(filterCalls(), 0) << "no filters, nothing asked";

    // Each edit comes 100 ms after the one before, so 300 ms pass in all without a request: the
    // pause is counted anew from the latest edit.
    for (const char* typed : {"(", "(a", "(ab"}) {
        editor.update([typed](models::ProxyGroup& g) { g.filter = QString::fromLatin1(typed); });
        h.pump();
        h.advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(filterCalls(), 0) << "still typing";
    // This makes 500 ms since the last edit. The pause therefore ends somewhere above 100 ms, and
    // the step further down shows that 450 ms is enough.
    h.advance(std::chrono::milliseconds(400));
    // A failed count ends the test here, since the next line takes the front of the recorded
    // calls.
    ASSERT_EQ(filterCalls(), 1) << "one request, after the pause";
    // The request holds the latest text alone. The second entry is sent though it is empty, which
    // keeps the places fixed, so that an index in the answer can be matched to its field.
    EXPECT_EQ(h.core->of(core::CoreMethod::filterValidate).front()->arguments.dump(),
              R"({"filters":["(ab",""]})");

    // A later edit supersedes the pending answer.
    editor.update([](models::ProxyGroup& g) { g.filter = QStringLiteral("(abc"); });
    h.pump();
    h.advance(std::chrono::milliseconds(450));
    ASSERT_EQ(filterCalls(), 2);
    // The first answer stands for the request about "(ab", which the edit to "(abc" has overtaken.
    // If it were not dropped, "stale" would be shown until the second answer, or end the wait
    // below with the wrong message.
    h.core->answer(core::CoreMethod::filterValidate, Json::array({{{"index", 0}, {"message", "stale"}}}));
    h.core->answer(core::CoreMethod::filterValidate,
                   Json::array({{{"index", 0}, {"message", "missing closing )"}}}));
    ASSERT_TRUE(h.pumpUntil([&] { return !editor.filterErrors().empty(); }));
    // The errors are kept by the index the core sent: 0 is the first entry of the request, the
    // filter.
    EXPECT_EQ(editor.filterErrors().at(0), QStringLiteral("missing closing )"));
    ASSERT_EQ(editor.banner()->issues().size(), 1u);
    EXPECT_EQ(editor.banner()->issues().front(),
              (models::CustomIssue{models::InvalidFilterIssue{QStringLiteral("Filter"), QStringLiteral("missing closing )")}}));

    // Clearing the filter drops the complaint at once, without asking.
    editor.update([](models::ProxyGroup& g) { g.filter.reset(); });
    h.pump();
    EXPECT_TRUE(editor.filterErrors().empty());
    EXPECT_TRUE(editor.banner()->issues().empty());
    // Goes beyond the pause once more, so that a request merely delayed by the clearing would be
    // counted.
    h.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(filterCalls(), 2);
}

// The view's rows are matched against their stored order while they are searched, copied, selected
// and dragged. Dragging needs the full list, because a row's number in a filtered list is not its
// place among the rules.
TEST_F(CustomListsTest, RulesAreSearchedSelectedCopiedAndDraggedOnlyWhileNothingIsFilteredOut)
{
    ActionHarness h({listProfile()});
    auto notifier = h.c->read(database::profileRulesProvider(kListId).notifier());
    // The content is left unset when the text is empty, as MATCH has none; contents() below shows
    // such a rule as a dash.
    const auto ruleOf = [](qint64 id, models::RuleAction action, const char* content, const char* target) {
        models::Rule r = models::Rule::init();
        r.id = id;
        r.profileId = kListId;
        r.ruleAction = action;
        if (*content)
            r.content = QString::fromLatin1(content);
        r.ruleTarget = QString::fromLatin1(target);
        return r;
    };
    // A new rule goes on top: put in reverse.
    notifier->put(ruleOf(3, models::RuleAction::MATCH, "", "DIRECT"));
    notifier->put(ruleOf(2, models::RuleAction::DOMAIN, "b.com", "REJECT"));
    notifier->put(ruleOf(1, models::RuleAction::DOMAIN, "a.com", "DIRECT"));
    CustomRulesView view(*h.c, kListId);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(h.pumpUntil([&] { return view.visible().size() == 3; }));
    const auto contents = [&] {
        QStringList out;
        for (const auto& r : view.visible())
            out << r.content.value_or(QStringLiteral("-"));
        return out;
    };
    ASSERT_EQ(contents(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("-")}));
    EXPECT_TRUE(view.scaffold()->sortable());

    // Copy puts the copy right under its source.
    const auto menu = view.menuItems(view.visible().front());
    // The entries are asked for while nothing is selected; during a selection the same call
    // returns an empty list.
    ASSERT_EQ(menu.size(), 2u);
    menu[0]->onPressed();
    ASSERT_TRUE(h.pumpUntil([&] { return view.visible().size() == 4; }));
    EXPECT_EQ(contents(), (QStringList{QStringLiteral("a.com"), QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("-")}));
    EXPECT_NE(view.visible()[1].id, view.visible()[0].id);

    // A search hides rows, and then nothing drags.
    view.search(QStringLiteral("b.com"));
    ASSERT_EQ(view.visible().size(), 1u);
    // Both ways of moving a row are tried while b.com is the single visible row. It is row 0 on
    // the screen but the third rule in the list, and it must still be third once the search is
    // cleared.
    view.reorder(0, 0);
    emit view.list()->reorderRequested(0, 1);
    h.pump();
    view.search(QString());
    EXPECT_EQ(contents()[2], QStringLiteral("b.com"));

    // Selecting takes the menus and the sort action away; select all twice clears.
    view.toggleSelected(view.visible().front().id);
    EXPECT_TRUE(view.menuItems(view.visible().front()).empty());
    EXPECT_FALSE(view.scaffold()->sortable());
    view.selectAll();
    EXPECT_EQ(view.selection().size(), 4);
    view.selectAll();
    EXPECT_TRUE(view.selection().isEmpty());

    // Row 3 is the MATCH rule. Nothing is selected or searched any more, so this drag is carried
    // out and the three domain rules move down by one.
    emit view.list()->reorderRequested(3, 0);
    ASSERT_TRUE(h.pumpUntil([&] { return contents().front() == QStringLiteral("-"); }));
    EXPECT_EQ(contents(), (QStringList{QStringLiteral("-"), QStringLiteral("a.com"), QStringLiteral("a.com"), QStringLiteral("b.com")}));
}

TEST_F(CustomListsTest, ARuleMarkedOnceTheIssuesArriveShowsItsWholeTarget)
{
    // The row is bound before the profile's data has loaded, unmarked; the mark brings the
    // information button, and the target beside it must still show whole at either width.
    ActionHarness h({listProfile()});
    auto notifier = h.c->read(database::profileRulesProvider(kListId).notifier());
    // Proxies is not a group of this profile, which makes this the rule that gets marked; the
    // other goes to DIRECT and stays unmarked.
    notifier->put(models::Rule::parse(QStringLiteral("MATCH,Proxies"), 2));
    notifier->put(models::Rule::parse(QStringLiteral("DOMAIN-SUFFIX,netflix.com,DIRECT"), 1));
    // The rules stay in the harness and a new view is opened for each width, so the row is bound
    // unmarked and marked later both times.
    for (const int width : {390, 1000}) {
        SCOPED_TRACE(width);
        CustomRulesView view(*h.c, kListId);
        view.resize(width, 700);
        view.show();
        ui::RuleItem* marked = nullptr;
        // The rows are searched anew on every turn because they can be replaced while loading.
        // Hidden ones are passed over, since the widths measured below count for a row that is
        // laid out.
        ASSERT_TRUE(h.pumpUntil([&] {
            for (auto* item : view.findChildren<ui::RuleItem*>())
                if (item->isVisible() && item->check().invalid)
                    marked = item;
            return marked != nullptr;
        }));
        // The mark adds a button to the row; some turns are given for the layout to settle before
        // widths are compared.
        for (int i = 0; i < 4; ++i)
            h.pump();
        ASSERT_NE(marked->infoButton(), nullptr);
        auto* target = marked->targetLabel();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->label()->text(), QStringLiteral("Proxies"));
        // The size hint is the room the whole text needs. Comparing with it catches a label that
        // was squeezed by the new button, and cut() then confirms that no ellipsis is drawn.
        EXPECT_GE(target->width(), target->sizeHint().width()) << "the target is cut";
        EXPECT_FALSE(target->cut());
        EXPECT_GE(marked->checkbox()->width(), marked->checkbox()->sizeHint().width()) << "the check box is squeezed";
    }
}

TEST_F(CustomListsTest, TheDialersPageSaysNoLocalProxiesAreUsedInTheKitsEmptyState)
{
    ActionHarness h({listProfile()});
    CustomProxyDialersView view(*h.c, kListId);
    view.resize(390, 700);
    view.show();
    // While loading there is neither a list nor an empty state, so a page that is still waiting
    // cannot claim to have no proxies.
    EXPECT_EQ(view.rows(), nullptr) << "the proxies and the profile's data are still loading";
    ASSERT_TRUE(h.pumpUntil([&] { return view.rows() != nullptr; }));
    auto* empty = qobject_cast<vantor_ui::NullStatus*>(view.rows());
    ASSERT_NE(empty, nullptr) << "the kit's empty state";
    QStringList texts;
    for (auto* label : empty->findChildren<vantor_ui::TextLabel*>())
        texts << label->text();
    // Compared with the translated text itself instead of a literal. On failure the texts that
    // were found are printed, joined by bars.
    EXPECT_TRUE(texts.contains(l10n::AppLocalizations().appProxiesEmpty())) << texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(CustomListsTest, NoRulesYetIsTheKitsEmptyStateCentredBelowTheBar)
{
    ActionHarness h({listProfile()});
    for (const int width : {390, 1000}) {
        SCOPED_TRACE(width);
        CustomRulesView view(*h.c, kListId);
        view.resize(width, 700);
        view.show();
        ASSERT_TRUE(h.pumpUntil([&] { return view.rows() != nullptr; }));
        auto* empty = qobject_cast<vantor_ui::NullStatus*>(view.rows());
        ASSERT_NE(empty, nullptr) << "the kit's empty state";
        // The empty state exists before it has its final place, so some turns go by before its
        // position is measured.
        for (int i = 0; i < 4; ++i)
            h.pump();
        ASSERT_TRUE(empty->isVisible());
        // Column and bar have different parents, so both are mapped to the view's coordinates
        // before they are compared.
        const QRect column(empty->column()->mapTo(&view, QPoint()), empty->column()->size());
        const int barBottom = view.scaffold()->appBar()->mapTo(&view, QPoint(0, view.scaffold()->appBar()->height())).y();
        EXPECT_NEAR(column.center().x(), view.width() / 2, 2) << "centred across";
        EXPECT_GT(column.top(), barBottom + 40) << "not pressed against the bar";
        EXPECT_LT(column.bottom(), view.height());
        // Keeps the centre out of the lowest quarter of the space below the bar. With the view's
        // height of 700 and a bar ending at 60, the limit would be 700 - 640 / 4 = 540.
        EXPECT_LT(column.center().y(), view.height() - (view.height() - barBottom) / 4);
        QStringList texts;
        for (auto* label : empty->findChildren<vantor_ui::TextLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(l10n::AppLocalizations().noRulesYet())) << texts.join(QLatin1Char('|')).toStdString();
    }
}

// Lines are matched with the rules the text was opened with, so that editing one line does not
// give new ids to the others. The order of the result is that of the lines.
TEST_F(CustomListsTest, ARulesTextIsReadAgainstTheRulesItOpenedWith)
{
    models::Rule a = models::Rule::parse(QStringLiteral("DOMAIN,a.com,DIRECT"), 1);
    models::Rule b = models::Rule::parse(QStringLiteral("DOMAIN,b.com,REJECT"), 2);
    const std::vector<models::Rule> opening{a, b};
    const QString text = models::encodeRuleList(opening);

    // b taken out, a doubled, a SUB-RULE line dropped, a new line given a new id.
    const auto rules = customRulesFromText(QStringLiteral("- DOMAIN,a.com,DIRECT\n- DOMAIN,a.com,DIRECT\n"
                                                          "- SUB-RULE,(DOMAIN,x.com),sub\n- MATCH,DIRECT\n"),
                                           opening, kListId);
    // Four lines give three rules, since the SUB-RULE line is dropped without an error.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].id, 1) << "an unchanged line keeps its rule";
    EXPECT_NE(rules[1].id, 1) << "each id is taken once";
    // The rule b.com is gone from the text, and its id must not pass to the new MATCH line, which
    // would make one rule look like an edit of the other.
    EXPECT_NE(rules[2].id, 2);
    EXPECT_EQ(rules[2].rawValue(), QStringLiteral("MATCH,DIRECT"));
    for (const auto& r : rules)
        EXPECT_EQ(r.profileId, kListId);
    // The encoded text read back unchanged gives as many rules as it was made from.
    EXPECT_EQ(customRulesFromText(text, opening, kListId).size(), 2u);

    struct Case {
        const char* text;
        const char* message;
    };
    // The first case has a known type without content and the second an unknown type, so they get
    // different messages. The numbers count lines of the text, not rules, which the last case
    // shows with a comment and a blank line before the fault.
    const Case refused[] = {
        {"- DOMAIN,a.com,DIRECT\n- MATCH,DIRECT\n- DOMAIN\n", "Line 3: Content cannot be empty"},
        {"- DOMAIN,a.com,DIRECT\n- NOPE,a.com,DIRECT\n",
         "Line 2: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"},
        // Blank lines and comments count.
        {"# mine\n\n- NOPE,a.com,DIRECT\n", "Line 3: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"},
    };
    for (const Case& c : refused) {
        // Reaching ADD_FAILURE means that the text was accepted. It records the failure and lets
        // the loop go on to the remaining cases.
        try {
            (void)customRulesFromText(QString::fromLatin1(c.text), opening, kListId);
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const runtime::Error& e) {
            EXPECT_EQ(e.text(), QString::fromLatin1(c.message)) << c.text;
        }
    }
}

TEST_F(CustomListsTest, TheRulesAddMenuOffersQuickActionsAndQuickEditWhichReplacesTheList)
{
    ActionHarness h({listProfile()});
    auto notifier = h.c->read(database::profileRulesProvider(kListId).notifier());
    notifier->put(models::Rule::parse(QStringLiteral("DOMAIN,b.com,REJECT"), 2));
    notifier->put(models::Rule::parse(QStringLiteral("DOMAIN,a.com,DIRECT"), 1));
    CustomRulesView view(*h.c, kListId);
    view.show();
    ASSERT_TRUE(h.pumpUntil([&] { return view.visible().size() == 2; }));
    // The menu is built anew on each call, because its entries depend on whether an opener is
    // installed at that moment.
    const auto labels = [&] {
        QStringList out;
        for (const auto& item : view.addMenuItems())
            out << item->label;
        return out;
    };
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Add"), QStringLiteral("Quick actions")})) << "no editor page, no quick edit";

    std::optional<ui::QuickEditRequest> opened;
    QString typed = QStringLiteral("- DOMAIN,a.com,DIRECT\n- DOMAIN,c.com,DIRECT\n");
    // Plays the editor page: it keeps the request for the checks below and then leaves with the
    // typed text, which hands the text back to the view. It refers to two locals, so it must be
    // taken out again before they go.
    ui::setQuickEditOpener([&](QWidget*, ui::QuickEditRequest request) -> QCoro::Task<void> {
        opened = request;
        co_await ui::quickEditLeave(request, typed);
    });
    const auto items = view.addMenuItems();
    ASSERT_EQ(labels(), (QStringList{QStringLiteral("Add"), QStringLiteral("Quick actions"), QStringLiteral("Quick edit")}));
    items.back()->onPressed();
    // There are two rules before and after, so the count alone would be true at once; the second
    // rule's content is what shows that the list was replaced.
    ASSERT_TRUE(h.pumpUntil([&] { return view.visible().size() == 2 && view.visible()[1].content == QStringLiteral("c.com"); }));
    // The opener is not bound to this test's objects and would outlive them, and later tests would
    // find the extra menu entry.
    ui::setQuickEditOpener({});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->title, QStringLiteral("Rule"));
    EXPECT_EQ(opened->schema, QStringLiteral("rules"));
    // The text is encoded from the current list, in its order: a.com was put last and therefore
    // stands on top.
    EXPECT_EQ(opened->initialText, QStringLiteral("- DOMAIN,a.com,DIRECT\n- DOMAIN,b.com,REJECT\n"));
    EXPECT_EQ(view.visible()[0].id, 1) << "the unchanged line keeps its rule";
}

// The group's text replaces the draft as a whole, apart from the id, and the option rows and the
// members list are then built from what the text has set.
TEST_F(CustomListsTest, QuickEditReplacesTheGroupAndListsTheOptionsItNowSets)
{
    ActionHarness h({listProfile()});
    models::ProxyGroup start = listedGroup(2, QStringLiteral("Media"));
    start.type = models::GroupType::URLTest;
    reactive::ProviderContainer sheet(*h.c, {providers::proxyGroupProvider.overrideWithValue(start)});
    // The editor page as a stand-in: the user replaces the text and leaves.
    std::optional<ui::QuickEditRequest> opened;
    // Filled in later, after the editor is open; the opener holds a reference and reads the text
    // when it is called.
    QString typed;
    ui::setQuickEditOpener([&](QWidget*, ui::QuickEditRequest request) -> QCoro::Task<void> {
        opened = request;
        co_await ui::quickEditLeave(request, typed);
    });
    EditProxyGroupView editor(sheet, kListId);
    editor.show();
    h.pump();
    EXPECT_TRUE(editor.shownOptions().empty());

    // Sets a timeout, which was not listed before, and a second member, and says nothing of an id,
    // so an id of 2 afterwards must come from the draft.
    typed = QStringLiteral("name: Media\ntype: url-test\nproxies: [DIRECT, REJECT]\ntimeout: 2500\n");
    auto done = spawnVoid(editor.quickEdit());
    // A coroutine lambda's captures live in the lambda object and not in the coroutine, so the
    // opener stays installed until the edit has ended and is removed after that.
    ASSERT_TRUE(h.pumpUntil([&] { return done->done; }));
    ui::setQuickEditOpener({});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->title, QStringLiteral("Media"));
    EXPECT_EQ(opened->schema, QStringLiteral("proxyGroup"));
    EXPECT_TRUE(opened->initialText.contains(QStringLiteral("url-test"))) << opened->initialText.toStdString();
    EXPECT_EQ(editor.group().timeout, std::optional<qint64>(2500));
    EXPECT_EQ(editor.group().proxies, (QStringList{QStringLiteral("DIRECT"), QStringLiteral("REJECT")}));
    EXPECT_EQ(editor.group().id, 2) << "the id stays";
    EXPECT_EQ(editor.shownOptions(), std::vector<GroupOption>{GroupOption::timeout}) << "its row is listed";
    // The draft is changed when the task ends, but the members list follows in a later turn.
    h.pump();
    ASSERT_NE(editor.members(), nullptr);
    EXPECT_EQ(editor.members()->shown().size(), 2u);
}
