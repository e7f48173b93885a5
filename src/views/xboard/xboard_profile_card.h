#pragma once

#include "platform/reactive/provider_container.h"
#include "vantor_ui/theme/kit_widget.h"
#include "xboard/subscription_snapshot.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace vantor_ui {
class IconButton;
class LinearProgressIndicator;
class TextLabel;
} // namespace vantor_ui

namespace kolven::xboard {
class XBoardController;
}

namespace kolven::views::dashboard {
class DashboardCard;
}

namespace kolven::views::xboard {

// Whether the plan summary puts its date lines under the title block: the wider of name and meta
// line, a 16 gap and the wider date line do not fit the width.
[[nodiscard]] bool xboardPlanSummaryStacks(double nameWidth, double metaWidth, double expiryWidth, double resetWidth,
                                           double width);

// The plan's name and update time beside (or over) its days left and the days to the next traffic
// reset; the expiry line turns to the warning colour a week before the end. UI thread only.
class XBoardPlanSummary final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Values {
        QString planName;
        bool savedNodes = false;
        std::optional<QDateTime> lastUpdate;
        std::optional<std::int64_t> expiresAtMs;
        std::optional<std::int64_t> nextResetAtMs;
    };
    explicit XBoardPlanSummary(QWidget* parent = nullptr);
    // Shows values as of the instant nowMs.
    void show(const Values& values, std::int64_t nowMs);
    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString metaText() const;
    [[nodiscard]] QString expiryText() const;
    [[nodiscard]] QString resetText() const;
    [[nodiscard]] bool expiryWarns() const { return m_warns; }
    [[nodiscard]] bool stacked() const { return m_stacked; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] bool stacksAt(int width) const;
    void place();

    vantor_ui::TextLabel* m_name;
    vantor_ui::TextLabel* m_meta;
    vantor_ui::TextLabel* m_expiry;
    vantor_ui::TextLabel* m_reset;
    bool m_warns = false;
    bool m_stacked = false;
};

// The home's plan card: "My plan" with Update nodes (a spinner while the panel syncs) and a
// chevron, then the plan summary and, for a plan with an allowance, the traffic used of it. A tap
// opens the plan details. The owner calls refresh on every controller change and clock tick.
class XBoardProfileCard final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    struct Args {
        std::function<void()> onOpen;
        std::function<void()> onUpdate;
    };
    XBoardProfileCard(reactive::ProviderContainer& container, Args args, QWidget* parent = nullptr);

    void refresh(const std::shared_ptr<kolven::xboard::XBoardController>& controller, std::int64_t nowMs);
    [[nodiscard]] XBoardPlanSummary* summary() const { return m_summary; }
    [[nodiscard]] QString planText() const;
    [[nodiscard]] QString trafficText() const;
    [[nodiscard]] bool showsSummary() const;
    [[nodiscard]] bool showsUsage() const;
    [[nodiscard]] bool updateOffered() const;

private:
    reactive::ProviderContainer& m_container;
    Args m_args;
    dashboard::DashboardCard* m_card;
    QHBoxLayout* m_trailing;
    vantor_ui::IconButton* m_update;
    QWidget* m_spinner;
    vantor_ui::TextLabel* m_noSubscription;
    XBoardPlanSummary* m_summary;
    QWidget* m_usage;
    vantor_ui::TextLabel* m_traffic;
    vantor_ui::LinearProgressIndicator* m_bar;
};

} // namespace kolven::views::xboard
