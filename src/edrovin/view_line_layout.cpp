/*
 * Keeps a row count and a flag byte per line in two parallel arrays and derives a prefix-sum tree
 * from them. Writers change the arrays first, then patch the tree or mark it stale; the position
 * queries reach the tree through ensureTree, which rebuilds a stale one. A hidden line keeps its
 * row count in the array but adds nothing to the tree, so showing it again needs no new
 * measurement. reset has to come first, because setRows and splice index the arrays without a
 * range check.
 */
#include "edrovin/view_line_layout.h"

#include <algorithm>

namespace kolven::edrovin {

void ViewLineLayout::reset(std::int64_t lineCount)
{
    m_lineCount = std::max<std::int64_t>(0, lineCount);
    m_rows.assign(static_cast<std::size_t>(m_lineCount), m_estimate);
    m_flags.assign(static_cast<std::size_t>(m_lineCount), 0);
    m_hiddenCount = 0;
    m_treeStale = true;
}

// The measured flag is set even when the count is unchanged, so that a later setEstimate leaves
// this line alone.
bool ViewLineLayout::setRows(std::int64_t line, double rows)
{
    const auto i = static_cast<std::size_t>(line);
    m_flags[i] |= kMeasured;
    if (rows == m_rows[i])
        return false;
    const double difference = rows - m_rows[i];
    m_rows[i] = rows;
    // A hidden line is not in the tree, and a stale tree will read the new count when it is
    // rebuilt, so patching either would be wrong or wasted.
    if ((m_flags[i] & kHidden) != 0 || m_treeStale)
        return true;
    for (std::int64_t k = line + 1; k <= m_lineCount; k += lowbit(k))
        m_tree[static_cast<std::size_t>(k)] += difference;
    return true;
}

void ViewLineLayout::setEstimate(double rowsPerLine)
{
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(rowsPerLine > 0) || rowsPerLine == m_estimate)
        return;
    m_estimate = rowsPerLine;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if ((m_flags[i] & kMeasured) == 0)
            m_rows[i] = rowsPerLine;
    }
    m_treeStale = true;
}

void ViewLineLayout::invalidateAll()
{
    // Hidden flags survive; only the measurements are dropped.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_flags[i] &= static_cast<std::uint8_t>(~kMeasured);
        m_rows[i] = m_estimate;
    }
    m_treeStale = true;
}

// The ranges replace the earlier set. They are cut to the document and may overlap: a line counts
// once in m_hiddenCount because its flag is tested first.
void ViewLineLayout::setHiddenRanges(const std::vector<HiddenLineRange>& ranges)
{
    if (m_hiddenCount == 0 && ranges.empty())
        return;
    for (std::uint8_t& f : m_flags)
        f &= static_cast<std::uint8_t>(~kHidden);
    m_hiddenCount = 0;
    for (const HiddenLineRange& r : ranges) {
        const std::int64_t end = std::min(r.end, m_lineCount);
        for (std::int64_t line = std::max<std::int64_t>(0, r.start); line < end; ++line) {
            std::uint8_t& f = m_flags[static_cast<std::size_t>(line)];
            if ((f & kHidden) == 0) {
                f |= kHidden;
                ++m_hiddenCount;
            }
        }
    }
    m_treeStale = true;
}

// Needs start + removedCount to lie within the document. The inserted lines start visible,
// unmeasured and at the estimate, even where a hidden line stood.
void ViewLineLayout::splice(std::int64_t start, std::int64_t removedCount, std::int64_t insertedCount)
{
    bool hiddenTouched = false;
    for (std::int64_t line = start; line < start + removedCount; ++line) {
        if ((m_flags[static_cast<std::size_t>(line)] & kHidden) != 0) {
            --m_hiddenCount;
            hiddenTouched = true;
        }
    }
    const auto s = static_cast<std::ptrdiff_t>(start);
    if (removedCount == insertedCount) {
        // An edit inside lines (typing, a replaced word) keeps the count: the lines take the
        // estimate again in place, and the tree follows by differences instead of a rebuild.
        for (std::int64_t line = start; line < start + removedCount; ++line) {
            const auto i = static_cast<std::size_t>(line);
            const bool wasVisible = (m_flags[i] & kHidden) == 0;
            const double difference = m_estimate - (wasVisible ? m_rows[i] : 0.0);
            m_rows[i] = m_estimate;
            m_flags[i] = 0;
            if (!m_treeStale && !hiddenTouched && difference != 0) {
                for (std::int64_t k = line + 1; k <= m_lineCount; k += lowbit(k))
                    m_tree[static_cast<std::size_t>(k)] += difference;
            }
        }
        if (hiddenTouched)
            m_treeStale = true;
        return;
    }
    // Other counts move the tail in place (no new arrays) and rebuild the tree once.
    const auto tail = s + static_cast<std::ptrdiff_t>(removedCount);
    // Only the difference in count is erased or inserted, then the whole new range is filled.
    // Replacing 3 lines at 10 by 1 erases entries 10 and 11 and resets entry 10.
    if (insertedCount < removedCount) {
        const auto drop = static_cast<std::ptrdiff_t>(removedCount - insertedCount);
        m_rows.erase(m_rows.begin() + s, m_rows.begin() + s + drop);
        m_flags.erase(m_flags.begin() + s, m_flags.begin() + s + drop);
    } else {
        const auto add = static_cast<std::size_t>(insertedCount - removedCount);
        m_rows.insert(m_rows.begin() + tail, add, m_estimate);
        m_flags.insert(m_flags.begin() + tail, add, std::uint8_t{0});
    }
    std::fill(m_rows.begin() + s, m_rows.begin() + s + static_cast<std::ptrdiff_t>(insertedCount), m_estimate);
    std::fill(m_flags.begin() + s, m_flags.begin() + s + static_cast<std::ptrdiff_t>(insertedCount), std::uint8_t{0});
    m_lineCount = m_lineCount + insertedCount - removedCount;
    m_treeStale = true;
}

void ViewLineLayout::ensureTree() const
{
    if (!m_treeStale)
        return;
    const auto n = static_cast<std::size_t>(m_lineCount);
    // Rebuilt in its own storage: a rebuild after every line-count edit must not allocate.
    std::vector<double>& tree = m_tree;
    tree.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if ((m_flags[i] & kHidden) == 0)
            tree[i + 1] += m_rows[i];
    }
    // Each node passes its sum to its parent, i plus its lowest set bit. Ascending order matters:
    // node i has received all its children before it is passed on.
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t j = i + (i & (~i + 1));
        if (j <= n)
            tree[j] += tree[i];
    }
    m_treeStale = false;
}

double ViewLineLayout::prefix(std::int64_t n) const
{
    ensureTree();
    double sum = 0;
    for (std::int64_t i = n; i > 0; i -= lowbit(i))
        sum += m_tree[static_cast<std::size_t>(i)];
    return sum;
}

// A line equal to the line count gives the total height. A hidden line gets the top of the next
// visible one.
double ViewLineLayout::lineTop(std::int64_t line) const
{
    return prefix(std::clamp<std::int64_t>(line, 0, m_lineCount)) * rowHeight;
}

double ViewLineLayout::totalHeight() const
{
    return prefix(m_lineCount) * rowHeight;
}

std::int64_t ViewLineLayout::lineAt(double y) const
{
    return lineAtRow(y / rowHeight);
}

std::int64_t ViewLineLayout::nextVisible(std::int64_t line) const
{
    const std::int64_t clamped = std::clamp<std::int64_t>(line, 0, std::max<std::int64_t>(0, m_lineCount - 1));
    // The rows before a hidden line end where the next visible line begins, so half a row further
    // falls inside that line. With none after it, lineAtRow falls back to the last visible line.
    if (m_lineCount > 0 && isHidden(clamped))
        return lineAtRow(prefix(clamped) + 0.5);
    return clamped;
}

std::int64_t ViewLineLayout::lineAtRow(double row) const
{
    if (m_lineCount == 0)
        return 0;
    ensureTree();
    const double total = prefix(m_lineCount);
    if (row >= total)
        row = total - 0.5;
    else if (row < 0)
        row = 0;
    std::int64_t step = 1;
    while (step * 2 <= m_lineCount)
        step *= 2;
    std::int64_t position = 0;
    for (; step > 0; step /= 2) {
        const std::int64_t candidate = position + step;
        if (candidate <= m_lineCount && m_tree[static_cast<std::size_t>(candidate)] <= row) {
            row -= m_tree[static_cast<std::size_t>(candidate)];
            position = candidate;
        }
    }
    return position < m_lineCount ? position : m_lineCount - 1;
}

} // namespace kolven::edrovin
