#pragma once

#include "vantor_ui/theme/kit_widget.h"
#include "xboard/subscription_snapshot.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kolven::xboard {
class XBoardController;
}

namespace kolven::views::xboard {

// The panel home's minute clock: once a minute while its page is shown and the application is
// in front (and at once on return), it takes the time and the subscription status at that time.
// Views below it read both; the callback says whether the status changed since the last tick.
// UI thread only.
class XBoardDashboardClock final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 60'000;
    using Controller = std::function<std::shared_ptr<kolven::xboard::XBoardController>()>;
    using Ticked = std::function<void(bool statusChanged)>;

    XBoardDashboardClock(Controller controller, Ticked ticked, QWidget* parent);

    // Takes the time and status again (the controller changed); the callback runs.
    void recompute();
    [[nodiscard]] std::int64_t timeMs() const { return m_timeMs; }
    [[nodiscard]] const std::optional<kolven::xboard::XBoardSubscriptionStatus>& status() const { return m_status; }

    // The status published by the clock above context; none outside a clock (or without a
    // subscription).
    [[nodiscard]] static std::optional<kolven::xboard::XBoardSubscriptionStatus> statusOf(const QWidget* context);
    // The time of the clock above context; none outside a clock.
    [[nodiscard]] static std::optional<std::int64_t> maybeOf(const QWidget* context);

private:
    [[nodiscard]] static const XBoardDashboardClock* find(const QWidget* context);
    Controller m_controller;
    Ticked m_ticked;
    std::int64_t m_timeMs = 0;
    std::optional<kolven::xboard::XBoardSubscriptionStatus> m_status;
    bool m_started = false;
};

} // namespace kolven::views::xboard
