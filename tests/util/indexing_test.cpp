/*
 * Checks the generation of order keys, strings whose plain comparison gives the order of items, so
 * that an item can be inserted without renaming its neighbours. One table gives the key expected
 * between two neighbours, another the message for pairs that must be refused, and a random run
 * checks the ordering over many inserts. An absent neighbour means an open end of the list.
 */
#include "util/indexing.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <random>

using kolven::util::indexing;
using kolven::util::OrderKeyError;

namespace {

using Key = std::optional<QString>;

Key k(const char* s)
{
    // The result is always a present key, even for "": that is an empty key to be refused, whereas
    // {} means no neighbour at all.
    return QString::fromLatin1(s);
}

// Only OrderKeyError is turned into text; another exception type leaves the function and fails the
// test. A pair that is accepted gives "no error", which matches none of the expected messages.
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

namespace {

struct Between {
    Key a, b;
    QString expected;
    // "a0 to end": the case reads as the neighbours it sits between.
    std::string name() const
    {
        // This text also becomes the test's name, so two rows with the same neighbours would
        // clash.
        return a.value_or(QStringLiteral("start")).toStdString() + " to " + b.value_or(QStringLiteral("end")).toStdString();
    }
    friend void PrintTo(const Between& c, std::ostream* os) { *os << c.name(); }
};

} // namespace

class IndexingBetween : public ::testing::TestWithParam<Between> { };

TEST_P(IndexingBetween, KeyBetweenNeighbours)
{
    EXPECT_EQ(indexing().generateKeyBetween(GetParam().a, GetParam().b), GetParam().expected);
}

// The first letter fixes how many digits follow: one after "a", two after "b", 26 after "z". This
// is therefore the largest whole key, and going past it can only append a fraction, "V".
const QString indexingTopKey = QStringLiteral("z") + QString(26, u'z');
const QString indexingLowestHead = QStringLiteral("A") + QString(26, u'0');

// Digits run 0-9, A-Z, a-z, so "V" is number 31 of 62, the middle. Between "a0" and "a0V" the
// middle of 0 and 31 rounds up to 16, "G"; between "a0V" and "a1" the middle of 31 and 62 rounds
// up to 47, "l". After "az" the digit overflows into the next head, "b00".
INSTANTIATE_TEST_SUITE_P(IndexingTest, IndexingBetween,
                         ::testing::Values(Between{{}, {}, "a0"}, Between{k("a0"), {}, "a1"}, Between{k("az"), {}, "b00"},
                                           Between{{}, k("a0"), "Zz"}, Between{k("a0"), k("a1"), "a0V"},
                                           Between{k("a0"), k("a0V"), "a0G"}, Between{k("Zz"), {}, "a0"},
                                           Between{{}, k("b00"), "az"}, Between{{}, k("a0V"), "a0"},
                                           Between{k("a1"), k("a2"), "a1V"}, Between{k("a0V"), k("a1"), "a0l"},
                                           Between{k("a0z"), k("a1"), "a0zV"}, Between{indexingTopKey, {}, indexingTopKey + "V"},
                                           Between{{}, indexingLowestHead + "1", indexingLowestHead + "0V"},
                                           Between{k("y" "0000000000000000000000000"), {}, "y0000000000000000000000001"}),
                         [](const ::testing::TestParamInfo<Between>& info) {
                             return kolven::case_tables::caseName(info.param.name());
                         });

TEST(IndexingTest, SeveralKeys)
{
    EXPECT_EQ(indexing().generateNKeys(3), (QStringList{"a0", "a1", "a2"}));
    // Keys are found by halving, not by equal thirds: "a0V" splits the gap, then "a0G" splits its
    // lower half.
    EXPECT_EQ(indexing().generateNKeysBetween(k("a0"), k("a1"), 2), (QStringList{"a0G", "a0V"}));
    // Before the first key the count goes down, "Zz" and then "Zy", but the list is returned in
    // ascending order.
    EXPECT_EQ(indexing().generateNKeysBetween({}, k("a0"), 2), (QStringList{"Zy", "Zz"}));
    EXPECT_TRUE(indexing().generateNKeys(0).isEmpty());
}

namespace {

struct Malformed {
    Key a, b;
    std::string message;
    friend void PrintTo(const Malformed& c, std::ostream* os) { *os << c.message; }
};

} // namespace

class IndexingMalformed : public ::testing::TestWithParam<Malformed> { };

TEST_P(IndexingMalformed, IsRejectedWithItsMessage)
{
    EXPECT_EQ(errorOf(GetParam().a, GetParam().b), GetParam().message);
}

// "a00" is refused because no string sorts between "a0" and "a00", so a fraction may not end in
// zero. "b0" lacks the second digit its head requires, and nothing could be placed before the
// lowest head with all zeros.
INSTANTIATE_TEST_SUITE_P(
    IndexingTest, IndexingMalformed,
    ::testing::Values(Malformed{k("a1"), k("a0"), "Second order key must be greater than the first: a1, a0"},
                      Malformed{k("a0"), k("a0"), "Second order key must be greater than the first: a0, a0"},
                      Malformed{k("a00"), {}, "Invalid order key: a00"}, Malformed{k("b0"), {}, "Invalid order key: b0"},
                      Malformed{{}, QString("A") + QString(26, u'0'), "Invalid order key: A" + std::string(26, '0')},
                      Malformed{k("!0"), {}, "Invalid order key head: !"}, Malformed{k(""), {}, "Invalid order key: "}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return kolven::case_tables::caseName(info.param.message); });

TEST(IndexingTest, RandomInsertsStayStrictlyOrderedAndValid)
{
    // The fixed seed makes a failing run repeatable with the same standard library.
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
        // Inserting at p keeps the list sorted, which the choice of neighbours in the next round
        // relies on.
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
