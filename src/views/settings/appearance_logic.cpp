/*
 * Plain calculations on theme values, colours and text scale, with no widget involved. The theme
 * functions take the section by value, change that copy and hand it back, so the caller compares
 * and stores the result. Colours travel as 32-bit ARGB numbers; the hex, HSV, spectrum and grid
 * functions convert between such a number and a text, slider values or a position. What outlives a
 * call is the grid table, built on first use, and the count kept in a DeveloperModeTaps object.
 */
#include "views/settings/appearance_logic.h"

#include "vantor_ui/color/hct.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace kolven::views::settings {

ThemeColorsSelectorState themeColorsSelectorStateOf(const models::ThemeProps& props)
{
    ThemeColorsSelectorState state{props.primaryColor, props.primaryColors, props.colorStyle, false};
    // The swatch lists are compared in order, so the default colours in another order do not count
    // as default.
    state.isDefault = props.primaryColor == models::kDefaultPrimaryColor
                      && props.primaryColors == models::defaultPrimaryColors()
                      && props.colorStyle == models::ColorStyle::vivid;
    return state;
}

namespace {
bool contains(const std::vector<qint64>& list, qint64 color)
{
    return std::find(list.begin(), list.end(), color) != list.end();
}
} // namespace

models::ThemeProps themeWithAddedColor(models::ThemeProps props, qint64 color)
{
    // A colour already in the list is not added twice, but it still becomes the selected one.
    if (!contains(props.primaryColors, color))
        props.primaryColors.push_back(color);
    props.primaryColor = color;
    return props;
}

models::ThemeProps themeWithEditedColor(models::ThemeProps props, qint64 old, qint64 color)
{
    if (color == old)
        return props;
    auto& list = props.primaryColors;
    // A colour that is not in the list changes nothing, not even when it is the selected one.
    const auto at = std::find(list.begin(), list.end(), old);
    if (at == list.end())
        return props;
    // An edit to a colour already offered merges the two swatches.
    if (contains(list, color))
        list.erase(at);
    else
        *at = color;
    // The selection follows the edit. With swatches A and B and A selected, editing A to B leaves
    // the single swatch B, selected.
    if (props.primaryColor == old)
        props.primaryColor = color;
    return props;
}

models::ThemeProps themeWithDeletedColor(models::ThemeProps props, qint64 color)
{
    auto& list = props.primaryColors;
    const auto at = std::find(list.begin(), list.end(), color);
    if (at != list.end())
        list.erase(at);
    // Checked after the erase, so deleting the selected default colour finds it gone from the list
    // and leaves no primary colour at all. Deleting another selected colour falls back to the
    // default if that is still offered.
    if (props.primaryColor == color) {
        if (contains(list, models::kDefaultPrimaryColor))
            props.primaryColor = models::kDefaultPrimaryColor;
        else
            props.primaryColor.reset();
    }
    return props;
}

models::ThemeProps themeWithResetColors(models::ThemeProps props)
{
    props.primaryColor = models::kDefaultPrimaryColor;
    props.colorStyle = models::ColorStyle::vivid;
    props.primaryColors = models::defaultPrimaryColors();
    return props;
}

SwatchLayout swatchLayoutFor(double width)
{
    // n cells need 44n + 6(n - 1), so at least 6 stays between them. Width 300 gives floor(306 /
    // 50) = 6 cells, and the gap below becomes floor((300 - 264) / 5) = 7.
    const int n = std::max(0, int(std::floor((width + 6.0) / 50.0)));
    // With fewer than two cells there is no gap, and n - 1 could be a zero divisor.
    if (n < 2)
        return {n, 0};
    return {n, std::max(0, int(std::floor((width - 44.0 * n) / (n - 1))))};
}

QString colorHexDigits(std::uint32_t argb)
{
    // The mask drops the alpha, and the padding keeps leading zeros: 0xFF00000A gives 00000A.
    return QStringLiteral("%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

QString colorHexText(std::uint32_t argb)
{
    return QLatin1Char('#') + colorHexDigits(argb);
}

QString filteredHexInput(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                         || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (hex && out.size() < 6)
            out.append(c.toUpper());
    }
    return out;
}

std::optional<std::uint32_t> parseHexColor(const QString& text)
{
    // The filter also stops texts toUInt would take in base 16: 0x12AB has six characters, but
    // only five survive.
    if (text.size() != 6 || filteredHexInput(text).size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return 0xFF000000u | value;
}

HsvColor HsvColor::fromArgb(std::uint32_t argb)
{
    const QColor c = QColor::fromRgba(argb);
    float h = 0, s = 0, v = 0, a = 0;
    c.getHsvF(&h, &s, &v, &a);
    // Qt gives -1 for the hue of a grey.
    return {double(a), h < 0 ? 0.0 : double(h) * 360.0, double(s), double(v)};
}

std::uint32_t HsvColor::toArgb() const
{
    // Hue 360 wraps to 0, the same red.
    const double h = std::fmod(std::clamp(hue, 0.0, 360.0), 360.0) / 360.0;
    return QColor::fromHsvF(float(h), float(std::clamp(saturation, 0.0, 1.0)), float(std::clamp(value, 0.0, 1.0)),
                            float(std::clamp(alpha, 0.0, 1.0)))
        .rgba();
}

HsvColor syncedHsv(const HsvColor& hsv, std::uint32_t holder)
{
    return hsv.toArgb() == holder ? hsv : HsvColor::fromArgb(holder);
}

std::uint32_t spectrumColorAt(double x, double y)
{
    double hue = x * 360.0;
    // std::clamp lets a NaN through, so it is replaced first.
    hue = std::isnan(hue) ? 359.99 : std::clamp(hue, 0.0, 359.99);
    const double lightness = std::clamp(1.0 - y, 0.0, 1.0);
    return QColor::fromHslF(float(hue / 360.0), 1.0f, float(lightness), 1.0f).rgba();
}

RelativePoint spectrumPositionOf(std::uint32_t argb)
{
    const QColor c = QColor::fromRgba(argb);
    float h = 0, s = 0, l = 0, a = 0;
    c.getHslF(&h, &s, &l, &a);
    // A grey has no hue (Qt gives -1) and stands at the left edge.
    return {h < 0 ? 0.0 : double(h), 1.0 - double(l)};
}

const ColorGridTable& colorGridTable()
{
    static const ColorGridTable table = [] {
        ColorGridTable t{};
        // The first row is a grey ramp from tone 100 down to 0; the nine rows below go from tone
        // 25 to 89, one hue per column.
        for (int i = 0; i < kGridColumns; ++i)
            t[0][i] = vantor_ui::Hct::from(0, 0, 100.0 - i * 100.0 / 11.0).toInt() | 0xFF000000u;
        constexpr std::array<double, 9> tones{25, 33, 41, 49, 57, 65, 73, 81, 89};
        constexpr std::array<double, kGridColumns> hues{230, 262, 285, 310, 340, 20, 40, 60, 80, 100, 120, 145};
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < kGridColumns; ++c)
                t[r + 1][c] = vantor_ui::Hct::from(hues[c], 200, tones[r]).toInt() | 0xFF000000u;
        return t;
    }();
    return table;
}

std::uint32_t colorGridPick(double x, double y, double width, double height)
{
    // The right edge itself would give column 12, so it is clamped to 11. An empty area picks the
    // first column.
    const int column = width > 0 ? std::clamp(int(std::floor(x / width * kGridColumns)), 0, kGridColumns - 1) : 0;
    const int row = height > 0 ? std::clamp(int(std::floor(y / height * kGridRows)), 0, kGridRows - 1) : 0;
    return colorGridTable()[row][column];
}

std::optional<std::pair<int, int>> colorGridCellOf(std::uint32_t argb)
{
    std::optional<std::pair<int, int>> found;
    const auto& table = colorGridTable();
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            if (table[r][c] == argb)
                found = std::pair{r, c};
    return found;
}

double shownTextScale(const models::TextScale& setting, std::optional<double> drag, double system)
{
    if (drag)
        return *drag;
    // Only the system factor is clamped below; a drag or a stored factor is shown as it is.
    if (setting.enable)
        return setting.scale;
    return std::clamp(system, kMinTextScale, kMaxTextScale);
}

bool textScaleResettable(const models::TextScale& setting)
{
    // A NaN factor is not 1.0 either.
    return setting.enable && !(setting.scale == 1.0);
}

QString textScalePercent(double factor)
{
    // Rounded, since 1.15 * 100 falls just below 115 in a double and cutting it off would show
    // 114%.
    return QString::number(std::lround(factor * 100.0)) + QLatin1Char('%');
}

bool DeveloperModeTaps::tap(std::int64_t nowMs)
{
    // The gap counts from the previous tap, not the first: taps at 0, 900, 1800, 2700 and 3600
    // complete a sequence, while a gap of exactly 1000 starts again. With no tap counted yet,
    // m_last has no meaning and is not read.
    if (m_count > 0 && nowMs - m_last >= kWindowMs)
        m_count = 0;
    m_last = nowMs;
    if (++m_count < kTaps)
        return false;
    reset();
    return true;
}

void DeveloperModeTaps::reset()
{
    m_count = 0;
}

} // namespace kolven::views::settings
