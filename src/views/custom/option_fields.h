#pragma once

#include <utility>

namespace kolven::views::custom {

// The optional fields of a record that an options page shows, one row each. Visit is a stateless
// visitor called as Visit{}(record, option, f); it calls f(field, start) with the option's field
// and the value a newly shown row starts from.
template <class Visit, class Record, class Option>
[[nodiscard]] bool optionIsSet(const Record& record, Option option)
{
    bool set = false;
    Visit{}(record, option, [&set](const auto& field, const auto&) { set = field.has_value(); });
    return set;
}

// The record with the option's field at its start value.
template <class Visit, class Record, class Option>
[[nodiscard]] Record withOptionReset(Record record, Option option)
{
    Visit{}(record, option, [](auto& field, const auto& start) { field = start; });
    return record;
}

// The record without the option's field.
template <class Visit, class Record, class Option>
[[nodiscard]] Record withOptionCleared(Record record, Option option)
{
    Visit{}(record, option, [](auto& field, const auto&) { field.reset(); });
    return record;
}

} // namespace kolven::views::custom
