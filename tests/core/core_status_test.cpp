/*
 * Pins the text form of the three connection states: the type name, a dot, then the member's own
 * name.
 */
#include "core/core_status.h"

#include <gtest/gtest.h>

using namespace kolven::core;

TEST(CoreStatus, TextFormNamesTheMember)
{
    EXPECT_EQ(toString(CoreStatus::connecting), QStringLiteral("CoreStatus.connecting"));
    EXPECT_EQ(toString(CoreStatus::connected), QStringLiteral("CoreStatus.connected"));
    EXPECT_EQ(toString(CoreStatus::disconnected), QStringLiteral("CoreStatus.disconnected"));
}
