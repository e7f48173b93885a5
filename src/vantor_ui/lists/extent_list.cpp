/*
 * Keeps one extent per item in a growable array with a running total, and answers offset and index
 * queries through a prefix-sum tree. A change of the item count updates array and total at once
 * but only drops the tree, which the next query inside the list rebuilds. A changed extent patches
 * an existing tree in place, since the capacity it was built over stays the same.
 */
#include "vantor_ui/lists/extent_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantor_ui {

namespace {
constexpr double kExtentEpsilon = 1e-10;
} // namespace

ResizableFloat64List::ResizableFloat64List() { reallocate(kMinCapacity); }

void ResizableFloat64List::reallocate(int capacity)
{
    if (capacity == m_capacity)
        return;
    auto store = std::make_unique<double[]>(static_cast<std::size_t>(capacity));
    // The tree is built over the whole capacity, so slots past the length need defined values too.
    std::fill_n(store.get(), capacity, 0.0);
    if (m_store && m_length > 0)
        std::memcpy(store.get(), m_store.get(), sizeof(double) * static_cast<std::size_t>(std::min(m_length, capacity)));
    m_store = std::move(store);
    m_capacity = capacity;
}

void ResizableFloat64List::ensureCapacity(int length)
{
    int c = m_capacity;
    while (c < length)
        c *= 2;
    reallocate(c);
}

void ResizableFloat64List::trim()
{
    // Capacity 64 with length 20 falls to 32 and stops there, since 16 could not hold 20 entries.
    int c = m_capacity;
    while (c > kMinCapacity && c / 2 >= m_length)
        c /= 2;
    reallocate(c);
}

void ResizableFloat64List::resize(int newLength, const std::function<double(int)>& fill)
{
    if (newLength == m_length)
        return;
    ensureCapacity(newLength);
    for (int i = m_length; i < newLength; ++i)
        m_store[i] = fill(i);
    // trim() and the copy in reallocate() both read m_length, so the new length is set first.
    m_length = newLength;
    trim();
}

void ResizableFloat64List::resizeWithDefault(int newLength, double value)
{
    if (newLength == m_length)
        return;
    ensureCapacity(newLength);
    for (int i = m_length; i < newLength; ++i)
        m_store[i] = value;
    m_length = newLength;
    trim();
}

void ResizableFloat64List::insert(int index, int count, const std::function<double(int)>& fill)
{
    if (count <= 0)
        return;
    index = std::clamp(index, 0, m_length);
    ensureCapacity(m_length + count);
    // Source and target overlap when the tail is longer than the gap, hence memmove.
    std::memmove(m_store.get() + index + count, m_store.get() + index,
                 sizeof(double) * static_cast<std::size_t>(m_length - index));
    for (int i = 0; i < count; ++i)
        m_store[index + i] = fill(index + i);
    m_length += count;
}

void ResizableFloat64List::remove(int index, int count)
{
    index = std::clamp(index, 0, m_length);
    count = std::clamp(count, 0, m_length - index);
    if (count == 0)
        return;
    std::memmove(m_store.get() + index, m_store.get() + index + count,
                 sizeof(double) * static_cast<std::size_t>(m_length - index - count));
    m_length -= count;
    trim();
}

// Each change of the total passes through here, so rounding residue, such as 5.5e-17 left by 0.1 +
// 0.2 - 0.3, becomes exactly 0.
void ExtentList::setTotal(double total) { m_total = std::abs(total) < kExtentEpsilon ? 0.0 : total; }

FenwickTree& ExtentList::tree()
{
    if (!m_tree)
        m_tree = std::make_unique<FenwickTree>(m_extents.data(), m_extents.capacity());
    return *m_tree;
}

void ExtentList::setExtent(int index, double extent)
{
    // The old extent is read before it is overwritten; a row estimated at 64 and measured at 80
    // moves total and tree by 16.
    const double delta = extent - m_extents[index];
    m_extents[index] = extent;
    setTotal(m_total + delta);
    if (m_tree)
        m_tree->add(index, delta);
}

void ExtentList::resize(int count, const Estimator& estimate)
{
    const int length = m_extents.length();
    if (count < length) {
        // The shorter sum is taken while the dropped extents are still in the list: 100 to 90
        // subtracts 10 extents, 100 to 30 adds up the 30 kept.
        if (length - count < count) {
            for (int i = count; i < length; ++i)
                setTotal(m_total - m_extents[i]);
        } else {
            setTotal(0.0);
            for (int i = 0; i < count; ++i)
                setTotal(m_total + m_extents[i]);
        }
    }
    const double uniform = estimate ? estimate(std::nullopt) : 0.0;
    double added = 0.0;
    if (uniform > 0) {
        m_extents.resizeWithDefault(count, uniform);
        if (count > length)
            added = (count - length) * uniform;
    } else {
        // An estimator without a positive general answer is asked for each new index; without an
        // estimator new items get 0.
        m_extents.resize(count, [&](int i) {
            const double e = estimate ? estimate(i) : 0.0;
            added += e;
            return e;
        });
    }
    if (count > length)
        setTotal(m_total + added);
    m_tree.reset();
}

void ExtentList::insert(int index, int count, const Estimator& estimate)
{
    if (count <= 0)
        return;
    const double uniform = estimate ? estimate(std::nullopt) : 0.0;
    double added = 0.0;
    // The fill receives final positions: inserting 2 items at 5 asks for 5 and 6.
    m_extents.insert(index, count, [&](int i) {
        const double e = uniform > 0 ? uniform : (estimate ? estimate(i) : 0.0);
        added += e;
        return e;
    });
    setTotal(m_total + added);
    m_tree.reset();
}

void ExtentList::remove(int index, int count)
{
    const int length = m_extents.length();
    index = std::clamp(index, 0, length);
    count = std::clamp(count, 0, length - index);
    if (count == 0)
        return;
    // The smaller part is summed, as a shrink does.
    if (count < length - count) {
        // Subtracting has to come before the removal, which moves the tail over these extents.
        for (int i = index; i < index + count; ++i)
            setTotal(m_total - m_extents[i]);
        m_extents.remove(index, count);
    } else {
        m_extents.remove(index, count);
        setTotal(0.0);
        for (int i = 0; i < m_extents.length(); ++i)
            setTotal(m_total + m_extents[i]);
    }
    m_tree.reset();
}

double ExtentList::offsetForIndex(int index)
{
    if (index <= 0)
        return 0.0;
    if (index >= m_extents.length())
        return m_total;
    return tree().prefixSum(index);
}

std::optional<int> ExtentList::indexForOffset(double offset)
{
    if (offset >= m_total)
        return std::nullopt;
    if (offset < 0)
        return 0;
    // Total and tree are summed separately, so rounding could carry the count past the last item;
    // the cap keeps the index valid. With extents 10, 20, 30, offset 10 gives index 1.
    return std::min(tree().countAtOrBelow(offset), m_extents.length() - 1);
}

} // namespace vantor_ui
