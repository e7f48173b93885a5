/*
 * Tests the preview card for a new support reply: how it is read from a message, when two previews
 * count as the same message, and how the state decides what to show. The state takes polled
 * previews through update(), whose result says whether anything changed, and remembers dismissed
 * ones so that they stay hidden. That memory relies on the same-message rule, which is why the
 * rule is tested by itself first.
 */
#include "xboard/support_preview.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

// Passing no key or no conversation leaves the entry out of the message. The result is
// dereferenced unchecked, which works because name and text are filled in here.
XBoardSupportPreview preview(const char* text, std::optional<QString> key = QStringLiteral("k1"),
                             std::optional<QString> conversation = QStringLiteral("c1"))
{
    Json message{{"name", "Ada"}, {"text", text}};
    if (key)
        message["key"] = key->toStdString();
    if (conversation)
        message["conversation"] = conversation->toStdString();
    return *XBoardSupportPreview::fromMessage(message);
}

TEST(XBoardSupportPreview, ReadsTheMessageMapWithItsLimits)
{
    // The optional fields fail one by one without spoiling the message: a plain HTTP avatar, a
    // conversation of 129 characters and an empty key are each dropped. A missing text, further
    // down, rejects the message as a whole.
    const auto p = XBoardSupportPreview::fromMessage(Json{{"name", "  Ada  "}, {"text", "Hello wonderful"},
        {"avatar", "http://plain.example/a.png"}, {"conversation", std::string(129, 'c')}, {"key", ""}});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Ada");
    EXPECT_EQ(p->text, "Hello");
    EXPECT_TRUE(p->truncated);
    EXPECT_FALSE(p->avatar);
    EXPECT_FALSE(p->conversation);
    EXPECT_FALSE(p->key);
    EXPECT_FALSE(preview("Fiver").truncated);
    EXPECT_FALSE(XBoardSupportPreview::fromMessage(Json{{"name", "Ada"}}));
    EXPECT_FALSE(XBoardSupportPreview::fromMessage(Json("text")));
    const auto avatar = XBoardSupportPreview::fromMessage(Json{{"name", "A"}, {"text", "t"}, {"avatar", "https://d.example/a.png"}});
    EXPECT_EQ(avatar->avatar, "https://d.example/a.png");
}

TEST(XBoardSupportPreview, AKeyOnOneSideOnlyIsComparedByContent)
{
    EXPECT_TRUE(preview("Hi", "k1").sameMessage(preview("Hi", std::nullopt)));
    EXPECT_FALSE(preview("Hi", "k1").sameMessage(preview("Yo", std::nullopt)));
    EXPECT_FALSE(preview("Hi", "k1").sameMessage(preview("Hi", "k2")));
    // Equal keys decide on their own, so a changed text is still the same message; a different
    // conversation overrides even equal keys.
    EXPECT_TRUE(preview("Hi", "k1").sameMessage(preview("Yo", "k1")));
    EXPECT_FALSE(preview("Hi", "k1", "c1").sameMessage(preview("Hi", "k1", "c2")));
    EXPECT_TRUE(preview("Hi", std::nullopt, std::nullopt).sameMessage(preview("Hi", std::nullopt, std::nullopt)));
}

TEST(XBoardSupportPreviewState, DismissedRepeatedAndNewReplies)
{
    XBoardSupportPreviewState state;
    EXPECT_TRUE(state.update(preview("Hi"), true));
    EXPECT_TRUE(state.unread);
    // The same reply polled again changes nothing.
    EXPECT_FALSE(state.update(preview("Hi"), true));
    // The user dismisses it: the card goes, and the same reply never comes back.
    state.rememberDismissed(*state.shown);
    // The card is remembered before this, because the reset empties the value that
    // rememberDismissed() was given.
    state.shown.reset();
    // Reported as a change although no card appears, because the unread flag goes from true to
    // false.
    EXPECT_TRUE(state.update(preview("Hi"), true));
    EXPECT_FALSE(state.shown);
    EXPECT_FALSE(state.unread) << "a dismissed reply clears the flag when no card is shown";
    // A new reply after a dismissal is unread even without a hint.
    EXPECT_TRUE(state.update(preview("Next", "k2"), std::nullopt));
    EXPECT_TRUE(state.unread);
    EXPECT_EQ(state.shown->text, "Next");
    // None hides the card.
    EXPECT_TRUE(state.update(std::nullopt, false));
    EXPECT_FALSE(state.shown);
    // Forty more dismissals push out the oldest. The last key is 39 and the first one left is 8,
    // so 32 remain, and the earlier "k1" is gone as well.
    for (int i = 0; i < 40; ++i)
        state.rememberDismissed(preview("x", QString::number(i)));
    EXPECT_EQ(state.dismissed.size(), XBoardSupportPreviewState::kMaxDismissed);
    EXPECT_EQ(state.dismissed.front().key, "8");
}

} // namespace
} // namespace kolven::xboard
