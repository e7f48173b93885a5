#pragma once

#include "vantor_ui/color/color_scheme.h"

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>

namespace vantor_ui {

// gnuLinux: "linux" is a predefined macro in some tools.
enum class TargetPlatform { android, fuchsia, iOS, gnuLinux, macOS, windows };

[[nodiscard]] bool isDesktopPlatform(TargetPlatform p);
// The platform this build runs on.
[[nodiscard]] TargetPlatform currentPlatform();

// Compactness of controls, in steps of 4 logical pixels.
struct VisualDensity {
    double horizontal = 0.0;
    double vertical = 0.0;
    [[nodiscard]] static VisualDensity standard() { return {0.0, 0.0}; }
    [[nodiscard]] static VisualDensity compact() { return {-2.0, -2.0}; }
    // (horizontal × 4, vertical × 4).
    [[nodiscard]] QPointF baseSizeAdjustment() const { return {horizontal * 4.0, vertical * 4.0}; }
    bool operator==(const VisualDensity&) const = default;
};

enum class TapTargetSize { padded, shrinkWrap };
enum class ThemeMode { system, light, dark };

// Layout constraints of a box; maxima may be infinite.
struct BoxConstraints {
    double minWidth = 0.0;
    double maxWidth = std::numeric_limits<double>::infinity();
    double minHeight = 0.0;
    double maxHeight = std::numeric_limits<double>::infinity();
    bool operator==(const BoxConstraints&) const = default;
};

// Minimum sizes moved by the density and clamped into 0..max; maxima unchanged.
[[nodiscard]] BoxConstraints effectiveConstraints(const VisualDensity& density, const BoxConstraints& c);

enum class TextBaseline { alphabetic, ideographic };

// A text style as the kit composes it: unset fields take the platform's default.
struct TextStyle {
    bool inherit = true;
    std::optional<Color> color;
    std::optional<Color> decorationColor;
    std::optional<QString> fontFamily;
    std::optional<QStringList> fontFamilyFallback;
    std::optional<double> fontSize;
    // Line height as a multiple of the font size.
    std::optional<double> height;
    std::optional<int> fontWeight; // 100..900
    std::optional<double> letterSpacing;
    TextBaseline textBaseline = TextBaseline::alphabetic;
    bool evenLeading = true;
    bool decorated = false;
    QStringList fontFeatures;

    // The font to draw with at a text scale: family first, then the fallbacks.
    [[nodiscard]] QFont toFont(double textScale = 1.0) const;
    // Line height in logical pixels at that scale; from the font metrics when no height is set.
    [[nodiscard]] double lineHeight(double textScale = 1.0) const;
    [[nodiscard]] TextStyle withColor(const Color& c) const;

    bool operator==(const TextStyle&) const = default;
};

struct SystemFont {
    QString family;
    QStringList fallbacks;
};
[[nodiscard]] SystemFont systemFontOf(TargetPlatform platform, bool display = false);

// Fills the font database and the fallback families of the kit's default text fonts (those of a
// theme without a family of its own) and of the application's font for Latin text, so the first
// text measured on the UI thread finds them ready. Any thread, once the application object
// exists; a measurement on the UI thread meanwhile waits for the database.
void warmUpTextFonts();

struct IconThemeData {
    std::optional<Color> color;
    std::optional<double> opacity;
    std::optional<double> size;
    std::optional<double> fill;
    bool operator==(const IconThemeData&) const = default;
};

class ThemeData;
// Themes are compared by identity: a new object is a theme change.
using ThemeDataRef = std::shared_ptr<const ThemeData>;
using ColorSchemeRef = std::shared_ptr<const ColorScheme>;

// The kit's whole theme. Immutable; only the two base text styles are filled in on first read.
// UI thread only.
class ThemeData final {
public:
    // The platform of a theme made without one.
    static constexpr TargetPlatform defaultPlatform = TargetPlatform::macOS;

    struct Args {
        std::optional<Brightness> brightness;
        ColorSchemeRef colorScheme;
        ColorSchemeRef elevatedColorScheme;
        std::optional<QString> fontFamily;
        std::optional<QStringList> fontFamilyFallback;
        std::optional<TargetPlatform> platform;
        std::optional<Color> scaffoldBackgroundColor;
        std::optional<TapTargetSize> tapTargetSize;
        std::optional<VisualDensity> visualDensity;
    };
    struct CopyArgs {
        ColorSchemeRef colorScheme;
        std::optional<Color> scaffoldBackgroundColor;
        std::optional<VisualDensity> visualDensity;
    };

    [[nodiscard]] static ThemeDataRef create(Args args = {});
    [[nodiscard]] ThemeDataRef copyWith(CopyArgs args) const;

    [[nodiscard]] const ColorScheme& colorScheme() const { return *m_colorScheme; }
    [[nodiscard]] const ColorSchemeRef& colorSchemeRef() const { return m_colorScheme; }
    [[nodiscard]] TargetPlatform platform() const { return m_platform; }
    [[nodiscard]] const std::optional<QString>& fontFamily() const { return m_fontFamily; }
    [[nodiscard]] const std::optional<QStringList>& fontFamilyFallback() const { return m_fontFamilyFallback; }
    [[nodiscard]] VisualDensity visualDensity() const { return m_visualDensity; }
    [[nodiscard]] TapTargetSize tapTargetSize() const { return m_tapTargetSize; }
    [[nodiscard]] Color scaffoldBackgroundColor() const { return m_scaffoldBackgroundColor; }
    [[nodiscard]] const ColorSchemeRef& elevatedColorScheme() const { return m_elevatedColorScheme; }
    [[nodiscard]] Brightness brightness() const { return m_colorScheme->brightness; }

    [[nodiscard]] const TextStyle& displayTextStyle() const;
    [[nodiscard]] const TextStyle& bodyTextStyle() const;
    [[nodiscard]] IconThemeData iconTheme() const;

    // Light when (L + 0.05)² > 0.15, L the relative luminance.
    [[nodiscard]] static Brightness estimateBrightnessForColor(const Color& c);
    // The default scheme of a brightness, built once per process from the kit's seed.
    [[nodiscard]] static ColorSchemeRef defaultScheme(Brightness b);
    // The theme used where none is installed: every default, made once.
    [[nodiscard]] static const ThemeDataRef& fallback();

private:
    ThemeData() = default;
    [[nodiscard]] TextStyle textStyle(bool display) const;

    ColorSchemeRef m_colorScheme;
    TargetPlatform m_platform = defaultPlatform;
    std::optional<QString> m_fontFamily;
    std::optional<QStringList> m_fontFamilyFallback;
    VisualDensity m_visualDensity;
    TapTargetSize m_tapTargetSize = TapTargetSize::shrinkWrap;
    Color m_scaffoldBackgroundColor;
    ColorSchemeRef m_elevatedColorScheme;
    mutable std::optional<TextStyle> m_displayTextStyle;
    mutable std::optional<TextStyle> m_bodyTextStyle;
};

} // namespace vantor_ui
