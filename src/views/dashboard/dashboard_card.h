#pragma once

#include "vantor_ui/surfaces/press_surface.h"

#include <QMarginsF>

class QVBoxLayout;

#include <functional>
#include <optional>

namespace kolven::views::dashboard {

// The dashboard's card: the kit's pressable surface in the palette's card fill under a soft
// shadow, at the density's radius and insets, pressable over its whole shape when given a tap.
class DashboardCard final : public vantor_ui::PressSurface {
    Q_OBJECT
public:
    struct Args {
        std::optional<QMarginsF> insets;
        std::function<void()> onTap;
        QString semanticLabel;
    };
    // Room left around the outline for the shadow.
    static constexpr double kShadowMargin = 6;
    static constexpr double kElevation = 1.5;

    DashboardCard(Args args, QWidget* content, QWidget* parent = nullptr);
    [[nodiscard]] const Args& args() const { return m_args; }
    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] QWidget* content() const { return child(); }
    [[nodiscard]] QRectF outline() const { return surfaceRect(); }
    // Whether a press on the card runs an action (for tests).
    [[nodiscard]] bool isTappable() const { return static_cast<bool>(m_args.onTap); }

    // As a box around its content: the content's height at the inner width, and its minimum.
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void contextChanged() override;

private:
    [[nodiscard]] PressSurface::Args build();
    Args m_args;
};

// The gap between a card's header and its content.
constexpr int kDashboardCardGap = 12;

// The column a card's content stands in: no margins of its own (the card has them), its pieces gap
// apart.
QVBoxLayout* dashboardCardColumn(QWidget* content, int gap = kDashboardCardGap);
// Fills host with card, edge to edge: a card widget of the dashboard is its card. Returns the card.
DashboardCard* fillWithCard(QWidget* host, DashboardCard* card);

} // namespace kolven::views::dashboard
