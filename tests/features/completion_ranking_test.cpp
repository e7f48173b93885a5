/*
 * Checks how completion candidates are scored, ordered and cut. completionScore rates one key
 * against the typed prefix, rankSuggestions turns the scores into a list without repeats, and
 * completeFrom wraps that list with the prefix or gives no result at all.
 */
#include "features/completion_ranking.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace kolven::features;

namespace {

std::vector<EdrovinSuggestion> plain(const QStringList& keys)
{
    // The span only borrows the list's storage, so the list has to outlive this call.
    return plainSuggestions(std::span<const QString>(keys.constData(), std::size_t(keys.size())));
}

QStringList keysOf(const std::vector<EdrovinSuggestion>& suggestions)
{
    QStringList out;
    for (const auto& s : suggestions)
        out << s.label;
    return out;
}

} // namespace

TEST(CompletionRankingTest, Scores)
{
    struct Case {
        const char* key;
        const char* prefix;
        std::optional<int> score;
    };
    // A match at the start of the key is worth 3000, at a later segment 2000 and as scattered
    // letters 1000, each less the key's length. The same case at the start adds 100, and a segment
    // match also loses its position: port in mixed-port gives 2000 - 6 - 10 = 1984.
    const Case cases[] = {
        {"proxies", "", 0},
        {"mixed-port", "port", 1984},     // segment after the hyphen at 6
        {"socks-port", "port", 1984},
        {"port", "port", 3096},
        {"proxies", "pro", 3093},         // prefix, exact case
        {"proxies", "Pro", 2993},         // prefix, other case
        {"Proxies", "Pro", 3093},
        {"proxy-groups", "pg", 988},      // subsequence
        {"toLowerCase", "case", 1982},    // segment at the lower-to-upper change
        {"findIndex", "index", 1987},
        {"indexOf", "index", 3093},
        {"includes", "clu", std::nullopt},
        {"a.b_c", "c", 1991},             // segment after "_" at 4
        {"v2ray", "ray", std::nullopt},   // a digit starts no segment
        {"", "a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completionScore(QString::fromLatin1(c.key), QString::fromLatin1(c.prefix)), c.score)
            << c.key << " / " << c.prefix;
}

TEST(CompletionRankingTest, RankingDropsRepeatsAndTheTypedKeyAndKeepsOrderOfEqualScores)
{
    auto candidates = plain({"mixed-port", "port", "socks-port", "redir-port"});
    // The three remaining keys all score 1984, so they stay in candidate order.
    EXPECT_EQ(keysOf(rankSuggestions("port", candidates)), (QStringList{"mixed-port", "socks-port", "redir-port"}));

    // The typed key stays when it carries a snippet.
    candidates[1].snippet = EdrovinSnippet{"port: "};
    EXPECT_EQ(keysOf(rankSuggestions("port", candidates)).front(), "port");

    // The first of two equal keys wins, even over a later one with a snippet.
    std::vector<EdrovinSuggestion> twice{{"dns", QStringLiteral("first"), std::nullopt},
                                         {"dns", QStringLiteral("second"), EdrovinSnippet{"dns:"}}};
    const auto ranked = rankSuggestions("dn", twice);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(ranked[0].hint, QStringLiteral("first"));
}

TEST(CompletionRankingTest, AtMostSixtyAndNoneForAnEmptyPrefix)
{
    QStringList many;
    for (int i = 0; i < 80; ++i)
        many << QStringLiteral("key-%1").arg(i);
    const auto candidates = plain(many);
    EXPECT_EQ(rankSuggestions("key", candidates).size(), 60u);
    EXPECT_FALSE(completeFrom("", candidates));
    // A prefix without matches still gives a result, with an empty list; an empty prefix gives
    // none.
    const auto none = completeFrom("zzz", candidates);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->prefix, "zzz");
    EXPECT_TRUE(none->suggestions.empty());
}
