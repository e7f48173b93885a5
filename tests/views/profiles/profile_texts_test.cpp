/*
 * Checks the plain functions behind the profile pages: column count, link and name rules,
 * subtitles, menus, ordering, scroll position and the edit form. They take values and return
 * values, so no window or harness is needed, and most cases are tables of inputs with expected
 * results. In the validators an unset optional means the input is accepted, and a set one carries
 * the message to show. Texts are compared in English, which the fixture loads before each test
 * body runs.
 */
#include "l10n/app_localizations.h"
#include "views/profiles/profile_item.h"
#include "views/profiles/profile_texts.h"

#include <gtest/gtest.h>

namespace {

using kolven::l10n::AppLocalizations;
using kolven::models::Profile;
using kolven::models::ProfileType;
using kolven::models::SubscriptionInfo;
namespace profiles = kolven::views::profiles;

// The member t is constructed before the constructor body loads English, and the tests ask it for
// texts only afterwards.
class ProfileTextsTest : public ::testing::Test {
protected:
    ProfileTextsTest() { AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en"))); }
    AppLocalizations t;
};

TEST_F(ProfileTextsTest, ColumnsFollowTheWidthWithinOneToThree)
{
    struct Case {
        double width, spacing, scale;
        int columns;
    };
    // The usable width is width − 32 + spacing. 644 gives 624, exactly two columns of 312, and 956
    // gives 936, exactly three. 5000 would fit more but stops at three, and 0 goes negative yet
    // still gives one. A scale of 1.2 makes columns need more room, so 624 falls back to one.
    const Case cases[] = {
        {643, 12, 1, 1}, // 643 − 32 + 12 = 623 < 624
        {644, 12, 1, 2},
        {956, 12, 1, 3},
        {5000, 12, 1, 3},
        {0, 12, 1, 1},
        {644, 12, 1.2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profiles::profilesColumnsFor(c.width, c.spacing, c.scale), c.columns) << c.width << " " << c.scale;
}

TEST_F(ProfileTextsTest, TheLinkRuleTakesWebAddressesAndShareLinksOnly)
{
    const std::optional<QString> ok;
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("vless://uuid@host:443"), ok},
        {QStringLiteral("ss://YWVzOnBhc3M@host:8388#n"), ok},
        {QStringLiteral("trojan://pw@host:443"), ok},
        {QStringLiteral("https://sub.example.com/a?token=1"), ok},
        {QStringLiteral("ftp://files.example.com/p.yaml"), ok},
        {QStringLiteral("http://"), t.invalidLinkTip()},
        {QStringLiteral("subscription"), t.invalidLinkTip()},
        {QString(), QStringLiteral("Link cannot be empty")},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(profiles::validateProfileLink(t, text), message) << text.toStdString();
}

// Splits pasted text into links, one per line, and returns them in the order they first appear.
TEST_F(ProfileTextsTest, ABatchLeavesOutLinksAlreadyStored)
{
    const QSet<QString> known{QStringLiteral("https://a.example/s")};
    // One link is added as typed, even when known (the action decides what a duplicate means).
    EXPECT_EQ(profiles::profileLinksOf(QStringLiteral(" https://a.example/s \n"), known),
              QStringList{QStringLiteral("https://a.example/s")});
    // Five lines give two links: the first is already known, the third is blank and the last
    // repeats the second.
    EXPECT_EQ(profiles::profileLinksOf(QStringLiteral("https://a.example/s\nhttps://b.example/s\n\nvless://u@h:1\nhttps://b.example/s"), known),
              (QStringList{QStringLiteral("https://b.example/s"), QStringLiteral("vless://u@h:1")}));
}

TEST_F(ProfileTextsTest, TheNameRuleRefusesOnlyAnEmptyName)
{
    EXPECT_EQ(profiles::validateProfileName(t, QString()), QStringLiteral("Please enter the profile name"));
    // Spaces count as a name, since the rule does not trim before testing for empty.
    EXPECT_EQ(profiles::validateProfileName(t, QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(profiles::validateProfileName(t, QStringLiteral("Home")), std::nullopt);
}

TEST_F(ProfileTextsTest, TheSubtitleShowsUsageOnlyForASubscriptionWithATotal)
{
    Profile sub = Profile::normal(QStringLiteral("Tokyo"), QStringLiteral("https://example.com/sub"));
    sub.type = ProfileType::url;
    // A total of 0 means there is no usage to show, so the subtitle falls back to the remote text;
    // an expire of 0 likewise means no expiry date.
    sub.subscriptionInfo = SubscriptionInfo{.upload = 0, .download = 0, .total = 0, .expire = 0};
    EXPECT_EQ(profiles::profileSubtitle(sub, t), t.remote());
    EXPECT_EQ(profiles::profileExpiry(sub), std::nullopt);
    // Upload and download are added: 512 MB + 512 MB = 1024 MB, shown as 1GB. The LL suffix
    // matters because 10 << 30 does not fit in a 32-bit int.
    sub.subscriptionInfo = SubscriptionInfo{.upload = 512LL << 20, .download = 512LL << 20, .total = 10LL << 30, .expire = 0};
    EXPECT_EQ(profiles::profileSubtitle(sub, t), QStringLiteral("1GB / 10GB"));
    sub.subscriptionInfo->expire = 1893456000;
    EXPECT_EQ(profiles::profileExpiry(sub), QDateTime::fromSecsSinceEpoch(1893456000));

    // The copy keeps the usage and the expiry, so the type alone is what hides them.
    Profile local = sub;
    local.type = ProfileType::file;
    EXPECT_EQ(profiles::profileSubtitle(local, t), t.local()) << "only subscriptions show usage";
    EXPECT_EQ(profiles::profileExpiry(local), std::nullopt);
}

TEST_F(ProfileTextsTest, EachKindHasItsMenu)
{
    using A = profiles::ProfileMenuAction;
    // Lists each entry followed by its children, one level deep, so a whole menu can be compared
    // as one vector. The entries after A::more may be its children; the flat list does not tell
    // the levels apart.
    auto flat = [](const std::vector<profiles::ProfileMenuEntry>& entries) {
        std::vector<A> out;
        for (const auto& e : entries) {
            out.push_back(e.action);
            for (const auto& c : e.children)
                out.push_back(c.action);
        }
        return out;
    };
    // A custom profile has neither extend nor more. The file kind adds those and the export, and
    // the url kind further adds sync, the link copy and the QR code.
    EXPECT_EQ(flat(profiles::profileMenuEntries(ProfileType::custom)),
              (std::vector<A>{A::edit, A::rename, A::runtimeConfig, A::del}));
    EXPECT_EQ(flat(profiles::profileMenuEntries(ProfileType::file)),
              (std::vector<A>{A::edit, A::extend, A::more, A::runtimeConfig, A::exportFile, A::del}));
    EXPECT_EQ(flat(profiles::profileMenuEntries(ProfileType::url)),
              (std::vector<A>{A::edit, A::extend, A::sync, A::more, A::runtimeConfig, A::copyLink, A::qrcode, A::exportFile,
                              A::del}));
}

TEST_F(ProfileTextsTest, TheSavedOrderSkipsRemovedAndKeepsAddedProfilesAfter)
{
    auto profile = [](qint64 id, const char* label) {
        Profile p = Profile::normal(QString::fromLatin1(label));
        p.id = id;
        return p;
    };
    const std::vector<Profile> sheet{profile(3, "c"), profile(1, "a"), profile(2, "b")};
    // 2 was deleted meanwhile, 4 added, and 1 renamed: the current record wins.
    const std::vector<Profile> current{profile(1, "a2"), profile(3, "c"), profile(4, "d")};
    // The sheet says 3, 1, 2. Id 2 has no current record and drops out, 3 and 1 keep the sheet's
    // order, and 4, unknown to the sheet, follows at the end.
    const auto order = profiles::sortedProfileOrder(sheet, current);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].id, 3);
    EXPECT_EQ(order[1].id, 1);
    EXPECT_EQ(order[1].label, QStringLiteral("a2"));
    EXPECT_EQ(order[2].id, 4);
}

TEST_F(ProfileTextsTest, RevealJumpsOnlyWhenTheCardIsOutOfView)
{
    // Index 7 in two columns is row 7 / 2 = 3, and each row takes 88 + 12 = 100. At offset 0 the
    // card's end lies below the 300 high viewport, so a jump is due.
    profiles::RevealGeometry g{.index = 7, .columns = 2, .spacing = 12, .itemHeight = 88, .insets = 16,
                               .viewportHeight = 300, .offset = 0, .minExtent = 0, .maxExtent = 1000};
    // Row 3 starts at 300: low = 16 + 300 + 88 − 300 = 104; jump to (300 + 104) / 2.
    EXPECT_EQ(profiles::revealOffset(g), std::optional<double>(202));
    // 150 lies between the low bound 104 and the row start 300, so the card is in view and the
    // list stays where it is.
    g.offset = 150;
    EXPECT_EQ(profiles::revealOffset(g), std::nullopt) << "already visible";
    g.offset = 0;
    // The target is still 202, but the list cannot scroll past 100.
    g.maxExtent = 100;
    EXPECT_EQ(profiles::revealOffset(g), std::optional<double>(100)) << "clamped to the extent";
}

// The form reports one issue at a time, in the order label, url, interval, so the user is led to
// the first field that needs attention.
TEST_F(ProfileTextsTest, EditorChecksInOrderAndOnlyWhatTheKindHas)
{
    using F = profiles::ProfileField;
    struct Case {
        ProfileType type;
        profiles::ProfileEditInput input;
        std::optional<profiles::ProfileIssue> issue;
    };
    const QString url = QStringLiteral("https://example.com/sub");
    // The first row has all three fields empty and reports just the label. A vless link fails here
    // although validateProfileLink accepts it, because a subscription's url must be a web address.
    // With auto update off the interval "0" is not checked, and a file profile needs neither url
    // nor interval.
    const Case cases[] = {
        {ProfileType::url, {QString(), QString(), QString(), true}, profiles::ProfileIssue{F::label, t.profileNameNullValidationDesc()}},
        {ProfileType::url, {QStringLiteral("a"), QString(), QStringLiteral("60"), true}, profiles::ProfileIssue{F::url, t.profileUrlNullValidationDesc()}},
        {ProfileType::url, {QStringLiteral("a"), QStringLiteral("vless://u@h:1"), QStringLiteral("60"), true},
         profiles::ProfileIssue{F::url, t.profileUrlInvalidValidationDesc()}},
        {ProfileType::url, {QStringLiteral("a"), url, QString(), true},
         profiles::ProfileIssue{F::autoUpdateInterval, t.profileAutoUpdateIntervalNullValidationDesc()}},
        {ProfileType::url, {QStringLiteral("a"), url, QStringLiteral("0"), true},
         profiles::ProfileIssue{F::autoUpdateInterval, QStringLiteral("Please enter a valid interval")}},
        {ProfileType::url, {QStringLiteral("a"), url, QStringLiteral("0"), false}, std::nullopt},
        {ProfileType::file, {QStringLiteral("a"), QString(), QString(), true}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profiles::profileEditIssue(t, c.type, c.input), c.issue) << c.input.url.toStdString();
}

TEST_F(ProfileTextsTest, TheEditedProfileKeepsTheStoredIntervalForAnInvalidText)
{
    Profile base = Profile::normal(QStringLiteral("Tokyo"), QStringLiteral("https://example.com/sub"));
    base.autoUpdateDuration = std::chrono::hours(24);
    // "0" is no valid interval, so the stored 24 hours stay. With auto update off the form lets
    // such a text through, so this case can really arrive here. The key is trimmed, unlike the
    // label.
    auto next = profiles::editedProfile(base, {QStringLiteral(" Osaka "), base.url, QStringLiteral("0"), false},
                                        QStringLiteral("  AGE-SECRET-KEY-1  "));
    EXPECT_EQ(next.autoUpdateDuration, std::chrono::microseconds(std::chrono::hours(24)));
    EXPECT_EQ(next.label, QStringLiteral(" Osaka ")) << "the name as typed; storage trims";
    EXPECT_EQ(next.ageSecretKey, QStringLiteral("AGE-SECRET-KEY-1"));
    EXPECT_FALSE(next.autoUpdate);
    // Starts from base again, so nothing of the first edit carries over. The interval text counts
    // minutes.
    next = profiles::editedProfile(base, {base.label, base.url, QStringLiteral("90"), true}, QString());
    EXPECT_EQ(next.autoUpdateDuration, std::chrono::microseconds(std::chrono::minutes(90)));
}

} // namespace
