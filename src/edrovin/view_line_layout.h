#pragma once

#include <cstdint>
#include <vector>

namespace kolven::edrovin {

// A line range [start, end) of hidden lines.
struct HiddenLineRange {
    std::int64_t end = 0;
    std::int64_t start = 0;
};

// Row counts of every document line with a Fenwick tree over the visible ones, so the top of a
// line and the line at a height are found in O(log n) on documents of millions of lines.
// Measuring one visible line updates the tree in place; everything that touches many lines
// marks it stale and pays one O(n) rebuild at the next query. Positions are pixels outside and
// rows inside. UI thread only.
class ViewLineLayout final {
public:
    static constexpr std::uint8_t kHidden = 1;
    static constexpr std::uint8_t kMeasured = 2;

    explicit ViewLineLayout(double rowHeight) : rowHeight(rowHeight) { }

    double rowHeight;

    void reset(std::int64_t lineCount);
    // Records a measured row count; whether it changed.
    bool setRows(std::int64_t line, double rows);
    void setEstimate(double rowsPerLine);
    void invalidateAll();
    void setHiddenRanges(const std::vector<HiddenLineRange>& ranges);
    void splice(std::int64_t start, std::int64_t removedCount, std::int64_t insertedCount);

    [[nodiscard]] double lineTop(std::int64_t line) const;
    [[nodiscard]] double totalHeight() const;
    [[nodiscard]] std::int64_t lineAt(double y) const;
    [[nodiscard]] std::int64_t nextVisible(std::int64_t line) const;

    [[nodiscard]] std::int64_t lineCount() const { return m_lineCount; }
    [[nodiscard]] std::int64_t hiddenCount() const { return m_hiddenCount; }
    [[nodiscard]] double estimate() const { return m_estimate; }
    [[nodiscard]] double rows(std::int64_t line) const { return m_rows[static_cast<std::size_t>(line)]; }
    [[nodiscard]] bool isHidden(std::int64_t line) const { return (m_flags[static_cast<std::size_t>(line)] & kHidden) != 0; }
    [[nodiscard]] bool isMeasured(std::int64_t line) const { return (m_flags[static_cast<std::size_t>(line)] & kMeasured) != 0; }

private:
    [[nodiscard]] double prefix(std::int64_t n) const;
    void ensureTree() const;
    [[nodiscard]] std::int64_t lineAtRow(double row) const;
    static std::int64_t lowbit(std::int64_t i) { return i & -i; }

    std::vector<double> m_rows;
    std::vector<std::uint8_t> m_flags;
    mutable std::vector<double> m_tree = std::vector<double>(1, 0.0);
    mutable bool m_treeStale = false;
    std::int64_t m_lineCount = 0;
    double m_estimate = 1;
    std::int64_t m_hiddenCount = 0;
};

} // namespace kolven::edrovin
