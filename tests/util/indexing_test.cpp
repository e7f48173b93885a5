#include "util/indexing.h"

#include <gtest/gtest.h>

#include <random>

using kolven::util::indexing;
using kolven::util::OrderKeyError;

namespace {

using Key = std::optional<QString>;

Key k(const char* s)
{
    return QString::fromLatin1(s);
}

std::string errorOf(const Key& a, const Key& b)
{
    try {
        (void)indexing().generateKeyBetween(a, b);
    } catch (const OrderKeyError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(IndexingTest, KeysBetweenNeighbours)
{
    const QString zzz = QStringLiteral("z") + QString(26, u'z');
    const QString smallest = QStringLiteral("A") + QString(26, u'0');
    struct Case {
        Key a, b;
        QString expected;
    };
    const Case cases[] = {
        {{}, {}, "a0"},
        {k("a0"), {}, "a1"},
        {k("az"), {}, "b00"},
        {{}, k("a0"), "Zz"},
        {k("a0"), k("a1"), "a0V"},
        {k("a0"), k("a0V"), "a0G"},
        {k("Zz"), {}, "a0"},
        {{}, k("b00"), "az"},
        {{}, k("a0V"), "a0"},
        {k("a1"), k("a2"), "a1V"},
        {k("a0V"), k("a1"), "a0l"},
        {k("a0z"), k("a1"), "a0zV"},
        {zzz, {}, zzz + "V"},
        {{}, smallest + "1", smallest + "0V"},
        {k("y" "0000000000000000000000000"), {}, "y0000000000000000000000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.value_or("-").toStdString() + " .. " + c.b.value_or("-").toStdString());
        EXPECT_EQ(indexing().generateKeyBetween(c.a, c.b), c.expected);
    }
}

TEST(IndexingTest, SeveralKeys)
{
    EXPECT_EQ(indexing().generateNKeys(3), (QStringList{"a0", "a1", "a2"}));
    EXPECT_EQ(indexing().generateNKeysBetween(k("a0"), k("a1"), 2), (QStringList{"a0G", "a0V"}));
    EXPECT_EQ(indexing().generateNKeysBetween({}, k("a0"), 2), (QStringList{"Zy", "Zz"}));
    EXPECT_TRUE(indexing().generateNKeys(0).isEmpty());
}

TEST(IndexingTest, RejectsMalformedKeysWithTheirMessage)
{
    struct Case {
        Key a, b;
        std::string message;
    };
    const Case cases[] = {
        {k("a1"), k("a0"), "Second order key must be greater than the first: a1, a0"},
        {k("a0"), k("a0"), "Second order key must be greater than the first: a0, a0"},
        {k("a00"), {}, "Invalid order key: a00"},
        {k("b0"), {}, "Invalid order key: b0"},
        {{}, QString("A") + QString(26, u'0'), "Invalid order key: A" + std::string(26, '0')},
        {k("!0"), {}, "Invalid order key head: !"},
        {k(""), {}, "Invalid order key: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorOf(c.a, c.b), c.message);
    }
}

TEST(IndexingTest, RandomInsertsStayStrictlyOrderedAndValid)
{
    std::mt19937 rng(20240101);
    QStringList keys{indexing().generateKeyBetween({}, {})};
    for (int i = 0; i < 10'000; ++i) {
        // Position p inserts between keys[p-1] and keys[p]; the ends insert before the first or
        // after the last key.
        const int p = std::uniform_int_distribution<int>(0, int(keys.size()))(rng);
        const Key before = p > 0 ? Key(keys[p - 1]) : Key();
        const Key after = p < keys.size() ? Key(keys[p]) : Key();
        const QString key = indexing().generateKeyBetween(before, after);
        if (before) {
            ASSERT_LT(*before, key);
        }
        if (after) {
            ASSERT_LT(key, *after);
        }
        keys.insert(p, key);
    }
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            ASSERT_LT(keys[i - 1], keys[i]);
        }
        // A valid key is accepted as a neighbour again.
        ASSERT_NO_THROW((void)indexing().generateKeyBetween(keys[i], {})) << keys[i].toStdString();
    }
}
