#pragma once

#include "util/plain.h"

#include <ostream>

namespace kolven::util {

// Readable gtest output for plain values.
inline void PrintTo(const Plain& value, std::ostream* os)
{
    *os << plainDebugText(value).toStdString();
}

} // namespace kolven::util
