/*
 * Holds the list, search text and follow flag of one feed as a single state. Each setter copies
 * that state, edits the copy and passes it to publish, the one place that stores it and signals a
 * change.
 */
#include "views/records/tracker_info_list_controller.h"

#include "util/fixed_list.h"

namespace kolven::views::records {

void TrackerInfoListController::publish(models::TrackerInfosState next)
{
    // Lists compare by identity: a poll's new list is a change, without walking its records.
    if (next.trackerInfos == m_state.trackerInfos && next.query == m_state.query
        && next.autoScrollToEnd == m_state.autoScrollToEnd)
        return;
    // Stored before the signal, so a slot that calls value() sees the new state.
    m_state = std::move(next);
    emit changed();
}

void TrackerInfoListController::setTrackerInfos(const models::TrackerInfoList& list)
{
    models::TrackerInfosState next = m_state;
    // While following, or with nothing held yet, the incoming list replaces the old one; otherwise
    // the two are merged by id, which needs a non-null incoming list.
    if (m_state.autoScrollToEnd || !m_state.trackerInfos) {
        next.trackerInfos = list;
    } else {
        auto merged = util::retainTrimmedHead(*m_state.trackerInfos, *list, kRetainLimit,
                                              [](const models::TrackerInfo& a, const models::TrackerInfo& b) {
                                                  return a.id == b.id;
                                              });
        // Unchanged merges hand on the incoming list itself.
        next.trackerInfos = merged.size() == list->size() ? list
                                                          : std::make_shared<const std::vector<models::TrackerInfo>>(std::move(merged));
    }
    publish(std::move(next));
}

void TrackerInfoListController::search(const QString& query)
{
    models::TrackerInfosState next = m_state;
    next.query = query;
    publish(std::move(next));
}

void TrackerInfoListController::setAutoScrollToEnd(bool follow)
{
    models::TrackerInfosState next = m_state;
    next.autoScrollToEnd = follow;
    publish(std::move(next));
}

// Swaps the list and the flag in one publish, so listeners hear one change and retained older
// records go at once.
void TrackerInfoListController::resumeAutoScrollToEnd(const models::TrackerInfoList& list)
{
    models::TrackerInfosState next = m_state;
    next.trackerInfos = list;
    next.autoScrollToEnd = true;
    publish(std::move(next));
}

} // namespace kolven::views::records
