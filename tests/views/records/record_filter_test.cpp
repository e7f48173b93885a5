/*
 * Checks how a list of records is filtered, grouped and offered as menu entries, using small
 * in-memory records and no widgets. Facets pull values out of a record; the controller combines
 * them with the active filters, announces changes through signals and publishes keywords whose
 * callbacks act on it. Groupers supply the keys by which records are gathered. Each test builds
 * its own controllers, so no filter state passes between them.
 */
#include "views/records/record_filter.h"
#include "views/records/record_menu.h"

#include "records_test_support.h"

#include <gtest/gtest.h>

using namespace kolven::views::records;
using kolven::models::RecordFacetKind;

namespace {

// Initialising a namespace-scope variable registers the environment before main runs the tests.
// GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new records_test::EnglishMessages);

struct Rec {
    QString network;
    QString rule;
    QString app;
};

// The facets differ on purpose: network has fixed leading values, rule offers whatever the records
// hold, and app offers nothing, so its filters can come only from a row.
std::vector<RecordFacet<Rec>> facets()
{
    return {
        {RecordFacetKind::network, [](const Rec& r) { return QStringList{r.network}; }, true, {"tcp", "udp"}, {}},
        {RecordFacetKind::rule, [](const Rec& r) { return QStringList{r.rule}; }, true, {}, {}},
        {RecordFacetKind::app, [](const Rec& r) { return QStringList{r.app}; }, false, {}, {}},
    };
}

// The order matters to the menu test, which finds the rule entry by its position.
std::vector<RecordGrouper<Rec>> groupers()
{
    return {{RecordGrouping::app, [](const Rec& r) { return r.app; }}, {RecordGrouping::rule, [](const Rec& r) { return r.rule; }}};
}

} // namespace

TEST(RecordFacetOptions, CountsNonEmptyValuesKeepsTwelveAndSelectedAndOrdersFixedFirst)
{
    const auto f = facets()[0];
    std::vector<Rec> records;
    // Thirteen values, "v12" the rarest; an empty value never counts.
    for (int i = 0; i < 13; ++i)
        for (int n = 0; n < 20 - i; ++n)
            records.push_back({QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')), {}, {}});
    records.push_back({QString(), {}, {}});
    // Value i occurs 20 - i times, from 20 for v00 down to 8 for v12, so the limit of twelve drops
    // v12.
    QStringList options = recordFacetOptions(f, records, {});
    EXPECT_EQ(options.size(), 12);
    EXPECT_FALSE(options.contains(QStringLiteral("v12")));
    EXPECT_FALSE(options.contains(QString()));
    options = recordFacetOptions(f, records, {QStringLiteral("v12"), QStringLiteral("gone")});
    // The twelve most frequent values, plus v12 from beyond the limit and "gone", which no record
    // holds: selected values stay so that they can be cleared.
    EXPECT_EQ(options.size(), 14);
    EXPECT_TRUE(options.contains(QStringLiteral("gone")));

    const std::vector<Rec> mixed{{"Zeta", {}, {}}, {"udp", {}, {}}, {"alpha", {}, {}}, {"tcp", {}, {}}, {"Beta", {}, {}}};
    // Every value occurs once, so counts decide nothing. The fixed tcp and udp lead in facet
    // order, though udp comes first in the records; the rest sort without regard to case, as plain
    // code-unit order would put Beta before alpha.
    EXPECT_EQ(recordFacetOptions(f, mixed, {}), (QStringList{"tcp", "udp", "alpha", "Beta", "Zeta"}));
}

TEST(RecordFilterController, FiltersCombineAndWithinFacetOr)
{
    RecordFilterController<Rec> c(facets());
    auto records = std::make_shared<const std::vector<Rec>>(std::vector<Rec>{
        {"tcp", "Match", "a"}, {"udp", "Match", "b"}, {"udp", "GeoIP", "c"}, {"quic", "Match", "d"}});
    // Compares shared pointers, so an equal copy would fail.
    EXPECT_EQ(c.apply(records), records) << "no filter hands back the list itself";
    c.add({RecordFacetKind::network, "tcp"});
    c.add({RecordFacetKind::network, "udp"});
    EXPECT_EQ(c.apply(records)->size(), 3u);
    c.add({RecordFacetKind::rule, "Match"});
    const auto out = c.apply(records);
    // Network keeps a, b and c; rule then drops c, whose rule is GeoIP.
    ASSERT_EQ(out->size(), 2u);
    EXPECT_EQ((*out)[0].app, "a");
    EXPECT_EQ((*out)[1].app, "b");
    // A kind without a facet matches everything and shows its raw value.
    RecordFilterController<Rec> d(facets());
    d.add({RecordFacetKind::cache, "Cache"});
    EXPECT_EQ(d.apply(records)->size(), 4u);
    ASSERT_EQ(d.filterKeywords().size(), 1u);
    EXPECT_EQ(d.filterKeywords()[0].label, "Cache");
}

TEST(RecordFilterController, RepeatedChangesNotifyNobody)
{
    RecordFilterController<Rec> c(facets());
    int told = 0;
    QObject::connect(&c, &RecordFilterSignals::stateChanged, &c, [&] { ++told; });
    const RecordFilter f{RecordFacetKind::network, "tcp"};
    c.remove(f);
    c.add(f);
    c.add(f);
    c.remove({RecordFacetKind::network, "udp"});
    // Only the first add changes anything: the second is a duplicate, and both removals name
    // filters that are not active.
    EXPECT_EQ(told, 1);
    c.toggle(f);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(c.isFiltering());
}

TEST(RecordFilterController, KeywordsOfOfferedOptionsAndOfFiltersFromRows)
{
    RecordFilterController<Rec> c(facets());
    int offers = 0;
    QObject::connect(&c, &RecordFilterSignals::optionsChanged, &c, [&] { ++offers; });
    const std::vector<Rec> records{{"tcp", "Match", "curl"}, {"udp", "Match", "curl"}};
    c.offer(records);
    c.offer(records);
    EXPECT_EQ(offers, 1) << "an equal option map is not published again";
    c.add({RecordFacetKind::network, "udp"});
    // The application facet offers nothing: a row adds its filter.
    c.add({RecordFacetKind::app, "curl"});
    // Expected order is tcp, udp, Match, curl: offered options facet by facet, then the row's
    // filter in a section of its own.
    const auto& k = c.optionKeywords();
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k[0].label, "tcp");
    EXPECT_FALSE(k[0].selected);
    EXPECT_TRUE(k[1].selected);
    EXPECT_TRUE(k[2].startsSection) << "first value of the rule facet";
    EXPECT_EQ(k[3].label, "curl");
    EXPECT_TRUE(k[3].startsSection);
    EXPECT_TRUE(static_cast<bool>(k[3].onRemove));
    k[3].onRemove();
    EXPECT_FALSE(c.isActive({RecordFacetKind::app, "curl"}));
    // The udp filter is left.
    ASSERT_EQ(c.filterKeywords().size(), 1u);
}

TEST(RecordFilterController, GroupingStartsOnlyWithAKnownGrouperAndSavesOnChange)
{
    std::vector<std::optional<RecordGrouping>> saved;
    const auto save = [&](std::optional<RecordGrouping> g) { saved.push_back(g); };
    EXPECT_FALSE(RecordFilterController<Rec>(facets(), groupers(), RecordGrouping::host, save).state().grouping)
        << "no grouper for host";
    RecordFilterController<Rec> c(facets(), groupers(), RecordGrouping::rule, save);
    EXPECT_EQ(c.state().grouping, RecordGrouping::rule);
    c.setGrouping(RecordGrouping::rule);
    EXPECT_TRUE(saved.empty());
    c.setGrouping(RecordGrouping::app);
    c.setGrouping(std::nullopt);
    // Clearing the grouping is saved too, as nullopt.
    EXPECT_EQ(saved, (std::vector<std::optional<RecordGrouping>>{RecordGrouping::app, std::nullopt}));
}

TEST(RecordGroups, KeysInOrderOfFirstOccurrenceAlsoReversed)
{
    const std::vector<Rec> r{{"1", "a", {}}, {"2", "b", {}}, {"3", "a", {}}, {"4", "c", {}}};
    const auto key = std::function<QString(const Rec&)>([](const Rec& x) { return x.rule; });
    auto g = groupRecords<Rec>(r, key);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].key, "a");
    EXPECT_EQ(g[0].records.size(), 2u);
    g = groupRecords<Rec>(r, key, true);
    // Reversed, the rows read 4, 3, 2, 1, so their keys c, a, b, a give groups c, a, b.
    EXPECT_EQ(g[0].key, "c");
    EXPECT_EQ(g[1].key, "a");
    EXPECT_EQ(g[1].records[0].network, "3") << "newest first within the group";
}

TEST(RecordMenu, EntriesFollowTheFormAndTheGroupers)
{
    const auto t = kolven::l10n::currentAppLocalizations();
    RecordFilterController<Rec> noGroups(facets());
    EXPECT_TRUE(recordMenuItems(noGroups, false, t).empty()) << "no options, no groupers";
    noGroups.offer({{"tcp", "Match", "a"}});
    EXPECT_EQ(recordMenuItems(noGroups, false, t).size(), 1u);
    EXPECT_TRUE(recordMenuItems(noGroups, true, t).empty()) << "the desktop form shows options as keywords";
    RecordFilterController<Rec> c(facets(), groupers());
    const auto items = recordMenuItems(c, true, t);
    ASSERT_EQ(items.size(), 1u);
    // None comes first, then app and rule in grouper order, which makes index 2 the rule entry.
    ASSERT_EQ(items[0]->children.size(), 3u);
    EXPECT_EQ(items[0]->children[0]->checked, true) << "None is marked while ungrouped";
    items[0]->children[2]->onPressed();
    EXPECT_EQ(c.state().grouping, RecordGrouping::rule);
}
