#include "models/geo_resource.h"
#include "models/group_type.h"

#include <gtest/gtest.h>

using namespace kolven::models;

TEST(EnumHelpers, ComputedSelectionAndGeoUpdatingKeys)
{
    EXPECT_TRUE(isComputedSelected(GroupType::URLTest));
    EXPECT_TRUE(isComputedSelected(GroupType::Fallback));
    EXPECT_FALSE(isComputedSelected(GroupType::Selector));
    EXPECT_FALSE(isComputedSelected(GroupType::LoadBalance));
    EXPECT_EQ(geoResourceUpdatingKey(GeoResource::GEOSITE), QStringLiteral("geo_resource_GEOSITE"));
}
