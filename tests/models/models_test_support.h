#pragma once

#include "models/json_fields.h"

namespace kolven::test_support {

// Test documents are written as JSON text.
inline models::Json j(const char* text)
{
    return models::Json::parse(text);
}

} // namespace kolven::test_support
