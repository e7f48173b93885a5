/*
 * Exercises the collection helpers, the search query and the mapping of exceptions to texts and
 * codes, mostly with small literal inputs and exact results. FixedList gets the closest look,
 * because its values may share one buffer while still comparing as different.
 */
#include "util/fixed_list.h"
#include "util/iterable.h"
#include "util/search_query.h"

#include <gtest/gtest.h>

using namespace kolven::util;

TEST(FixedList, KeepsNewestAndEveryAppendIsANewValue)
{
    // With a limit of 3, the fourth append drops the 1. Every append returns a new value, and the
    // version counts them, hence 4 at the end.
    FixedList<int> a(3);
    auto b = a.append(1);
    auto c = b.append(2).append(3);
    auto d = c.append(4);
    EXPECT_EQ(*d.list(), (std::vector<int>{2, 3, 4}));
    EXPECT_NE(c, d);
    // The previous value shares the buffer, so it reads the same items.
    EXPECT_EQ(*c.list(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(d.version(), 4);

    // A limit of 0 means no limit, not an empty list.
    FixedList<int> unbounded(0);
    for (int i = 0; i < 100; ++i)
        unbounded = unbounded.append(i);
    EXPECT_EQ(unbounded.size(), 100u);
}

TEST(FixedList, EqualityIsIdentityNotContents)
{
    FixedList<int> x(5, {1, 2});
    FixedList<int> y(5, {1, 2});
    EXPECT_NE(x, y);
    EXPECT_EQ(x, x);
    // Unlike append, copyWith separates the buffers, so clearing the copy in place leaves x with
    // its two items.
    auto copy = x.copyWith();
    EXPECT_NE(copy, x);
    copy.clear();
    EXPECT_EQ(x.size(), 2u); // the copy has its own buffer
    auto replaced = x.replace({{0, 9}});
    EXPECT_EQ((*replaced.list())[0], 9);
    EXPECT_NE(replaced, x);
}

// The rows fit one rule: keep the current items that stand before the new list's first item, add
// the new list, then cut the end to the limit. For c, d, e that keeps a, b; for a, b, c it keeps
// nothing, so d goes; an unknown x keeps all four.
TEST(FixedList, RetainTrimmedHead)
{
    const std::vector<std::string> cur{"a", "b", "c", "d"};
    using V = std::vector<std::string>;
    EXPECT_EQ(retainTrimmedHead(cur, V{"c", "d", "e"}, 10), (V{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(retainTrimmedHead(cur, V{"c", "d", "e"}, 4), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(retainTrimmedHead(cur, V{"a", "b", "c"}, 10), (V{"a", "b", "c"}));
    EXPECT_EQ(retainTrimmedHead(cur, V{"x", "y"}, 5), (V{"a", "b", "c", "d", "x"}));
    EXPECT_EQ(retainTrimmedHead(V{}, V{"x"}, 5), (V{"x"}));
}

TEST(SearchQuery, TermsAndMatching)
{
    SearchQuery q(QStringLiteral("  Foo   BAR  "));
    // Terms are lower-cased and split at runs of spaces. A match needs every term, each found in
    // some value, and a query without terms matches anything.
    EXPECT_EQ(q.terms(), (QStringList{QStringLiteral("foo"), QStringLiteral("bar")}));
    EXPECT_TRUE(q.matches({QStringLiteral("foobar"), std::nullopt}));
    EXPECT_FALSE(q.matches({QStringLiteral("foo")}));
    EXPECT_TRUE(q.matches({QStringLiteral("FOO"), QStringLiteral("Bar")})); // across values
    EXPECT_TRUE(SearchQuery(QStringLiteral("   ")).matches({QStringLiteral("x")}));
    EXPECT_TRUE(SearchQuery().matches({}));

    const std::vector<QString> items{QStringLiteral("alpha"), QStringLiteral("beta")};
    auto hits = whereMatches(items, SearchQuery(QStringLiteral("ET")),
                             [](const QString& s) { return std::vector<std::optional<QString>>{s}; });
    EXPECT_EQ(hits, (std::vector<QString>{QStringLiteral("beta")}));
}

TEST(Iterable, Helpers)
{
    using V = std::vector<char>;
    // The target index counts after the removal: a is taken out and lands at index 2 of the
    // result.
    EXPECT_EQ(copyAndReorder(V{'a', 'b', 'c', 'd'}, 0, 2), (V{'b', 'c', 'a', 'd'}));
    EXPECT_EQ(chunks(std::vector<int>{1, 2, 3, 4, 5}, 2), (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
    // A chunk size of 0 is treated as 1.
    EXPECT_EQ(chunks(std::vector<int>{1, 2}, 0), (std::vector<std::vector<int>>{{1}, {2}}));
    EXPECT_TRUE(chunks(std::vector<int>{}, 3).empty());
    // The generator receives the position in the result, so after the existing item it is asked
    // for 1 and 2. A list that is too long is cut instead.
    EXPECT_EQ(fill(V{'a'}, 3, [](std::size_t i) { return char('0' + i); }), (V{'a', '1', '2'}));
    EXPECT_EQ(fill(V{'a', 'b', 'c', 'd'}, 2, [](std::size_t) { return 'z'; }), (V{'a', 'b'}));
    EXPECT_EQ(copyAndPut(V{'a', 'b'}, [](char c) { return c == 'b'; }, 'x'), (V{'a', 'x'}));
    // Without a match the new item goes to the front.
    EXPECT_EQ(copyAndPut(V{'a', 'b'}, [](char c) { return c == 'q'; }, 'x'), (V{'x', 'a', 'b'}));
    V t{'a', 'b', 'c'};
    // Drops items from the front, keeping the last two.
    truncate(t, 2);
    EXPECT_EQ(t, (V{'b', 'c'}));
    std::set<int> s{1};
    addOrRemove(s, 1);
    addOrRemove(s, 2);
    EXPECT_EQ(s, (std::set<int>{2}));
}

#include "util/message_exception.h"

namespace {
// The raw message and the overridden text differ on purpose, so the test can tell which of them
// errorText reads.
struct HttpLikeFailure : kolven::runtime::Error {
    HttpLikeFailure() : Error(QStringLiteral("http_like"), QStringLiteral("raw")) { }
    [[nodiscard]] QString text() const override { return QStringLiteral("HttpLikeFailure(badResponse, HTTP 503)"); }
};
} // namespace

TEST(ErrorText, AFailureWordedByItsLayerReadsItsOwnText)
{
    using kolven::runtime::errorCode;
    using kolven::runtime::errorText;
    const auto http = std::make_exception_ptr(HttpLikeFailure());
    EXPECT_EQ(kolven::runtime::errorText(http), QStringLiteral("HttpLikeFailure(badResponse, HTTP 503)"));
    EXPECT_EQ(errorCode(http), QStringLiteral("http_like"));
    EXPECT_EQ(errorText(std::runtime_error("plain")), QStringLiteral("plain"));
    const auto shown = std::make_exception_ptr(MessageException(QStringLiteral("shown")));
    EXPECT_EQ(errorText(shown), QStringLiteral("shown"));
    EXPECT_EQ(errorCode(shown), QStringLiteral("message"));
    // With two arguments the first is the code, whereas a single argument is the text and the code
    // defaults to "message".
    EXPECT_EQ(errorCode(std::make_exception_ptr(MessageException(QStringLiteral("gone"), QStringLiteral("x")))),
              QStringLiteral("gone"));
}
