#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/scheduler.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QWidget>

#include <functional>

namespace kolven::ui {
class ActivePolling;
}

namespace kolven::views::dashboard {

enum class DashboardFeed { connections, requests, dns };

[[nodiscard]] QString dashboardFeedLabel(DashboardFeed feed);
// The record screens register how a feed opens; without one a press does nothing.
void setDashboardFeedOpener(std::function<void(QWidget* context, DashboardFeed feed)> opener);
void openDashboardFeed(QWidget* context, DashboardFeed feed);
// The registered opener, else the feed's own screen in a snap sheet over the container.
void openDashboardFeed(reactive::ProviderContainer& container, QWidget* context, DashboardFeed feed);

// A count that rebuilds at most once per 300 ms and always ends on the newest value.
class ThrottledCount final : public QObject {
    Q_OBJECT
public:
    static constexpr runtime::Millis kThrottle{300};
    ThrottledCount(int initial, std::function<void(int)> show, QObject* parent = nullptr);
    void heard(int value);
    // Taken out of the tree (the editor moves it) and put back.
    void setActive(bool active);
    [[nodiscard]] int shown() const { return m_count; }

private:
    int m_count;
    int m_latest;
    bool m_active = true;
    runtime::Timer m_timer;
    std::function<void(int)> m_show;
};

// Live connections, recent requests and DNS queries as figures that open their record views.
class ConnectionStatsCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr runtime::Millis kPollInterval{2000};
    ConnectionStatsCard(reactive::ProviderContainer& container, bool showDns = true, QWidget* parent = nullptr);
    ~ConnectionStatsCard() override;
    [[nodiscard]] int connectionCount() const { return m_connections; }
    [[nodiscard]] QString figureText(DashboardFeed feed) const;
    [[nodiscard]] int figureCount() const { return m_showDns ? 3 : 2; }
    [[nodiscard]] ui::ActivePolling* polling() const { return m_polling; }
    [[nodiscard]] QRectF figureRect(DashboardFeed feed) const;
    // Shows a count without asking the core (previews).
    void showConnectionCount(int n) { showConnections(n); }

private:
    class Figures;
    void showConnections(int n);

    reactive::ProviderContainer& m_container;
    bool m_showDns;
    int m_connections = 0;
    Figures* m_figures;
    ThrottledCount* m_requests;
    ThrottledCount* m_dns;
    ui::ActivePolling* m_polling;
};

} // namespace kolven::views::dashboard
