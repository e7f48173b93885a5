/*
 * Builds the tree in one pass and walks its entries by their lowest set bit to update, sum and
 * search.
 */
#include "vantor_ui/lists/fenwick_tree.h"

namespace vantor_ui {

FenwickTree::FenwickTree(const double* values, int n) : m_n(n), m_tree(static_cast<std::size_t>(n) + 1, 0.0)
{
    for (int i = 1; i <= n; ++i) {
        m_tree[i] += values[i - 1];
        // Entry i is complete once reached, so it is passed on once; entry 6 feeds entry 8.
        const int j = i + (i & -i);
        if (j <= n)
            m_tree[j] += m_tree[i];
    }
}

void FenwickTree::add(int index, double delta)
{
    for (int i = index + 1; i <= m_n; i += i & -i)
        m_tree[i] += delta;
}

double FenwickTree::prefixSum(int count) const
{
    double sum = 0.0;
    for (int i = count < m_n ? count : m_n; i > 0; i -= i & -i)
        sum += m_tree[i];
    return sum;
}

int FenwickTree::countAtOrBelow(double offset) const
{
    if (offset < 0)
        return 0;
    int b = 1;
    while (b * 2 <= m_n)
        b *= 2;
    if (m_n == 0)
        return 0;
    int d = 0;
    double remaining = offset;
    // For extents 10, 20, 30 and offset 35, step 2 takes 30, then step 1 refuses 30 against the
    // remaining 5, giving 2.
    while (b > 0 && d < m_n) {
        if (d + b <= m_n && m_tree[d + b] <= remaining) {
            d += b;
            remaining -= m_tree[d];
        }
        b /= 2;
    }
    return d;
}

} // namespace vantor_ui
