// The icon picker's offers: the Suggested ranking beside the recent icons, the source shown
// first, the search across sources and the current icon's description.
#include "l10n/app_localizations.h"
#include "views/custom/icon_picker_model.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::views::custom;
using models::IconSet;
using models::IconSetIcon;

namespace {

// Builds small icon sets in memory, turns them with a recent list and a name into picker sources,
// and checks which icons each source holds and in what order. The sources then feed the choice of
// the first one shown and the search, while descriptions are worked out from the sets directly.
// The set id goes into each address, so equal file names in different sets still get different
// addresses, and an address is shared just where a test copies an icon.
IconSet setOf(qint64 id, const QString& name, const QStringList& files)
{
    IconSet s;
    s.id = id;
    s.name = name;
    for (const QString& f : files)
        s.icons.push_back({f, QStringLiteral("https://icons.test/%1/%2").arg(id).arg(f)});
    return s;
}

QStringList namesOf(const std::vector<IconSetIcon>& icons)
{
    QStringList out;
    for (const auto& i : icons)
        out << i.name;
    return out;
}

// The scores and the sources must come from the same sets and the same name, so both are derived
// here from one set of arguments.
std::vector<IconSource> sourcesFor(const std::vector<IconSet>& sets, const QStringList& recent, const QString& name)
{
    return iconSourcesOf(sets, recent, models::iconsScoreFor(allSetIcons(sets), name), name);
}

} // namespace

TEST(IconPicker, SuggestedRanksExactThenContainedThenContainingAndSkipsShortNames)
{
    const std::vector<IconSet> sets{setOf(1, QStringLiteral("Towers"),
                                          {QStringLiteral("tower_red.png"), QStringLiteral("to.png"),
                                           QStringLiteral("tow.png"), QStringLiteral("tower.svg")})};
    const auto sources = sourcesFor(sets, {}, QStringLiteral("Tower"));
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].key, kSuggestedSourceKey);
    EXPECT_EQ(sources[0].title, l10n::currentAppLocalizations().recommendedIcons());
    // Case and extension don't count: tower.svg equals the name, tow lies inside it, and tower_red
    // contains it. Although "to" also lies inside "tower", its two characters are too few for a
    // partial match.
    EXPECT_EQ(namesOf(sources[0].icons),
              (QStringList{QStringLiteral("tower.svg"), QStringLiteral("tow.png"), QStringLiteral("tower_red.png")}));
    EXPECT_EQ(sources[1].key, QStringLiteral("1"));
    EXPECT_EQ(sources[1].icons.size(), 4u);
    // Two characters: only an exact name counts.
    EXPECT_EQ(namesOf(sourcesFor(sets, {}, QStringLiteral("to"))[0].icons), QStringList{QStringLiteral("to.png")});
}

TEST(IconPicker, SuggestedKeepsTwentyFourMatchesThenTheRecentOnesOnce)
{
    QStringList files;
    for (int i = 0; i < 30; ++i)
        files << QStringLiteral("stream%1.png").arg(i, 2, 10, QLatin1Char('0'));
    const std::vector<IconSet> sets{setOf(1, QStringLiteral("Many"), files)};
    const QString alreadyRanked = sets[0].icons[0].url;
    // The middle entry is the address of stream00.png, which the ranking already holds, so it must
    // not appear again among the recent icons.
    const QStringList recent{QStringLiteral("https://cdn.test/a/used.png"), alreadyRanked,
                             QStringLiteral("data:image/png;base64,AAAA")};
    const auto sources = sourcesFor(sets, recent, QStringLiteral("Stream"));
    ASSERT_FALSE(sources.empty());
    const auto& suggested = sources[0].icons;
    // All 30 names contain "stream", but 24 are kept; the two recent addresses not yet listed
    // follow, giving 26.
    ASSERT_EQ(suggested.size(), 26u);
    EXPECT_EQ(suggested[24].url, recent[0]);
    EXPECT_EQ(suggested[24].name, QStringLiteral("used.png"));
    EXPECT_EQ(suggested[25].url, recent[2]);
    EXPECT_TRUE(suggested[25].name.isEmpty()) << "an inline image has no name";
    EXPECT_EQ(iconLabelOf(suggested[25]), l10n::currentAppLocalizations().localImage());
}

TEST(IconPicker, TheFirstSourceShownFollowsTheValueAndNothingIsOfferedWithoutSetsOrHistory)
{
    const std::vector<IconSet> sets{setOf(1, QStringLiteral("Flags"), {QStringLiteral("tokyo.png")}),
                                    setOf(2, QStringLiteral("Services"), {QStringLiteral("steam.png")}),
                                    setOf(3, QStringLiteral("Empty"), {})};
    const auto sources = sourcesFor(sets, {}, QStringLiteral("Tokyo"));
    // Suggested, Flags and Services make the three.
    ASSERT_EQ(sources.size(), 3u) << "a set without icons has no source";
    EXPECT_EQ(initialIconSourceKey(sources, sets[1].icons[0].url), QStringLiteral("2"));
    EXPECT_EQ(initialIconSourceKey(sources, QStringLiteral("https://elsewhere.test/x.png")), kSuggestedSourceKey);
    EXPECT_EQ(initialIconSourceKey(sources, QString()), kSuggestedSourceKey);
    // With no match and no recent icons there is no Suggested source, so the first set leads.
    EXPECT_EQ(initialIconSourceKey(sourcesFor(sets, {}, QStringLiteral("nothing")), QString()), QStringLiteral("1"));
    EXPECT_TRUE(sourcesFor({}, {}, QStringLiteral("Tokyo")).empty());
    EXPECT_FALSE(initialIconSourceKey({}, QString()));
}

TEST(IconPicker, SearchListsAnAddressOnceUnderTheFirstSourceHoldingIt)
{
    IconSet a = setOf(1, QStringLiteral("A"), {QStringLiteral("netflix_red.png"), QStringLiteral("music.png")});
    IconSet b = setOf(2, QStringLiteral("B"), {QStringLiteral("Netflix.png")});
    // Copying the icon keeps its address from set 1, so both sets now hold the same one.
    b.icons.push_back(a.icons[0]);
    const auto sources = sourcesFor({a, b}, {}, QStringLiteral("Netflix"));
    ASSERT_EQ(sources[0].key, kSuggestedSourceKey);
    EXPECT_EQ(sources[0].icons.size(), 2u) << "the shared address is suggested once";
    // Case is ignored and both words must match, so Netflix.png drops out. The remaining icon sits
    // in Suggested and both sets, yet is listed once, under the first.
    const auto found = searchIconSources(sources, QStringLiteral("NETFLIX red"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].key, kSuggestedSourceKey);
    EXPECT_EQ(namesOf(found[0].icons), QStringList{QStringLiteral("netflix_red.png")});
    EXPECT_TRUE(searchIconSources(sources, QStringLiteral("zzz")).empty());
}

TEST(IconPicker, TheCurrentIconIsDescribedByItsSetItsInlineDataOrItsAddress)
{
    const std::vector<IconSet> sets{setOf(4, QStringLiteral("Flags"), {QStringLiteral("tokyo_tower.png")})};
    const IconDescription fromSet = describeIcon(sets[0].icons[0].url, sets);
    // A set icon's title loses its extension and shows underscores as spaces, whereas the title
    // taken from a plain address below keeps the underscore.
    EXPECT_EQ(fromSet.title, QStringLiteral("tokyo tower"));
    EXPECT_EQ(fromSet.subtitle, QStringLiteral("Flags"));
    const IconDescription inline_ = describeIcon(QStringLiteral("data:image/png;base64,AAAA"), sets);
    EXPECT_EQ(inline_.title, l10n::currentAppLocalizations().localImage());
    EXPECT_FALSE(inline_.subtitle);
    const IconDescription web = describeIcon(QStringLiteral("https://cdn.example.com/img/my_icon.png"), sets);
    EXPECT_EQ(web.title, QStringLiteral("my_icon"));
    EXPECT_EQ(web.subtitle, QStringLiteral("cdn.example.com"));
    // An address ending in a slash has no file name to take, so the name stays empty.
    EXPECT_EQ(recentIcon(QStringLiteral("https://cdn.example.com/")).name, QString());
}
