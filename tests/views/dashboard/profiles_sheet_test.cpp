/*
 * Puts the dashboard's profile widgets on a provider container and checks what they show as
 * provider state changes. A test picks the current profile through currentProfileIdProvider, or
 * starts and stops an updating key, and then reads the same widget again without building a new
 * one. The expectations after such a write run no event loop in between, so the widgets have to
 * react synchronously; the preview page loads asynchronously and the text scale needs a layout
 * pass, so those two tests pump events. The sync buttons are found by their tooltip, which ties
 * these tests to the loaded translations.
 */
#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "providers/busy_state.h"
#include "providers/settings_state.h"
#include "views/dashboard/dashboard_sheet.h"
#include "views/dashboard/profile_detail_sheet.h"
#include "views/dashboard/profiles_card.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/theme/theme_data.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "views/dashboard/profile_preview_page.h"
#include "views/editor/open_editor.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "views/dashboard/profiles_sheet.h"

#include <QApplication>
#include <QTest>

#include <QThread>

#include <gtest/gtest.h>

namespace {

namespace providers = kolven::providers;
using kolven::models::Profile;
using kolven::models::ProfileType;

// Only a URL profile gets a link; the file and custom ones get an empty string. The id is set by
// hand because the tests select profiles by id and derive updating keys from a second copy of the
// same profile.
Profile sheetProfile(qint64 id, const QString& label, ProfileType type)
{
    Profile p = Profile::normal(label, type == ProfileType::url ? QStringLiteral("https://example.com/sub") : QString());
    p.id = id;
    p.type = type;
    return p;
}

class ProfilesSheetTest : public ::testing::Test {
protected:
    ProfilesSheetTest() { kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    // The override supplies the list directly, in this order. Index 0 is Tokyo (id 1), index 1 is
    // Home (id 2) and index 2 is Mine (id 3), so row indexes are one less than ids.
    kolven::reactive::ProviderContainer c {{kolven::database::profilesProvider.overrideWithValue(
        {sheetProfile(1, QStringLiteral("Tokyo"), ProfileType::url), sheetProfile(2, QStringLiteral("Home"), ProfileType::file),
         sheetProfile(3, QStringLiteral("Mine"), ProfileType::custom)})}};
};

// The list marks the current profile, names each one's source, and a tap on another row makes
// that profile current.
TEST_F(ProfilesSheetTest, TapMakesAProfileCurrent)
{
    c.read(providers::currentProfileIdProvider.notifier())->setState(std::optional<qint64>(1));
    kolven::views::dashboard::ProfilesSheetList list(c);
    // The width is given by the test and the height is the list's own, so that rowRect yields a
    // row with an area that can be clicked.
    list.resize(400, list.height());
    ASSERT_EQ(list.profiles().size(), 3u);
    EXPECT_EQ(list.currentId(), std::optional<qint64>(1));
    const kolven::l10n::AppLocalizations t;
    EXPECT_EQ(list.subtitleOf(list.profiles()[0]), t.remote());
    EXPECT_EQ(list.subtitleOf(list.profiles()[1]), t.local());
    EXPECT_EQ(list.subtitleOf(list.profiles()[2]), t.custom());

    // Rows count from 0, so row 1 is Home and the id expected afterwards is 2. Both the provider
    // and the list are read, since the tap must change the shared state and not just the
    // highlight.
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowRect(1).center().toPoint());
    EXPECT_EQ(c.read(providers::currentProfileIdProvider), std::optional<qint64>(2));
    EXPECT_EQ(list.currentId(), std::optional<qint64>(2));
}

// The runtime configuration page can be read but not edited.
TEST_F(ProfilesSheetTest, PreviewIsReadOnly)
{
    // The library is initialized once per process, and another test may already have done it.
    if (!kolven::velkar::VelkarLib::isInitialized())
        kolven::runtime::blockOn(kolven::velkar::VelkarLib::init());
    kolven::views::dashboard::ProfilePreviewPage page(c, sheetProfile(1, QStringLiteral("Tokyo"), ProfileType::url),
                                           kolven::views::editor::textLoader(QStringLiteral("mixed-port: 7890\n")));
    // Building the page does not finish the load; that takes the event loop below.
    EXPECT_FALSE(page.loaded());
    page.resize(400, 500);
    page.show();
    // Waits at most 200 rounds of 2 ms sleep, about 0.4 s plus event handling. The loop ends
    // quietly when time runs out, so the expectation after it is what reports a load that never
    // finished.
    for (int i = 0; i < 200 && !page.loaded(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_TRUE(page.loaded());
    EXPECT_TRUE(page.isReadOnly());
    EXPECT_EQ(page.text(), QStringLiteral("mixed-port: 7890\n"));
    // Filling the editor with the loaded text must not count as an edit.
    EXPECT_FALSE(page.editorPage()->isDirty());
}

// The built configuration is shown as YAML; a text that is already YAML stays as it is.
TEST(ProfilePreview, TheBuiltJsonIsShownAsYaml)
{
    const QString yaml = kolven::views::dashboard::previewYamlOf(QStringLiteral("{\"mixed-port\":7890,\"dns\":{\"enable\":true}}"));
    EXPECT_TRUE(yaml.startsWith(QStringLiteral("mixed-port: 7890\n"))) << yaml.toStdString();
    EXPECT_TRUE(yaml.contains(QStringLiteral("dns:\n  enable: true"))) << yaml.toStdString();
    EXPECT_EQ(kolven::views::dashboard::previewYamlOf(QStringLiteral("mode: rule\n")), QStringLiteral("mode: rule\n"));
    // Text that opens like JSON but does not parse comes back unchanged instead of as an error or
    // an empty page.
    EXPECT_EQ(kolven::views::dashboard::previewYamlOf(QStringLiteral("{not json")), QStringLiteral("{not json"));
}

// While the current profile updates, the card's sync button gives way to a spinner; a profile
// that is not fetched from a link has neither.
TEST_F(ProfilesSheetTest, TheCardShowsASpinnerInsteadOfSyncWhileTheProfileUpdates)
{
    c.read(providers::currentProfileIdProvider.notifier())->setState(std::optional<qint64>(1));
    kolven::views::dashboard::ProfilesCard card(c);
    card.resize(400, 200);
    card.show();
    const kolven::l10n::AppLocalizations t;
    vantor_ui::IconButton* sync = nullptr;
    // The card's button carries the update text as its tooltip, while the detail sheet's button
    // carries the sync text, so the two searches are not interchangeable.
    for (auto* b : card.findChildren<vantor_ui::IconButton*>())
        if (auto* tip = vantor_ui::Tooltip::of(b); tip && tip->message() == t.update())
            sync = b;
    ASSERT_TRUE(sync);
    // The spinners are collected once, before any update runs. This relies on the card creating
    // its spinner up front and toggling its visibility; one created later would be missing from
    // this list.
    const auto spinners = card.findChildren<vantor_ui::ActivityIndicator*>();
    // isVisibleTo looks at the hidden flags between the spinner and the card, so the answer does
    // not depend on the window really being on screen.
    auto spinning = [&] {
        for (auto* s : spinners)
            if (s->isVisibleTo(&card))
                return true;
        return false;
    };
    EXPECT_TRUE(sync->isVisibleTo(&card));
    EXPECT_FALSE(spinning());

    auto keys = c.read(providers::updatingKeysProvider.notifier());
    const Profile tokyo = sheetProfile(1, QStringLiteral("Tokyo"), ProfileType::url);
    // The key comes from a separate copy of profile 1 and must equal the one the card derives from
    // its own. The token returned here has to be passed to stop together with that key.
    const int token = keys->start(tokyo.updatingKey());
    EXPECT_FALSE(sync->isVisibleTo(&card));
    EXPECT_TRUE(spinning());
    keys->stop(tokyo.updatingKey(), token);
    EXPECT_TRUE(sync->isVisibleTo(&card));
    EXPECT_FALSE(spinning());

    // Profile 2 is a file profile, so both the button and the spinner go away although no update
    // runs.
    c.read(providers::currentProfileIdProvider.notifier())->setState(std::optional<qint64>(2));
    EXPECT_FALSE(sync->isVisibleTo(&card));
    EXPECT_FALSE(spinning());
}

// The card's body is laid out again when the type changes: at a larger text scale the usage line
// and its bar still fit inside the card instead of being cut at the height of the old type.
TEST(ProfilesCardLayout, TheBodyFollowsTheTextScale)
{
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
    Profile used = sheetProfile(1, QStringLiteral("Tokyo"), ProfileType::url);
    // 10 up and 30 down make 40 used of 100, which gives the card a usage line to lay out.
    used.subscriptionInfo = kolven::models::SubscriptionInfo {.upload = 10, .download = 30, .total = 100};
    kolven::reactive::ProviderContainer c {{kolven::database::profilesProvider.overrideWithValue({used})}};
    c.read(providers::currentProfileIdProvider.notifier())->setState(std::optional<qint64>(1));
    // The card becomes the home of the app window below, so it is not deleted here. The container
    // is declared before the app and therefore outlives it.
    auto* card = new kolven::views::dashboard::ProfilesCard(c);
    ASSERT_TRUE(card->showsUsage());
    vantor_ui::VantorAppOptions o;
    o.home = card;
    o.theme = vantor_ui::ThemeData::create();
    vantor_ui::VantorApp app(std::move(o));
    app.resize(420, 400);
    app.show();
    QApplication::processEvents();
    // The height at the default scale is the reference for both directions: 1.4 must exceed it and
    // 0.8 must fall below it, so a body that only ever grew would fail.
    const int plain = card->sizeHint().height();
    app.setTextScale(1.4);
    QApplication::processEvents();
    const int larger = card->sizeHint().height();
    EXPECT_GT(larger, plain);
    app.setTextScale(0.8);
    QApplication::processEvents();
    EXPECT_LT(card->sizeHint().height(), plain);
}

// The detail sheet opened on one profile follows a switch to another: its title, and the update
// action only for a URL profile, busy while that profile updates.
TEST_F(ProfilesSheetTest, TheDetailSheetFollowsTheCurrentProfileAndShowsItsUpdateBusy)
{
    c.read(providers::currentProfileIdProvider.notifier())->setState(std::optional<qint64>(1));
    std::unique_ptr<kolven::views::dashboard::DashboardSheetPanel> panel(kolven::views::dashboard::profileDetailPanel(c));
    ASSERT_TRUE(panel);
    panel->resize(440, 600);
    panel->show();
    const kolven::l10n::AppLocalizations t;
    vantor_ui::IconButton* sync = nullptr;
    for (auto* b : panel->findChildren<vantor_ui::IconButton*>())
        if (auto* tip = vantor_ui::Tooltip::of(b); tip && tip->message() == t.sync())
            sync = b;
    ASSERT_TRUE(sync);
    EXPECT_EQ(panel->title(), QStringLiteral("Tokyo"));
    EXPECT_TRUE(sync->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->actionBusy(sync));

    auto keys = c.read(providers::updatingKeysProvider.notifier());
    const int token = keys->start(sheetProfile(1, QStringLiteral("Tokyo"), ProfileType::url).updatingKey());
    EXPECT_TRUE(panel->actionBusy(sync));
    EXPECT_FALSE(sync->isVisibleTo(panel.get()));

    // The update of profile 1 is still running here. The sheet must judge busy by the profile it
    // shows, not by whether some key is active.
    c.read(providers::currentProfileIdProvider.notifier())->setState(std::optional<qint64>(2));
    EXPECT_EQ(panel->title(), QStringLiteral("Home"));
    EXPECT_FALSE(panel->actionBusy(sync)) << "the other profile is not updating";
    EXPECT_FALSE(sync->isVisibleTo(panel.get())) << "a file profile has no update";

    // Coming back while the key is still active must bring the busy state back, although no new
    // start is signalled.
    c.read(providers::currentProfileIdProvider.notifier())->setState(std::optional<qint64>(1));
    EXPECT_EQ(panel->title(), QStringLiteral("Tokyo"));
    EXPECT_TRUE(panel->actionBusy(sync));
    keys->stop(sheetProfile(1, QStringLiteral("Tokyo"), ProfileType::url).updatingKey(), token);
    EXPECT_FALSE(panel->actionBusy(sync));
    EXPECT_TRUE(sync->isVisibleTo(panel.get()));
}

} // namespace
