#pragma once

#include "edrovin/editor_types.h"
#include "edrovin/view_line_layout.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace kolven::edrovin {

// Lines measured exactly before the layout estimates the rest from samples.
inline constexpr std::int64_t kMeasureAllLines = 512;
inline constexpr std::int64_t kRowSamples = 64;

// Rows of a wrapped paragraph: its height over the row height, rounded half away from zero,
// at least one.
[[nodiscard]] inline double rowsForHeight(double paragraphHeight, double lineHeight)
{
    return std::max(1.0, std::round(paragraphHeight / lineHeight));
}

// Splices the layout by an edit's line counts; false (nothing changed) when the counts do not
// lead to the document's line count, and the caller resets the layout instead.
bool spliceForLineEdit(ViewLineLayout& layout, const LineEdit& edit, std::int64_t documentLines);

// Measures unmeasured lines (all of them up to 512 lines, else one in every n / 64) with
// rowsOf and sets the others to the sample mean.
void estimateWrappedRows(ViewLineLayout& layout, const std::function<double(std::int64_t line)>& rowsOf);

// A per-line cache after an edit: keys before the edit stay, the edited lines go, later keys
// move by the change in line count.
template<typename V>
void shiftLineCache(std::map<std::int64_t, V>& cache, const LineEdit& edit)
{
    const std::int64_t from = edit.line;
    const std::int64_t oldEnd = edit.line + edit.removed;
    const std::int64_t shift = edit.inserted - edit.removed;
    std::map<std::int64_t, V> moved;
    for (auto it = cache.lower_bound(from); it != cache.end();) {
        if (it->first > oldEnd && shift != 0)
            moved.emplace(it->first + shift, std::move(it->second));
        if (it->first <= oldEnd || shift != 0)
            it = cache.erase(it);
        else
            ++it;
    }
    cache.merge(moved);
}

// A per-line cache that cannot shift: every key from the edited line on goes.
template<typename V>
void dropLinesFrom(std::map<std::int64_t, V>& cache, std::int64_t line)
{
    cache.erase(cache.lower_bound(line), cache.end());
}

} // namespace kolven::edrovin
