/*
 * Passes edits of the item count to the extent list along with the stored estimate, and computes
 * centring offsets.
 */
#include "vantor_ui/lists/extent_manager.h"

#include <algorithm>

namespace vantor_ui {

ExtentManager::ExtentManager(Estimate estimate) : m_estimate(std::move(estimate)) {}

void ExtentManager::resize(int count)
{
    if (count == m_list.length())
        return;
    m_list.resize(count, m_estimate);
}

void ExtentManager::insert(int index, int count) { m_list.insert(index, count, m_estimate); }

void ExtentManager::remove(int index, int count) { m_list.remove(index, count); }

double ExtentManager::getOffsetToReveal(int index, double viewportExtent, double leading)
{
    // An empty list yields index 0, whose extent is then taken as 0.
    index = std::clamp(index, 0, std::max(0, m_list.length() - 1));
    const double start = m_list.offsetForIndex(index);
    const double extent = m_list.length() > 0 ? m_list[index] : 0.0;
    // Start 500, extent 100, viewport 400 and leading 20 give 370.
    return leading + start - (viewportExtent - extent) * 0.5;
}

} // namespace vantor_ui
