#pragma once

#include <vector>

namespace vantor_ui {

// Prefix sums of item extents in logarithmic time: the usual one-based Fenwick tree, where entry
// i holds the sum of items i - (i & -i) .. i - 1. Built over a whole store (its capacity), since
// the unused tail holds no negative values and never changes an answer inside the list.
class FenwickTree final {
public:
    FenwickTree() = default;
    FenwickTree(const double* values, int n);

    [[nodiscard]] int size() const { return m_n; }
    // Adds delta to item index (zero based).
    void add(int index, double delta);
    // Sum of items 0 .. count - 1.
    [[nodiscard]] double prefixSum(int count) const;
    // The number of leading items whose sum stays at or below offset: the index of the item that
    // lies at offset. A negative offset gives 0.
    [[nodiscard]] int countAtOrBelow(double offset) const;

private:
    int m_n = 0;
    std::vector<double> m_tree;
};

} // namespace vantor_ui
