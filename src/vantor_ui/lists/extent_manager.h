#pragma once

#include "vantor_ui/lists/extent_list.h"

#include <functional>
#include <optional>

namespace vantor_ui {

// The extent bookkeeping of one list: stored extents (measured or estimated) behind the offset
// and index queries, and the offset that reveals an item. UI thread only.
class ExtentManager final {
public:
    // The estimate of an item never measured; asked once without an index, and per index only
    // when that answer is not positive.
    using Estimate = std::function<double(std::optional<int> index)>;

    explicit ExtentManager(Estimate estimate = {});

    void setEstimate(Estimate estimate) { m_estimate = std::move(estimate); }
    [[nodiscard]] double estimateFor(std::optional<int> index) const { return m_estimate ? m_estimate(index) : 0.0; }

    [[nodiscard]] int count() const { return m_list.length(); }
    [[nodiscard]] double extentAt(int index) const { return m_list[index]; }
    [[nodiscard]] double totalExtent() const { return m_list.totalExtent(); }

    void setExtent(int index, double extent) { m_list.setExtent(index, extent); }
    // Grows or shrinks at the end; new items take estimates. Nothing happens for the same count.
    void resize(int count);
    void insert(int index, int count);
    void remove(int index, int count);

    [[nodiscard]] double offsetForIndex(int index) { return m_list.offsetForIndex(index); }
    [[nodiscard]] std::optional<int> indexForOffset(double offset) { return m_list.indexForOffset(offset); }

    // The scroll offset that shows the item centred in a viewport of that extent, with leading
    // content (padding, headers) before the list; not clamped.
    [[nodiscard]] double getOffsetToReveal(int index, double viewportExtent, double leading = 0.0);

    [[nodiscard]] ExtentList& list() { return m_list; }

private:
    Estimate m_estimate;
    ExtentList m_list;
};

} // namespace vantor_ui
