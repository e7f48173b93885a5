// The profiles screen over the actions' harness: the empty state, sheet mode, choosing a card,
// the update-all pass, a busy card, and the editor's checks and stores.
#include "providers/action_test_support.h"

#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "providers/busy_state.h"
#include "providers/profile_action.h"
#include "providers/settings_state.h"
#include "ui/scaffold.h"
#include "platform/runtime/task.h"
#include "util/message_exception.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/card.h"
#include "ui/forms/form_page.h"
#include "views/profiles/add_profile_menu.h"
#include "views/profiles/edit_profile_view.h"
#include "views/profiles/profile_item.h"
#include "views/profiles/profile_rename.h"
#include "views/profiles/profiles_view.h"
#include "vantor_ui/routes/routes_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers::test_support;
using namespace kolven::views::profiles;
using models::Profile;
using models::ProfileType;

namespace {

// Sets the id and type by hand after the factory call, so a test can fix the id that it also hands
// to the harness as the current one. The default address has the host sub.example.com, which the
// busy-card test expects as the title when the label is blank.
Profile subscription(qint64 id, const QString& label, const QString& url = QStringLiteral("https://sub.example.com/s"))
{
    Profile p = Profile::normal(label, url);
    p.id = id;
    p.type = ProfileType::url;
    return p;
}

// A downloader that counts its calls and fails each one a moment later, as a network would.
struct FailingDownloader {
    // Held through a shared pointer so that the copy inside the downloader and the one the test
    // reads are the same counter.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    reactive::Override override() const
    {
        // Copies the pointer, not `this`, into the lambda: the count then stays valid for as long
        // as the downloader lives, whatever becomes of this struct.
        auto n = calls;
        return providers::profileDownloaderProvider.overrideWithValue(
            models::ProfileDownloader([n](QString) -> QCoro::Task<models::ProfileDownload> {
                // Counted ahead of the wait, so a download that has begun but not yet failed is
                // already in the total. The captured pointer isn't touched after the suspension,
                // so the coroutine doesn't need the lambda object once it resumes.
                ++*n;
                // Keeps the failure out of the starting call, which leaves a pass in progress for
                // a while. The tests step time by 200 ms or more to get past it.
                co_await runtime::delay(runtime::Millis(50));
                throw util::MessageException(QStringLiteral("unreachable"));
            }));
    }
};

// Keeps the order of the bar, so comparing the result with a list checks the order of the actions
// as well as their presence.
std::vector<QString> tooltipsOf(const ui::Scaffold* scaffold)
{
    std::vector<QString> out;
    for (const auto& a : scaffold->actions())
        out.push_back(a.tooltip);
    return out;
}

// Loads the English strings before each test body, because several tests compare with literal
// English text, such as "Please enter the profile name".
class ProfilesViewTest : public ::testing::Test {
protected:
    ProfilesViewTest() { l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    l10n::AppLocalizations t;
};

} // namespace

TEST_F(ProfilesViewTest, WithoutProfilesBothModesShowTheEmptyStateAndNoBarActions)
{
    ActionHarness h;
    // The flag is the view's sheet mode: false is the page, true the sheet. Both views share one
    // harness, which holds no profiles.
    for (const bool sheet : {false, true}) {
        ProfilesView view(*h.c, sheet);
        view.resize(900, 700);
        view.show();
        h.pump();
        EXPECT_TRUE(view.showsEmptyState());
        EXPECT_TRUE(view.scaffold()->actions().empty()) << sheet;
        // An assertion rather than an expectation, since the next line dereferences the button.
        ASSERT_NE(view.emptyAddButton(), nullptr);
        EXPECT_EQ(view.emptyAddButton()->accessibleName(), t.addProfile());
    }
}

TEST_F(ProfilesViewTest, SheetModeShowsOnlyTheGridAndThePageItsActions)
{
    // The last argument makes profile 1 the current one. Without a current profile there would be
    // nothing to jump to, and the check that the sheet's grid isn't revealed would prove nothing.
    ActionHarness h({subscription(1, QStringLiteral("Tokyo")), fileProfile(2, QStringLiteral("Home"))}, 1);
    ProfilesView sheet(*h.c, true);
    sheet.resize(900, 700);
    sheet.show();
    h.pump();
    EXPECT_FALSE(sheet.showsEmptyState());
    EXPECT_TRUE(sheet.scaffold()->actions().empty());
    EXPECT_EQ(sheet.grid()->items().size(), 2u);
    EXPECT_FALSE(sheet.grid()->revealed()) << "no jump to the current profile in a sheet";

    ProfilesView page(*h.c, false);
    page.resize(900, 700);
    page.show();
    h.pump();
    // Compared as a whole list, so a missing, extra or reordered action fails: update, sort, add.
    EXPECT_EQ(tooltipsOf(page.scaffold()), (std::vector<QString>{t.update(), t.profilesSort(), t.addProfile()}));
    // Two columns belong to the width of 900 set above; a change to that size can change this
    // count.
    EXPECT_EQ(page.grid()->columns(), 2);
}

TEST_F(ProfilesViewTest, TappingACardMakesItsProfileCurrent)
{
    // Profile 1 starts as the current one, so the tap on the second card has to move the choice,
    // not just confirm it.
    ActionHarness h({subscription(1, QStringLiteral("Tokyo")), fileProfile(2, QStringLiteral("Home"))}, 1);
    ProfilesView view(*h.c, false);
    view.resize(900, 700);
    view.show();
    h.pump();
    ASSERT_EQ(view.grid()->items().size(), 2u);
    EXPECT_TRUE(view.grid()->items()[0]->isSelected());
    // Looks for the card among the item's descendants and clicks that widget directly, because a
    // synthetic click goes to the widget it is given.
    auto* card = view.grid()->items()[1]->findChild<vantor_ui::Card*>();
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    h.pump();
    EXPECT_EQ(h.c->read(providers::currentProfileIdProvider), std::optional<qint64>(2));
    // The items are fetched from the grid again after the pump instead of being kept from before,
    // so the test holds no pointer to an item that the change may have replaced.
    ASSERT_EQ(view.grid()->items().size(), 2u);
    EXPECT_TRUE(view.grid()->items()[1]->isSelected());
    EXPECT_FALSE(view.grid()->items()[0]->isSelected());
}

TEST_F(ProfilesViewTest, UpdateAllRunsOnePassOverTheSubscriptionsOnly)
{
    FailingDownloader downloads;
    // The file profile stands between the two subscriptions, so the pass has to skip it and go on
    // to the third; stopping there would leave the count at 1.
    ActionHarness h({subscription(1, QStringLiteral("Tokyo")), fileProfile(2, QStringLiteral("Home")),
                     subscription(3, QStringLiteral("Osaka"), QStringLiteral("https://b.example.com/s"))},
                    1, {downloads.override()});
    ProfilesView view(*h.c, false);
    view.updateProfiles();
    view.updateProfiles(); // a second press while the pass runs starts nothing
    // Read before time is stepped, so the running mark has to be set by the call itself and not by
    // a later turn of the loop.
    EXPECT_TRUE(view.isUpdatingAll());
    // Each download fails after 50 ms, so 200 ms covers both even if they run one after the other
    // (100 ms).
    h.advance(runtime::Millis(200));
    EXPECT_TRUE(h.pumpUntil([&] { return !view.isUpdatingAll(); }));
    // Two presses and two subscriptions: had the second press started its own pass, the count
    // would be 4 here.
    EXPECT_EQ(*downloads.calls, 2) << "one download per subscription, none for the local profile";
    // The third press takes the count from 2 to 4. Every download of the first pass failed, so
    // this also shows that failures don't leave the guard on.
    view.updateProfiles();
    h.advance(runtime::Millis(200));
    EXPECT_TRUE(h.pumpUntil([&] { return !view.isUpdatingAll(); }));
    EXPECT_EQ(*downloads.calls, 4) << "the guard is off again once the pass ended";
}

TEST_F(ProfilesViewTest, UpdateAllWithoutSubscriptionsStartsNothing)
{
    FailingDownloader downloads;
    ActionHarness h({fileProfile(2, QStringLiteral("Home"))}, 2, {downloads.override()});
    ProfilesView view(*h.c, false);
    view.updateProfiles();
    // Waits for the mark to be off instead of checking at once, so the test holds whether the call
    // marks an empty pass for a moment or not at all.
    EXPECT_TRUE(h.pumpUntil([&] { return !view.isUpdatingAll(); }));
    EXPECT_EQ(*downloads.calls, 0);
    // With nothing to update there is nothing to report, so no banner may appear either.
    EXPECT_TRUE(h.services->banners.empty());
}

TEST_F(ProfilesViewTest, ABusyCardShowsASpinnerAndOpensNoMenu)
{
    // The empty label is deliberate: it makes the title fall back to the host of the default
    // address.
    ActionHarness h({subscription(1, QString())}, 1);
    const Profile profile = h.c->read(database::profilesProvider).front();
    ProfileItem card(*h.c, profile, 1, {});
    EXPECT_EQ(card.titleText(), QStringLiteral("sub.example.com")) << "a blank label shows the host";
    EXPECT_FALSE(card.menuItems().empty());
    // Marks the profile's key as updating without running a download, so the test alone decides
    // when the busy state begins and ends. The returned token must be kept, as stop() takes it
    // along with the key.
    const int token = h.c->read(providers::updatingKeysProvider.notifier())->start(profile.updatingKey());
    h.pump();
    EXPECT_TRUE(card.isBusy());
    // An empty list of items is how a busy card has no menu to open; the same card had items a
    // moment ago.
    EXPECT_TRUE(card.menuItems().empty());
    EXPECT_NE(card.findChild<vantor_ui::ActivityIndicator*>(), nullptr);
    h.c->read(providers::updatingKeysProvider.notifier())->stop(profile.updatingKey(), token);
    h.pump();
    // findChild also finds hidden widgets, so the spinner has to be gone from the card's children.
    // Hiding it would fail here.
    EXPECT_EQ(card.findChild<vantor_ui::ActivityIndicator*>(), nullptr);
}

TEST_F(ProfilesViewTest, TheRenameDialogTakesSixtyFourCharactersAndRefusesAnEmptyName)
{
    const auto args = renameDialogArgs(fileProfile(2, QStringLiteral("Home")), true);
    EXPECT_TRUE(args.selectAll);
    EXPECT_EQ(args.value, QStringLiteral("Home"));
    EXPECT_EQ(args.maxLength, std::optional<int>(64));
    // The validator returns the message to show, or nullopt when the name is accepted.
    EXPECT_EQ(args.validator(QString()), std::optional<QString>(t.profileNameNullValidationDesc()));
    // Two spaces pass: the name isn't trimmed before the check, so just a name of length zero is
    // refused.
    EXPECT_EQ(args.validator(QStringLiteral("  ")), std::nullopt);
}

TEST_F(ProfilesViewTest, TheEditorStaysQuietUntilAFailedSaveThenFollowsTheTyping)
{
    ActionHarness h({subscription(1, QStringLiteral("Tokyo"))}, 1);
    EditProfileView editor(*h.c, h.c->read(database::profilesProvider).front());
    // The form is invalid from here on, yet the banner has to stay empty until a save has been
    // tried.
    editor.labelController()->setText(QString());
    EXPECT_EQ(editor.bannerText(), QString()) << "silent before the first save";
    auto saved = spawn(editor.confirm());
    h.pump();
    // The result is read below, so the save must have finished first. A refused save completes
    // normally with false; it doesn't stay pending.
    ASSERT_TRUE(saved->done);
    EXPECT_EQ(saved->value, std::optional<bool>(false));
    EXPECT_EQ(editor.bannerText(), QStringLiteral("Please enter the profile name"));
    // No second confirm() follows, so the banner has to clear from the text change alone.
    editor.labelController()->setText(QStringLiteral("Osaka"));
    h.pump();
    EXPECT_EQ(editor.bannerText(), QString());
}

TEST_F(ProfilesViewTest, TheEditorDownloadsOnlyWhenTheAddressOrKeyChanged)
{
    FailingDownloader downloads;
    ActionHarness h({subscription(1, QStringLiteral("Tokyo"))}, 1, {downloads.override()});
    {
        // The editor lives in its own block and is destroyed before the stored profile is read, so
        // what it saved has to reach the database without it.
        EditProfileView editor(*h.c, h.c->read(database::profilesProvider).front());
        editor.labelController()->setText(QStringLiteral("Osaka"));
        auto saved = spawn(editor.confirm());
        // Far beyond the 300 ms wait and the 50 ms failure that a changed address brings, so a
        // download started by mistake would be in the count checked below.
        h.advance(runtime::Millis(1000));
        ASSERT_TRUE(saved->done);
        EXPECT_EQ(saved->value, std::optional<bool>(true));
    }
    // Writes finish after the save has reported success, so they are settled before the stored
    // rows are read.
    ASSERT_TRUE(h.settleProfileWrites());
    EXPECT_EQ(h.storedProfiles().front().label, QStringLiteral("Osaka"));
    EXPECT_EQ(*downloads.calls, 0);

    {
        EditProfileView editor(*h.c, h.c->read(database::profilesProvider).front());
        editor.urlController()->setText(QStringLiteral("https://new.example.com/s"));
        auto saved = spawn(editor.confirm());
        h.pump();
        // Done after a mere pump, with no time stepped: saving a new address doesn't wait for the
        // download that follows it.
        ASSERT_TRUE(saved->done);
        EXPECT_EQ(*downloads.calls, 0) << "the download waits 300 ms";
    }
    // Passes the 300 ms wait. The editor is already gone by now, so the download has to go on
    // without it.
    h.advance(runtime::Millis(400));
    EXPECT_TRUE(h.pumpUntil([&] { return *downloads.calls == 1; }));
    ASSERT_TRUE(h.settleProfileWrites());
    EXPECT_EQ(h.storedProfiles().front().url, QStringLiteral("https://new.example.com/s"))
        << "the new address stays stored though its download failed";
}

TEST_F(ProfilesViewTest, AFailedLinkAddAddsNothing)
{
    FailingDownloader downloads;
    ActionHarness h({fileProfile(2, QStringLiteral("Home"))}, 2, {downloads.override()});
    // The braces give an entry's secret key, name and address, in that order.
    auto added = spawnVoid(addProfilesFromEntries(*h.c, {{QString(), QStringLiteral("Mine"), QStringLiteral("https://sub.example.com/s")}}));
    h.advance(runtime::Millis(200));
    EXPECT_TRUE(h.pumpUntil([&] { return added->done; }));
    // Exactly one attempt, so a failed link isn't fetched again by itself.
    EXPECT_EQ(*downloads.calls, 1);
    // The one profile left is the file profile that the harness started with.
    EXPECT_EQ(h.c->read(database::profilesProvider).size(), 1u);
    ASSERT_FALSE(h.services->alerts.empty());
}

// The link form names its field "Link", checks each link as a subscription or share link, asks
// for a name and an age secret key, and leaves out of a batch the links already stored.
TEST_F(ProfilesViewTest, TheLinkFormTakesANameALinkAndItsKeyOrABatchOfNewLinks)
{
    const QSet<QString> known{QStringLiteral("https://known.example/s")};
    // Built straight from its arguments, with no dialog around it, so submit() and result() can be
    // called by hand.
    auto form = std::make_unique<ui::NamedUrlForm>(importFromLinkArgs(known));
    EXPECT_EQ(form->page()->title(), t.importFromLink());
    EXPECT_EQ(form->urlLabel(), t.link());
    // Submitting the untouched form gives the empty-field error, which carries the field's own
    // label: "Link cannot be empty".
    form->submit();
    EXPECT_EQ(form->page()->error(), std::optional<QString>(QStringLiteral("Link cannot be empty")));
    // Not empty, but neither a web address nor a share link, so the second check answers with its
    // own message.
    form->url()->setText(QStringLiteral("word"));
    form->submit();
    EXPECT_EQ(form->page()->error(), std::optional<QString>(t.invalidLinkTip()));
    form->url()->setText(QStringLiteral("https://sub.example/a"));
    form->label()->setText(QStringLiteral("Mine"));
    form->ageSecretKey()->setText(QStringLiteral("AGE-SECRET-KEY-1"));
    const std::vector<ui::NamedUrl> one{{QStringLiteral("AGE-SECRET-KEY-1"), QStringLiteral("Mine"), QStringLiteral("https://sub.example/a")}};
    EXPECT_EQ(form->result(), std::optional(one));

    // The key, name and link typed above stay in the form. The batch result must not pick them up,
    // which is why its expected entries have an empty key and name.
    form->toggleBatch();
    // Three lines give two entries: the first is in the known set and drops out, and the others
    // keep their order. The vless line shows that a share link passes next to a web address.
    form->batchText()->setText(QStringLiteral("https://known.example/s\nvless://u@h:1\nhttps://b.example/s"));
    const std::vector<ui::NamedUrl> batch{{QString(), QString(), QStringLiteral("vless://u@h:1")},
                                          {QString(), QString(), QStringLiteral("https://b.example/s")}};
    EXPECT_EQ(form->result(), std::optional(batch));
}

// Two entries are one batch: each link is fetched.
TEST_F(ProfilesViewTest, SeveralLinksFromTheFormAreAddedAsABatch)
{
    FailingDownloader downloads;
    ActionHarness h({fileProfile(2, QStringLiteral("Home"))}, 2, {downloads.override()});
    auto added = spawnVoid(addProfilesFromEntries(
        *h.c, {{QString(), QString(), QStringLiteral("https://a.example/s")}, {QString(), QString(), QStringLiteral("https://b.example/s")}}));
    h.advance(runtime::Millis(200));
    EXPECT_TRUE(h.pumpUntil([&] { return added->done; }));
    // Both links are tried although each fails, so one failure doesn't cut the batch short. The
    // profile count below stays at 1 for the same reason.
    EXPECT_EQ(*downloads.calls, 2);
    EXPECT_EQ(h.c->read(database::profilesProvider).size(), 1u);
}

TEST_F(ProfilesViewTest, ACardsAndTheEditorsQuestionsStandOverTheWholeWindowNotOnlyOverThePages)
{
    ActionHarness h({subscription(1, QStringLiteral("Tokyo"))}, 1);
    const Profile profile = h.c->read(database::profilesProvider).front();
    vantor_ui::testing::RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 800));
    vantor_ui::testing::WidePages wide(w);
    // Both widgets get the page as parent, which then owns them, so there is no delete here. Being
    // inside the page is also the point: their questions have to rise out of it to the window.
    auto* card = new ProfileItem(*h.c, profile, 1, {}, wide.page());
    auto* editor = new EditProfileView(*h.c, profile, wide.page());
    const std::vector<vantor_ui::testing::WidePages::Question> questions = {
        {"delete", [&] { card->deleteProfile(); }},
        {"QR code", [&] { card->showQrCode(); }},
        {"rename", [&] { card->rename(); }},
        {"turn off auto update", [&] {
             // Auto update switched on together with a pending file is what makes confirm() ask.
             // Its task is dropped because the appearance of the question is what counts here, not
             // the result of the save.
             editor->setAutoUpdate(true);
             editor->setPendingFile(QByteArrayLiteral("proxies: []\n"));
             (void)editor->confirm();
         }},
    };
    // The routes fixture doesn't know the action harness, so it is handed two ways to drive it:
    // one that pumps until a condition holds and one that pumps once.
    wide.expectEachOverTheWholeWindow(
        questions, [&](const auto& done) { return h.pumpUntil(done); }, [&] { h.pump(); });
    EXPECT_EQ(h.storedProfiles().size(), 1u) << "a dismissed question deletes nothing";
}
