#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/glyph.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme_data.h"

#include <memory>
#include <optional>

namespace vantor_ui {

class AnimationController;
class CurvedAnimation;

// What an icon paints with once its own settings are laid over the icon theme.
struct GlyphIconLook {
    Color color;     // alpha already multiplied by the theme's opacity
    double size = 24;
    double fill = 0;
    bool operator==(const GlyphIconLook&) const = default;
};

// Own values win, then the theme's; the colour falls back to fallbackColor, size to 24, fill to 0.
[[nodiscard]] GlyphIconLook resolveGlyphIcon(std::optional<double> fill, std::optional<double> size,
                                             std::optional<Color> color, const IconThemeData& theme,
                                             const Color& fallbackColor);

// The kit's icon: a glyph in a size x size box, centred, resolved against the icon theme above
// and flipped in a right-to-left context when the glyph mirrors.
class GlyphIcon : public KitWidget {
    Q_OBJECT
public:
    explicit GlyphIcon(const Glyph& glyph, QWidget* parent = nullptr);
    // Keeps a computed glyph alive (the sidebar glyph, say).
    explicit GlyphIcon(std::shared_ptr<const Glyph> glyph, QWidget* parent = nullptr);

    void setGlyph(const Glyph& glyph);
    void setGlyph(std::shared_ptr<const Glyph> glyph);
    [[nodiscard]] const Glyph& glyph() const { return *m_glyph; }
    void setFill(std::optional<double> fill);
    void setIconSize(std::optional<double> size);
    void setColor(std::optional<Color> color);
    // The glyph scaled about the box centre (the pop of an animated glyph).
    void setScale(double scale);
    [[nodiscard]] double scale() const { return m_scale; }

    [[nodiscard]] GlyphIconLook look();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const Glyph* m_glyph;
    std::shared_ptr<const Glyph> m_owned;
    std::optional<double> m_fill;
    std::optional<double> m_size;
    std::optional<Color> m_color;
    double m_scale = 1.0;
};

// A glyph icon whose fill eases over 350 ms when it is selected or deselected, with a short pop
// (up to 1.1 times at the middle) on selection.
class AnimatedGlyph final : public GlyphIcon {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 350;
    AnimatedGlyph(const Glyph& glyph, bool selected, QWidget* parent = nullptr);
    ~AnimatedGlyph() override;

    void setSelected(bool selected);
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] double fillValue() const;
    [[nodiscard]] double popValue() const;

private:
    void sync();
    bool m_selected;
    std::unique_ptr<AnimationController> m_controller;
    std::unique_ptr<CurvedAnimation> m_fill;
    std::unique_ptr<AnimationController> m_pop;
};

} // namespace vantor_ui
