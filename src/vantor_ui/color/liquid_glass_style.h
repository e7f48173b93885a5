#pragma once

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/runtime/scope.h"

#include <QPointF>

#include <cstddef>
#include <optional>
#include <vector>

namespace vantor_ui {

// A box shadow: colour, offset, blur radius and spread.
struct BoxShadow {
    Color color;
    QPointF offset;
    double blurRadius = 0.0;
    double spreadRadius = 0.0;
    bool operator==(const BoxShadow&) const = default;
};

// The look of a glass pane: a tint and eighteen numbers read by the glass program, the backdrop
// capture and the painted fallback. Field order is the order of ==, hash, lerp and scale.
struct LiquidGlassStyle {
    Color tint;
    double lightness = 0.0;
    double blur = 0.0;
    double haze = 0.0;
    double hazeBlur = 0.0;
    double refraction = 0.0;
    double bevel = 0.0;
    double saturation = 1.0;
    double brightness = 1.0;
    double highlight = 0.0;
    double highlightWidth = 0.0;
    double finishA = 0.0;
    double finishB = 0.0;
    double finishC = 0.0;
    double dispersion = 0.0;
    double reach = 0.0;
    double softness = 0.0;
    double edgeShade = 0.0;
    std::optional<double> edgeShadeFar;

    // The second edge shade as every reader takes it.
    [[nodiscard]] double effectiveEdgeShadeFar() const { return edgeShadeFar.value_or(edgeShade); }

    [[nodiscard]] static LiquidGlassStyle regular(const ColorScheme& s);
    [[nodiscard]] static LiquidGlassStyle pill(const ColorScheme& s);
    [[nodiscard]] static LiquidGlassStyle menu(const ColorScheme& s);
    [[nodiscard]] static LiquidGlassStyle alert(const ColorScheme& s);
    [[nodiscard]] static LiquidGlassStyle tinted(const ColorScheme& s, const Color& color);
    [[nodiscard]] static LiquidGlassStyle lens(const ColorScheme& s);
    [[nodiscard]] static LiquidGlassStyle lensContent(const ColorScheme& s);
    [[nodiscard]] static LiquidGlassStyle banner(const ColorScheme& s, std::optional<Color> color = std::nullopt);

    // Field by field; the result always has edgeShadeFar.
    [[nodiscard]] static LiquidGlassStyle lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t);
    // Weakened towards a pane without effect by t (clamped to 0..1); sizes are kept.
    [[nodiscard]] LiquidGlassStyle scale(double t) const;
    [[nodiscard]] LiquidGlassStyle copyWith(double newBlur, std::optional<double> newHazeBlur = std::nullopt) const;

    [[nodiscard]] std::size_t hash() const;
    bool operator==(const LiquidGlassStyle&) const = default;
};

// A light spot on a pane.
struct LiquidGlassGlow {
    QPointF center{0.0, 0.0};
    double radius = 1.0;
    double strength = 0.0;
    double sheen = 0.0;
    [[nodiscard]] std::size_t hash() const;
    bool operator==(const LiquidGlassGlow&) const = default;
};

// The thin dark rim line and the rim shine of a pane.
struct LiquidGlassRim {
    double endAlpha = 0.0;
    double cornerAlpha = 0.0;
    double middleAlpha = 0.0;
    double shine = 0.0;
    [[nodiscard]] LiquidGlassRim scale(double t) const;
    [[nodiscard]] std::size_t hash() const;
    bool operator==(const LiquidGlassRim&) const = default;
};

enum class LiquidGlassQuality { standard, ultra };

// The one shadow of menus and popups.
[[nodiscard]] std::vector<BoxShadow> menuShadows(const ColorScheme& s, double factor = 1.0);
// The fill of a pane painted in place of the glass shader: the tint laid over an opaque surface.
// Nothing frosts the page behind a painted pane, so no text behind it may show through.
[[nodiscard]] Color paintedGlassFill(const ColorScheme& s, const Color& tint);
// The flat fill used where no glass is drawn.
[[nodiscard]] Color glassFillOf(const ColorScheme& s);
// surfaceContainer raised by 7 tones, cached per colour (the cache is emptied past eight entries).
[[nodiscard]] Color darkGlassTint(const ColorScheme& s);
[[nodiscard]] std::size_t darkGlassTintCacheSize();

// Whether glass is wanted below a widget, and at which quality.
struct LiquidGlassSettings {
    bool enabled = false;
    LiquidGlassQuality quality = LiquidGlassQuality::standard;
    bool operator==(const LiquidGlassSettings&) const = default;
};
struct LiquidGlassScopeTag {};

class LiquidGlassScope final {
public:
    using ScopeType = Scope<LiquidGlassSettings, LiquidGlassScopeTag>;
    // Without a quality glass is off (at standard quality).
    static ScopeType* install(QWidget* host, std::optional<LiquidGlassQuality> quality);
    // False without a scope.
    [[nodiscard]] static bool of(QWidget* context);
    // Ultra without a scope.
    [[nodiscard]] static LiquidGlassQuality qualityOf(QWidget* context);
};

} // namespace vantor_ui
