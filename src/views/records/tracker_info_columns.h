#pragma once

#include "models/tracker_info.h"
#include "views/records/record_table.h"

#include <QDateTime>

#include <chrono>
#include <functional>

class QWidget;

namespace kolven::views::records {

// The width a column needs for its title: the header style's width, rounded up, plus 16.
[[nodiscard]] double recordHeaderWidth(QWidget* context, const QString& title);

// "45 s", "2.5 min", "12 min", "1.5 h"; a negative duration reads 0 s.
[[nodiscard]] QString trackerDurationText(std::chrono::microseconds duration);
// The address, and ":" and the port when there is one; empty without an address.
[[nodiscard]] QString endpointText(const QString& address, const QString& port);

// Cells shared by the table columns and the cards.
[[nodiscard]] RecordCell trackerTargetCell(const models::TrackerInfo& info);
[[nodiscard]] RecordCell trackerRuleCell(const models::TrackerInfo& info);
[[nodiscard]] RecordCell trackerExitCell(const QString& exit);

// The columns of the live feed (live) or the recent feed for the available width. now gives the
// time the duration column counts to.
[[nodiscard]] std::vector<RecordColumn<models::TrackerInfo>>
trackerInfoColumns(QWidget* context, bool live, double width, std::function<QDateTime()> now = {});

} // namespace kolven::views::records
