#pragma once

#include "models/tracker_info.h"
#include "views/records/record_painter.h"
#include "vantor_ui/routes/popup_menu.h"

#include <QDateTime>

#include <functional>

class QWidget;

namespace kolven::reactive {
class ProviderContainer;
}

namespace kolven::views::records {

// The card of a connection: the live feed's with its age and speeds, the recent feed's with its
// start time.
[[nodiscard]] RecordCard trackerInfoCard(const models::TrackerInfo& info, bool live, const QDateTime& now);
// "↑ 1.2 KB/s   ↓ 3 KB/s".
[[nodiscard]] QString trackerSpeedText(qint64 upload, qint64 download);

// Copy host, copy destination and, for live connections, close.
[[nodiscard]] std::vector<vantor_ui::PopupMenuItemRef>
trackerInfoMenuItems(QWidget* context, const models::TrackerInfo& info, std::function<void(const models::TrackerInfo&)> onClose);

// Whether a connection's detail offers its captured exchanges.
[[nodiscard]] bool showsMitmExchanges(reactive::ProviderContainer& container, const models::TrackerInfo& info);

// Opens a connection's detail as a page: its overview and, while capture is on for an
// intercepted connection, its captured exchanges.
void showTrackerInfoDetail(QWidget* context, reactive::ProviderContainer& container, const models::TrackerInfo& info,
                           const QString& title);

// The body of that page.
[[nodiscard]] QWidget* trackerInfoDetailView(reactive::ProviderContainer& container, const models::TrackerInfo& info);

} // namespace kolven::views::records
