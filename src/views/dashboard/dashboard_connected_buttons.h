#pragma once

#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/surfaces/press_surface.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace vantor_ui {
class Glyph;
} // namespace vantor_ui

namespace kolven::views::dashboard {

class DashboardConnectedButton;

// A row of connected toggle buttons; the pressed one paints above its neighbours.
class DashboardConnectedGroup final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 3;
    explicit DashboardConnectedGroup(QWidget* parent = nullptr);
    void addButton(DashboardConnectedButton* button);
    [[nodiscard]] const std::vector<DashboardConnectedButton*>& buttons() const { return m_buttons; }
    [[nodiscard]] DashboardConnectedButton* raised() const { return m_raised; }
    void raise(DashboardConnectedButton* button);

private:
    std::vector<DashboardConnectedButton*> m_buttons;
    QPointer<DashboardConnectedButton> m_raised;
};

// One button of the row: a glyph over a label on the block colour, turning primary with fully
// rounded corners while selected. Press, hover, focus and keys are the kit surface's.
class DashboardConnectedButton final : public vantor_ui::PressSurface {
    Q_OBJECT
public:
    struct Args {
        std::optional<bool> selected;
        bool isFirst = false;
        bool isLast = false;
        double outerRadius = 26;
        double innerRadius = 12;
        const vantor_ui::Glyph* glyph = nullptr;
        QString label;
        std::function<void()> onPressed;
    };
    explicit DashboardConnectedButton(Args args, QWidget* parent = nullptr);
    void setSelected(std::optional<bool> selected);
    [[nodiscard]] std::optional<bool> selected() const { return m_args.selected; }
    [[nodiscard]] const QString& label() const { return m_args.label; }
    [[nodiscard]] const vantor_ui::Glyph* glyph() const { return m_args.glyph; }
    // The selection value of the corner and fill animation (0 unselected, 1 selected).
    [[nodiscard]] double selection() const { return m_t; }
    void click();

protected:
    void paintEvent(QPaintEvent*) override;
    void contextChanged() override;

private:
    [[nodiscard]] PressSurface::Args build();
    [[nodiscard]] vantor_ui::AppShape shapeAt(double t) const;
    void animateTo(double target);
    void press();

    Args m_args;
    double m_t = 0;
    vantor_ui::SimpleAnimation m_anim;
    vantor_ui::WidgetStatesController* m_states;
};

} // namespace kolven::views::dashboard
