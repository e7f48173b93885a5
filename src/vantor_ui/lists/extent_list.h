#pragma once

#include "vantor_ui/lists/fenwick_tree.h"

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

// A growable array of doubles: capacity starts at 16, doubles to grow and halves only once the
// length falls to half of it or less. Entries past the length are not part of the list.
class ResizableFloat64List final {
public:
    static constexpr int kMinCapacity = 16;
    ResizableFloat64List();

    [[nodiscard]] int length() const { return m_length; }
    [[nodiscard]] int capacity() const { return m_capacity; }
    [[nodiscard]] double operator[](int i) const { return m_store[i]; }
    double& operator[](int i) { return m_store[i]; }
    [[nodiscard]] const double* data() const { return m_store.get(); }

    // New entries take fill(index); a shrink may trim the capacity.
    void resize(int newLength, const std::function<double(int)>& fill);
    void resizeWithDefault(int newLength, double value);
    // Opens count entries at index (values from fill) or closes them, moving the tail.
    void insert(int index, int count, const std::function<double(int)>& fill);
    void remove(int index, int count);

private:
    void ensureCapacity(int length);
    void trim();
    void reallocate(int capacity);

    int m_length = 0;
    int m_capacity = 0;
    std::unique_ptr<double[]> m_store;
};

// One extent per item (an estimate until measured) with their total, and a prefix-sum tree built
// on the first query after the item count changed. UI thread only.
class ExtentList final {
public:
    // Called without an index first: a positive answer is the estimate of every new item.
    using Estimator = std::function<double(std::optional<int> index)>;

    [[nodiscard]] int length() const { return m_extents.length(); }
    [[nodiscard]] int capacity() const { return m_extents.capacity(); }
    [[nodiscard]] double operator[](int index) const { return m_extents[index]; }
    [[nodiscard]] double totalExtent() const { return m_total; }
    [[nodiscard]] bool hasTree() const { return m_tree != nullptr; }

    void setExtent(int index, double extent);
    void resize(int count, const Estimator& estimate);
    // Keyed edits of the list: items opened or closed in the middle; the tree is dropped.
    void insert(int index, int count, const Estimator& estimate);
    void remove(int index, int count);

    // Sum of the extents before index (0 for 0, the total for the length).
    [[nodiscard]] double offsetForIndex(int index);
    // The last item whose start is at most offset; none at or past the total.
    [[nodiscard]] std::optional<int> indexForOffset(double offset);

private:
    void setTotal(double total);
    FenwickTree& tree();

    ResizableFloat64List m_extents;
    double m_total = 0.0;
    std::unique_ptr<FenwickTree> m_tree;
};

} // namespace vantor_ui
