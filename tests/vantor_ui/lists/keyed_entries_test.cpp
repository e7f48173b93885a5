/*
 * Checks how a list of keyed rows is merged with its new content so that vanished rows can still
 * be shown while they leave. applyKeyedItems takes the current entries, the new items and a key
 * function, and returns merged entries with a phase each, the counts and whether the change is
 * animated. keepLeaving applies the same ordering to plain items without phases. The table test
 * writes the entries as one line of text, so order and phases are compared together.
 */
#include "vantor_ui/lists/keyed_entries.h"

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using Entries = std::vector<KeyedEntry<QString>>;

// Starts with all entries settled, so any other phase in a result comes from the call under test.
// Key and item are the same text.
Entries settledOf(const QStringList& keys)
{
    Entries out;
    for (const auto& k : keys)
        out.push_back({k, k, EntryPhase::settled});
    return out;
}

// "key" for settled, "+key" entering, "-key" leaving.
QString describe(const Entries& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << (e.phase == EntryPhase::entering ? "+" : e.phase == EntryPhase::leaving ? "-" : "") + e.key;
    return out.join(' ');
}

// The text is its own key, so two equal strings count as the same row.
QString keyOfText(const QString& s) { return s; }

TEST(KeyedEntriesTest, ApplyItemsByCase)
{
    struct Case {
        const char* name;
        QStringList before;
        QStringList after;
        const char* expected;
        bool animated;
    };
    // A vanished row stays directly above the next surviving row that followed it, or at the end
    // if there is none. In the second case b, c and d stood above e, so they come after the new x.
    // In the fourth b stood above c and moves to the top with it.
    const std::vector<Case> cases{
        {"one removed from the middle stays where it stood", {"a", "b", "c"}, {"a", "c"}, "a -b c", true},
        {"three adjacent removed and one inserted between their neighbours", {"a", "b", "c", "d", "e"},
         {"a", "x", "e"}, "a +x -b -c -d e", true},
        {"removed after the last survivor stay at the end", {"a", "b", "c"}, {"a"}, "a -b -c", true},
        {"a leaving run follows the row it stood above when that row moves", {"a", "b", "c", "d"}, {"c", "a", "d"},
         "-b c a d", true},
        {"reordering only: nothing enters or leaves", {"a", "b", "c"}, {"c", "b", "a"}, "c b a", true},
        {"all new", {}, {"a", "b"}, "+a +b", true},
    };
    for (const auto& c : cases) {
        const auto items = std::vector<QString>(c.after.begin(), c.after.end());
        const auto update = applyKeyedItems(settledOf(c.before), items, keyOfText);
        EXPECT_EQ(describe(update.entries), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(update.animated, c.animated) << c.name;
    }
}

TEST(KeyedEntriesTest, MoreThanFiftyChangesSwapAtOnce)
{
    QStringList before;
    for (int i = 0; i < 40; ++i)
        before << QStringLiteral("old%1").arg(i);
    // Drops the first rows of the 40 and appends new ones, so the number of changes is the sum of
    // both arguments.
    auto make = [&](int removed, int inserted) {
        std::vector<QString> items;
        for (int i = removed; i < 40; ++i)
            items.push_back(QStringLiteral("old%1").arg(i));
        for (int i = 0; i < inserted; ++i)
            items.push_back(QStringLiteral("new%1").arg(i));
        return applyKeyedItems(settledOf(before), items, keyOfText);
    };
    // 21 + 30 = 51 changes is one too many for a motion. The leavers are dropped at once, which
    // leaves 19 old and 30 new rows, all settled.
    const auto swapped = make(21, 30);
    EXPECT_FALSE(swapped.animated);
    EXPECT_EQ(swapped.entries.size(), 19u + 30u);
    for (const auto& e : swapped.entries)
        EXPECT_EQ(e.phase, EntryPhase::settled);
    // 20 + 30 = 50 is still animated, so the limit itself is included.
    const auto animated = make(20, 30);
    EXPECT_TRUE(animated.animated);
    EXPECT_EQ(animated.entering, 30);
    EXPECT_EQ(animated.leaving, 20);
}

TEST(KeyedEntriesTest, SurvivorsTakeTheNewItemAndKeepTheirPhase)
{
    Entries current{{"a", "old a", EntryPhase::entering}, {"b", "old b", EntryPhase::settled}};
    const std::vector<std::pair<QString, QString>> items{{"a", "new a"}, {"b", "new b"}};
    // Entries and new items must have the same item type, so the text entries are rebuilt as pairs
    // of key and text.
    std::vector<KeyedEntry<std::pair<QString, QString>>> cur;
    for (const auto& e : current)
        cur.push_back({e.key, {e.key, e.item}, e.phase});
    const auto update = applyKeyedItems(cur, items, [](const auto& p) { return p.first; });
    ASSERT_EQ(update.entries.size(), 2u);
    EXPECT_EQ(update.entries[0].item.second, "new a");
    // The phase is carried over: a row that was still entering goes on entering although its item
    // was replaced.
    EXPECT_EQ(update.entries[0].phase, EntryPhase::entering);
    EXPECT_EQ(update.entries[1].phase, EntryPhase::settled);
}

TEST(KeepLeavingTest, VanishedItemsStayAboveTheirFollower)
{
    const std::vector<QString> previous{"a", "b", "c", "d", "e"};
    // "x" is new and simply keeps its place in the new order.
    const std::vector<QString> current{"e", "a", "x"};
    // b, c, d vanished before e; e moved to the top and takes its run along.
    const auto merged = keepLeaving(previous, current, keyOfText);
    EXPECT_EQ(merged, (std::vector<QString>{"b", "c", "d", "e", "a", "x"}));
    // "b" has no follower that survives, so it goes to the end.
    EXPECT_EQ(keepLeaving(std::vector<QString>{"a", "b"}, std::vector<QString>{"a"}, keyOfText),
              (std::vector<QString>{"a", "b"}));
    // With nothing shown before, the new items come back unchanged.
    EXPECT_EQ(keepLeaving(std::vector<QString>{}, std::vector<QString>{"a"}, keyOfText), (std::vector<QString>{"a"}));
}

} // namespace
} // namespace vantor_ui
