#pragma once

#include "models/app_setting_props.h"
#include "models/tracker_info.h"
#include "platform/runtime/lifetime_scope.h"
#include "views/records/record_table_frame.h"
#include "views/records/tracker_info_list_controller.h"
#include "views/records/tracker_speed_ranker.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QDateTime>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kolven::reactive {
class ProviderContainer;
}
namespace kolven::ui {
class ActivePolling;
class Scaffold;
}
namespace vantor_ui {
class NullStatusSwitcher;
}

namespace kolven::views::records {

class RecordSearchBar;

// Decodes the core's connection list answer; a spilled answer may be the list itself.
[[nodiscard]] std::vector<models::TrackerInfo> decodeConnectionList(const nlohmann::ordered_json& raw);

// The filter and grouping controller of the requests screen; its grouping is kept in the
// settings.
[[nodiscard]] std::unique_ptr<RecordFilterController<models::TrackerInfo>>
trackerInfoFilterController(reactive::ProviderContainer& container);

// Live connections, polled from the core every second and ranked by speed, or the recent
// requests the application collected, newest at the top. Both feeds share one search text and
// one filter and grouping. UI thread only.
class RequestsView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    using Feed = models::RequestFeed;
    static inline const QString kThrottleTag = QStringLiteral("FunctionTag.requests");

    RequestsView(reactive::ProviderContainer& container, std::optional<Feed> feed = std::nullopt,
                 QWidget* parent = nullptr);
    ~RequestsView() override;

    [[nodiscard]] Feed feed() const { return m_feed; }
    void selectFeed(Feed feed);
    [[nodiscard]] TrackerInfoListController& recentController() { return m_recent; }
    [[nodiscard]] TrackerInfoListController& liveController() { return m_live; }
    [[nodiscard]] RecordFilterController<models::TrackerInfo>& filters() { return *m_filters; }
    [[nodiscard]] RecordSearchBar* searchBar() const { return m_searchBar; }
    [[nodiscard]] RecordTableFrame<models::TrackerInfo>* liveFrame() const { return m_liveFrame; }
    [[nodiscard]] RecordTableFrame<models::TrackerInfo>* recentFrame() const { return m_recentFrame; }
    [[nodiscard]] bool hasLiveContent() const { return m_hasContent; }
    [[nodiscard]] ui::ActivePolling* polling() const { return m_polling; }

    // One poll of the live feed: reads (decoding on a worker) and shows the connections.
    QCoro::Task<void> poll(std::function<bool()> isCurrent = {});
    // Applies one read of the live feed, as a poll does (ranking here rather than on a worker).
    void applyConnections(std::vector<models::TrackerInfo> connections, const QDateTime& readAt);
    // One read of the live feed as the worker leaves it: ranked, with the filter options it
    // offers for the filters selected when the read began.
    struct RankedRead {
        // How many connections the core reported, before any filter; none when none were read.
        std::optional<int> total;
        models::TrackerInfoList ranked;
        OfferedOptions offered;
        std::vector<RecordFilter> filters;
    };
    // Shows a ranked read of the live feed: all a poll leaves to the UI thread.
    void showRanked(const RankedRead& read);

    // The live feed's speeds; polls may overlap (a close reads again at once), so one at a time.
    struct LiveRanking {
        std::mutex mutex;
        TrackerSpeedRanker ranker;
    };
    // The recent feed takes the ring as it is now.
    void takeRecent();
    void showLatestRequests();
    QCoro::Task<void> closeAll();
    QCoro::Task<void> closeConnection(models::TrackerInfo info);

private:
    // The connections read, decoded and ranked on a worker; none when the read failed.
    QCoro::Task<std::optional<RankedRead>> readRanked(std::shared_ptr<LiveRanking> ranking);
    void rebuildScaffold();
    void rebuildBody();
    [[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef> feedMenuItems();
    void showDetail(const models::TrackerInfo& info);
    [[nodiscard]] RecordRowsLook<models::TrackerInfo> rowsLook(bool live);

    reactive::ProviderContainer& m_container;
    bool m_feedGiven = false;
    Feed m_feed = Feed::live;
    std::unique_ptr<RecordFilterController<models::TrackerInfo>> m_filters;
    TrackerInfoListController m_recent;
    TrackerInfoListController m_live;
    std::shared_ptr<LiveRanking> m_ranking;
    // Overlapping polls: only a read newer than the one shown is shown.
    quint64 m_pollsStarted = 0;
    quint64 m_pollShown = 0;
    bool m_hasContent = false;
    QWidget* m_body = nullptr;
    ui::Scaffold* m_scaffold = nullptr;
    RecordSearchBar* m_searchBar = nullptr;
    RecordTableFrame<models::TrackerInfo>* m_liveFrame = nullptr;
    RecordTableFrame<models::TrackerInfo>* m_recentFrame = nullptr;
    vantor_ui::NullStatusSwitcher* m_liveSwitcher = nullptr;
    vantor_ui::NullStatusSwitcher* m_recentSwitcher = nullptr;
    ui::ActivePolling* m_polling = nullptr;
    // Each view throttles under a tag of its own: two views of one feed (a page and the
    // dashboard's) would otherwise drop each other's refreshes.
    const QString m_throttleTag = kThrottleTag + u'.' + QString::number(recordViewSerial());
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::records
