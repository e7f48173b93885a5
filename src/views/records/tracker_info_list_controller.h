#pragma once

#include "models/tracker_info.h"
#include "views/records/record_filter.h"

#include <QObject>

namespace kolven::views::records {

// The list state of one connection feed. While it does not follow the newest end, records the
// ring has dropped from its head stay in view (up to twice the ring). UI thread only.
class TrackerInfoListController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kRetainLimit = 4000;

    [[nodiscard]] const models::TrackerInfosState& value() const { return m_state; }

    void setTrackerInfos(const models::TrackerInfoList& list);
    void search(const QString& query);
    void setAutoScrollToEnd(bool follow);
    void resumeAutoScrollToEnd(const models::TrackerInfoList& list);

signals:
    void changed();

private:
    void publish(models::TrackerInfosState next);

    models::TrackerInfosState m_state;
};

} // namespace kolven::views::records
