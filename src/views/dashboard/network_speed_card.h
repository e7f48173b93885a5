#pragma once

#include "platform/reactive/provider_container.h"
#include "util/format.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QRectF>
#include <QWidget>

namespace vantor_ui {
class LineChart;
}

namespace kolven::views::dashboard {

class DashboardCard;

enum class TrafficDirection { upload, download };

// The unit of a speed: "KB/s".
[[nodiscard]] QString speedUnit(const util::TrafficShow& speed);

// Upload and download speed side by side, each over a live chart of the recent samples.
class NetworkSpeedCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    NetworkSpeedCard(reactive::ProviderContainer& container, bool showTotal, QWidget* parent = nullptr);
    [[nodiscard]] DashboardCard* card() const { return m_card; }
    // The figure of a direction as shown ("1.5 KB/s"), its total line, and its chart.
    [[nodiscard]] QString speedText(TrafficDirection direction) const;
    [[nodiscard]] QString totalText(TrafficDirection direction) const;
    [[nodiscard]] vantor_ui::LineChart* chart(TrafficDirection direction) const;
    // The band of a tile that holds the figure and total, in the tile's coordinates.
    [[nodiscard]] QRectF readoutBand(TrafficDirection direction) const;

private:
    class Tile;
    DashboardCard* m_card;
    Tile* m_tiles[2] = {nullptr, nullptr};
};

} // namespace kolven::views::dashboard
