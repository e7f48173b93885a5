#pragma once

#include "vantor_ui/surfaces/press_surface.h"

#include <QMarginsF>
#include <QStringList>

#include <functional>

namespace vantor_ui {
class Glyph;
class Switch;
} // namespace vantor_ui

namespace kolven::views::dashboard {

// A block with a state badge, a title over an optional state line and a switch; a press
// anywhere on it flips the switch (the switch itself takes the keyboard).
class DashboardSwitchRow final : public vantor_ui::PressSurface {
    Q_OBJECT
public:
    struct Metrics {
        double iconSize = 38;
        QMarginsF padding {10, 10, 12, 10};
        double radius = 20;
        bool subtitle = true;
        double titleStart = 14;
    };
    DashboardSwitchRow(const vantor_ui::Glyph& glyph, QString title, Metrics metrics,
                       std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    void setValue(bool value, const QString& subtitle);
    [[nodiscard]] bool value() const { return m_value; }
    [[nodiscard]] bool showsIcon() const { return m_showIcon; }
    [[nodiscard]] vantor_ui::Switch* switchControl() const { return m_switch; }
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QString& subtitle() const { return m_subtitle; }
    [[nodiscard]] const Metrics& metrics() const { return m_metrics; }
    [[nodiscard]] const vantor_ui::Glyph& glyph() const { return m_glyph; }
    // Whether every title fits beside a badge of iconSize in width.
    [[nodiscard]] static bool iconFits(QWidget* context, const QMarginsF& insets, const QStringList& titles,
                                       double iconSize, double width);
    // Shows or hides the badge; a caller decides it for a group of rows together.
    void setShowIcon(bool show);

protected:
    void contextChanged() override;

private:
    [[nodiscard]] PressSurface::Args build();

    const vantor_ui::Glyph& m_glyph;
    QString m_title;
    QString m_subtitle;
    Metrics m_metrics;
    std::function<void(bool)> m_onChanged;
    vantor_ui::Switch* m_switch;
    bool m_value = false;
    bool m_showIcon = true;
};

} // namespace kolven::views::dashboard
