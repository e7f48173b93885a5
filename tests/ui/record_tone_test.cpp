/*
 * Checks that the error and warning tones take their accents from the given colour scheme and that
 * the neutral tone has no accent at all.
 */
#include "ui/record_tone.h"

#include <gtest/gtest.h>

using kolven::models::RecordTone;
using kolven::ui::accentColor;

TEST(RecordTone, AccentFollowsTheScheme)
{
    vantor_ui::ColorScheme scheme;
    scheme.error = vantor_ui::Color::fromArgb32(0xFFB00020);
    EXPECT_EQ(accentColor(RecordTone::neutral, scheme), std::nullopt);
    EXPECT_EQ(accentColor(RecordTone::error, scheme), scheme.error);
    EXPECT_EQ(accentColor(RecordTone::warning, scheme), vantor_ui::ColorSchemeExtension::warning(scheme));
}
