#pragma once

#include "models/json_fields.h"

#include "platform/secure/secret_box.h"

#include <gtest/gtest.h>

namespace kolven::test_support {

// Test documents are written as JSON text.
inline models::Json j(const char* text)
{
    return models::Json::parse(text);
}

// Seals with a fixed test key while the test runs.
class SealingKeyTest : public ::testing::Test {
protected:
    void SetUp() override { secure::setKeyForTesting(QByteArray(32, '\x2a')); }
    void TearDown() override { secure::setKeyForTesting({}); }
};

} // namespace kolven::test_support
