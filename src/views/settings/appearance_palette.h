#pragma once

#include "views/settings/appearance_logic.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace vantor_ui {
class AnimatedHeight;
class TextEditingController;
class TextLabel;
class Slider;
class SegmentedControlBase;
} // namespace vantor_ui

namespace kolven::reactive {
class ProviderContainer;
}

namespace kolven::views::settings {

// The custom colour sheet's one colour, shared by its preview, hex field and palette; it tells
// only of a different colour. UI thread only.
class ColorHolder final : public QObject {
    Q_OBJECT
public:
    explicit ColorHolder(std::uint32_t color, QObject* parent = nullptr) : QObject(parent), m_color(color) {}
    [[nodiscard]] std::uint32_t color() const { return m_color; }
    void setColor(std::uint32_t color);

signals:
    void changed();

private:
    std::uint32_t m_color;
};

// The hex field: "#" before six upper-case digits; six digits report their opaque colour, fewer
// report nothing. A colour from outside replaces the text only when the text does not already
// spell it, so the user's own typing is never rewritten by its echo.
class HexColorField final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    HexColorField(std::uint32_t color, std::function<void(std::uint32_t)> onChanged, QWidget* parent = nullptr);
    void setColor(std::uint32_t color);
    [[nodiscard]] QString text() const;
    // Types text as the user would (through the field's filters).
    void typeText(const QString& text);

private:
    vantor_ui::TextEditingController* m_controller;
    std::function<void(std::uint32_t)> m_onChanged;
    QWidget* m_field = nullptr;
};

// A colour area that a tap or a drag picks from, under the pointer and clamped to the area.
class ColorAreaPicker : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    void setColor(std::uint32_t color);
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override { return {360, 300}; }

protected:
    ColorAreaPicker(const QString& name, std::uint32_t color, std::function<void(std::uint32_t)> onPick, QWidget* parent);
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    virtual void pickAt(QPointF position) = 0;

    std::uint32_t m_color;
    std::function<void(std::uint32_t)> m_onPick;
};

// The grid of tones; a pick takes the cell under the pointer.
class ColorGridPicker final : public ColorAreaPicker {
    Q_OBJECT
public:
    ColorGridPicker(std::uint32_t color, std::function<void(std::uint32_t)> onPick, QWidget* parent = nullptr);
    int heightForWidth(int w) const override { return w * kGridRows / kGridColumns; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void pickAt(QPointF position) override;
};

// The hue and lightness spectrum; the thumb stays under the pointer after a pick of its own.
class SpectrumPicker final : public ColorAreaPicker {
    Q_OBJECT
public:
    SpectrumPicker(std::uint32_t color, std::function<void(std::uint32_t)> onPick, QWidget* parent = nullptr);
    [[nodiscard]] RelativePoint thumb() const;
    int heightForWidth(int w) const override { return int(w / 1.2); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void pickAt(QPointF position) override;
    std::optional<std::pair<std::uint32_t, RelativePoint>> m_lastPick;
};

struct HsvSliderColors;

// Hue, saturation and brightness sliders over gradient tracks.
class HsvSliders final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    HsvSliders(HsvColor hsv, std::function<void(HsvColor)> onChanged, QWidget* parent = nullptr);
    void setHsv(HsvColor hsv);

private:
    struct Row {
        vantor_ui::TextLabel* value = nullptr;
        vantor_ui::Slider* slider = nullptr;
    };
    void refresh();
    HsvColor m_hsv;
    std::function<void(HsvColor)> m_onChanged;
    Row m_rows[3];
    std::shared_ptr<HsvSliderColors> m_colorsKeep[3];
};

// The picker of the sheet: grid, spectrum or sliders on one colour holder (grid at every opening).
class Palette final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    enum class Mode { grid, spectrum, sliders };
    // The picker's height moves to the next picker's over this when the mode changes.
    static constexpr std::chrono::milliseconds kPickerMotion{250};
    explicit Palette(ColorHolder* holder, QWidget* parent = nullptr);
    [[nodiscard]] Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    [[nodiscard]] const HsvColor& hsv() const { return m_hsv; }
    void pickHsv(HsvColor hsv);

private:
    void sync();
    ColorHolder* m_holder;
    HsvColor m_hsv;
    Mode m_mode = Mode::grid;
    vantor_ui::SegmentedControlBase* m_segments = nullptr;
    QStackedLayout* m_stack = nullptr;
    vantor_ui::AnimatedHeight* m_pickerBox = nullptr;
    ColorGridPicker* m_grid = nullptr;
    SpectrumPicker* m_spectrum = nullptr;
    HsvSliders* m_sliders = nullptr;
};

// The "Custom color" sheet's page: a light and a dark preview with the hex field, above the
// palette; Confirm closes the sheet with the colour, any other close drops it.
class CustomColorSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    CustomColorSheet(reactive::ProviderContainer& container, std::uint32_t initial, QWidget* parent = nullptr);
    [[nodiscard]] ColorHolder* holder() const { return m_holder; }
    [[nodiscard]] Palette* palette() const { return m_palette; }
    [[nodiscard]] HexColorField* hexField() const { return m_hex; }
    void confirm();

private:
    void refreshPreview();
    reactive::ProviderContainer& m_container;
    ColorHolder* m_holder;
    Palette* m_palette = nullptr;
    HexColorField* m_hex = nullptr;
    QWidget* m_light = nullptr;
    QWidget* m_dark = nullptr;
};

} // namespace kolven::views::settings
