#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

// Tables indexed by an enumeration member's value (names, texts, catalogue entries): each table's
// size is checked against the enumeration when it is read, so a member added later cannot fall
// off its end, and a value outside the enumeration reads a fallback instead of past the table.
namespace kolven::runtime {

namespace enum_table_detail {

// Whether V is a declared member. The compiler's signature of this function spells a member by
// its name and any other value as a cast, "(ns::Type)7" or "(ns::Type)-1", under Clang and GCC alike.
template<auto V>
constexpr bool isMember()
{
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    const std::size_t end = signature.rfind(']');
    std::size_t i = end;
    while (i > 0 && signature[i - 1] >= '0' && signature[i - 1] <= '9')
        --i;
    if (i < end && i > 0 && signature[i - 1] == '-')
        --i;
    return !(i < end && i > 0 && signature[i - 1] == ')');
}

// Values 0 … kScanned - 1 are looked at; a larger enumeration fails the size check.
inline constexpr std::size_t kScanned = 128;

template<typename E, std::size_t... I>
constexpr std::size_t memberCount(std::index_sequence<I...>)
{
    if constexpr (std::is_signed_v<std::underlying_type_t<E>>) {
        if (isMember<static_cast<E>(-1)>())
            return 0; // a member below 0 cannot index a table
    }
    constexpr std::array<bool, sizeof...(I)> declared {isMember<static_cast<E>(I)>()...};
    std::size_t count = 0;
    while (count < declared.size() && declared[count])
        ++count;
    for (std::size_t i = count; i < declared.size(); ++i) {
        if (declared[i])
            return 0; // members with gaps: no table can be indexed by their values
    }
    return count;
}

} // namespace enum_table_detail

// The number of members of an enumeration numbered 0, 1, … without gaps; 0 for any other.
template<typename E>
inline constexpr std::size_t kEnumCount =
    enum_table_detail::memberCount<E>(std::make_index_sequence<enum_table_detail::kScanned>());

// Whether a table of N entries holds exactly one per member of E.
template<typename E, std::size_t N>
inline constexpr bool kCoversEnum = N > 0 && N < enum_table_detail::kScanned && N == kEnumCount<E>;

// The entry for e of a table holding one entry per member in the members' order, or fallback
// for a value outside the enumeration (a cast from stored or foreign data).
template<typename E, typename T, std::size_t N>
[[nodiscard]] constexpr T enumEntry(const std::array<T, N>& table, E e, T fallback)
{
    static_assert(kCoversEnum<E, N>, "the table needs one entry per member of the enumeration, in order");
    const auto i = static_cast<std::size_t>(e);
    return i < N ? table[i] : fallback;
}

} // namespace kolven::runtime
