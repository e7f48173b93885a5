#pragma once

#include <memory>

namespace kolven::models {

// Equal by content, the same shared list first: a list is never compared member by member with
// itself. An unset list equals only an unset one.
template<typename T>
[[nodiscard]] bool sameShared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b)
{
    return a == b || (a && b && *a == *b);
}

} // namespace kolven::models
