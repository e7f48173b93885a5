#pragma once

#include "models/theme_props.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What the appearance, palette and about screens decide, apart from their widgets.
namespace kolven::views::settings {

// The four values the primary-colour item shows; isDefault when all are at their defaults.
struct ThemeColorsSelectorState {
    std::optional<qint64> primaryColor;
    std::vector<qint64> primaryColors;
    models::ColorStyle colorStyle = models::ColorStyle::vivid;
    bool isDefault = true;
    bool operator==(const ThemeColorsSelectorState&) const = default;
};
[[nodiscard]] ThemeColorsSelectorState themeColorsSelectorStateOf(const models::ThemeProps& props);

// The swatch operations: each gives the section after the change (equal to props when nothing
// changes), so the notifier publishes and saves only a real change.
[[nodiscard]] models::ThemeProps themeWithAddedColor(models::ThemeProps props, qint64 color);
[[nodiscard]] models::ThemeProps themeWithEditedColor(models::ThemeProps props, qint64 old, qint64 color);
[[nodiscard]] models::ThemeProps themeWithDeletedColor(models::ThemeProps props, qint64 color);
[[nodiscard]] models::ThemeProps themeWithResetColors(models::ThemeProps props);

// Swatch cells are 44 wide: how many fit a row of width and the gap between them.
struct SwatchLayout {
    int perRow = 0;
    int gap = 0;
    bool operator==(const SwatchLayout&) const = default;
};
[[nodiscard]] SwatchLayout swatchLayoutFor(double width);

// The hex field: "#RRGGBB" of a colour, its six digits, what typing leaves of a text (hex
// digits only, at most six, upper case), and the opaque colour of exactly six digits.
[[nodiscard]] QString colorHexText(std::uint32_t argb);
[[nodiscard]] QString colorHexDigits(std::uint32_t argb);
[[nodiscard]] QString filteredHexInput(const QString& text);
[[nodiscard]] std::optional<std::uint32_t> parseHexColor(const QString& text);

// A colour in hue (0..360), saturation and value (0..1), with its alpha.
struct HsvColor {
    double alpha = 1.0;
    double hue = 0.0;
    double saturation = 0.0;
    double value = 0.0;
    bool operator==(const HsvColor&) const = default;
    [[nodiscard]] static HsvColor fromArgb(std::uint32_t argb);
    [[nodiscard]] std::uint32_t toArgb() const;
};

// The palette's HSV copy after the holder changed: kept while it still gives the holder's colour,
// so a hue chosen on the sliders survives a grey or a black.
[[nodiscard]] HsvColor syncedHsv(const HsvColor& hsv, std::uint32_t holder);

// The spectrum: the colour at a relative position (hue across, lightness 1 - y down) and where
// a colour's thumb stands.
[[nodiscard]] std::uint32_t spectrumColorAt(double x, double y);
struct RelativePoint {
    double x = 0.0;
    double y = 0.0;
};
[[nodiscard]] RelativePoint spectrumPositionOf(std::uint32_t argb);

// The grid: 10 rows of 12 tones, built once; the cell at a position and the outlined cell.
inline constexpr int kGridRows = 10;
inline constexpr int kGridColumns = 12;
using ColorGridTable = std::array<std::array<std::uint32_t, kGridColumns>, kGridRows>;
[[nodiscard]] const ColorGridTable& colorGridTable();
[[nodiscard]] std::uint32_t colorGridPick(double x, double y, double width, double height);
// Row and column of the last cell of that colour, none when no cell has it.
[[nodiscard]] std::optional<std::pair<int, int>> colorGridCellOf(std::uint32_t argb);

// Text scale: the factor shown (a drag value, else the stored factor when custom, else the
// system's, clamped to 0.8..1.4) and whether the reset action stands.
inline constexpr double kMinTextScale = 0.8;
inline constexpr double kMaxTextScale = 1.4;
[[nodiscard]] double shownTextScale(const models::TextScale& setting, std::optional<double> drag, double system);
[[nodiscard]] bool textScaleResettable(const models::TextScale& setting);
[[nodiscard]] QString textScalePercent(double factor);

// Five taps, each less than a second after the one before, enable developer mode; the fifth
// starts a new count. Times come from the caller's clock, in milliseconds.
class DeveloperModeTaps final {
public:
    static constexpr int kTaps = 5;
    static constexpr std::int64_t kWindowMs = 1000;
    // True on the tap that completes a sequence.
    bool tap(std::int64_t nowMs);
    void reset();
    [[nodiscard]] int count() const { return m_count; }

private:
    int m_count = 0;
    std::int64_t m_last = 0;
};

} // namespace kolven::views::settings
