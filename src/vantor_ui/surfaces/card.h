#pragma once

#include "vantor_ui/surfaces/press_surface.h"

namespace vantor_ui {

class LayerWidget;

// The kit's standard pressable card: the ink look, filled with the surface level one above its
// surroundings (error container when dangerous, primary when selected and filled), radius 16,
// at least 64 by 40 before the density, and optionally a right-arrow step into the action at
// its right. Content colours follow the enabled, disabled, selected and dangerous cases.
class Card final : public PressSurface {
    Q_OBJECT
public:
    struct Options {
        bool inert = false;
        bool actionOnRight = false;
        bool selected = false;
        bool filledWhenSelected = false;
        bool danger = false;
        std::function<void()> onPressed;
        std::optional<QMarginsF> padding;
        std::optional<double> radius;
        std::optional<AppShape> shape;
        WidgetStatesController* statesController = nullptr;
    };
    struct ContentColors {
        Color icon;
        Color text;
    };

    Card(Options options, QWidget* child, QWidget* parent = nullptr);
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return m_options; }
    [[nodiscard]] QWidget* content() const;

    // Padding moved by the theme's density: horizontal never reduced, vertical may be.
    [[nodiscard]] static QMarginsF paddingOf(QWidget* context, const QMarginsF& padding);
    [[nodiscard]] static BoxConstraints minimumOf(QWidget* context);
    [[nodiscard]] static QSizeF tapTargetOf(const ThemeData& theme);
    [[nodiscard]] static ContentColors contentColorsOf(const Options& o, const ColorScheme& scheme);
    // The right-arrow step: into a focusable action skipped by Tab, else to the next control.
    static bool enterActionOnRight(QKeyEvent* e);

protected:
    void contextChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] Args build();
    Options m_options;
    LayerWidget* m_content;
    bool m_building = false;
};

} // namespace vantor_ui
