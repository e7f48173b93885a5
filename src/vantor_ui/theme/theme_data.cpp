/*
 * Builds immutable themes and the fonts, text styles and constraints that go with them.
 * ThemeData::create settles the scheme and platform first, because the other defaults depend on
 * them, and copyWith goes back through create, so a changed theme is a new object. The base text
 * styles take their colour from the scheme and their family from the theme or the platform table,
 * and toFont turns them into a QFont. Default schemes and the fallback theme are shared by the
 * process.
 */
#include "vantor_ui/theme/theme_data.h"

#include "vantor_ui/color/seeded_color_scheme.h"
#include "vantor_ui/color/surface_level.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <map>

namespace vantor_ui {

bool isDesktopPlatform(TargetPlatform p)
{
    return p == TargetPlatform::macOS || p == TargetPlatform::windows || p == TargetPlatform::gnuLinux;
}

TargetPlatform currentPlatform()
{
#if defined(Q_OS_MACOS)
    return TargetPlatform::macOS;
#elif defined(Q_OS_WIN)
    return TargetPlatform::windows;
#else
    // Any system other than macOS and Windows ends up here.
    return TargetPlatform::gnuLinux;
#endif
}

BoxConstraints effectiveConstraints(const VisualDensity& density, const BoxConstraints& c)
{
    const QPointF adj = density.baseSizeAdjustment();
    BoxConstraints out = c;
    // Compact density gives an adjustment of -8, so a minimum of 48 becomes 40, one of 4 stops at
    // 0, and 48 under a maximum of 36 becomes 36. The maximum must not be negative, as std::clamp
    // needs ordered bounds.
    out.minWidth = std::clamp(c.minWidth + adj.x(), 0.0, c.maxWidth);
    out.minHeight = std::clamp(c.minHeight + adj.y(), 0.0, c.maxHeight);
    return out;
}

namespace {
double logicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen 96 is used, so toFont still has a divisor.
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}
} // namespace

QFont TextStyle::toFont(double textScale) const
{
    QFont font;
    QStringList families;
    if (fontFamily)
        families << *fontFamily;
    if (fontFamilyFallback)
        families << *fontFamilyFallback;
    if (!families.isEmpty())
        font.setFamilies(families);
    // Point sizes keep fractional pixel sizes (17 at scale 1.4); the logical DPI turns them back.
    const double px = std::max(1.0, fontSize.value_or(14.0) * textScale);
    // For example, 17 at scale 1.4 is 23.8 pixels, or 17.85 points at 96 DPI; setPixelSize takes
    // only whole pixels. The lower bound of one pixel keeps the size positive, which setPointSizeF
    // requires.
    font.setPointSizeF(px * 72.0 / logicalDpi());
    font.setWeight(static_cast<QFont::Weight>(fontWeight.value_or(400)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing.value_or(0.0));
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double TextStyle::lineHeight(double textScale) const
{
    // Both fields are needed: height 1.5 and size 14 at scale 2 give 42. A height without a font
    // size falls through to the metrics.
    if (height && fontSize)
        return *height * *fontSize * textScale;
    return QFontMetricsF(toFont(textScale)).height();
}

TextStyle TextStyle::withColor(const Color& c) const
{
    TextStyle s = *this;
    s.color = c;
    return s;
}

SystemFont systemFontOf(TargetPlatform platform, bool display)
{
    // Only iOS tells display from body text; elsewhere the flag changes nothing.
    switch (platform) {
    case TargetPlatform::android:
    case TargetPlatform::fuchsia:
        return {QStringLiteral("Roboto"), {}};
    case TargetPlatform::iOS:
        return {display ? QStringLiteral("CupertinoSystemDisplay") : QStringLiteral("CupertinoSystemText"), {}};
    case TargetPlatform::macOS:
        return {QStringLiteral(".AppleSystemUIFont"), {}};
    case TargetPlatform::windows:
        return {QStringLiteral("Segoe UI"), {}};
    case TargetPlatform::gnuLinux:
        return {QStringLiteral("Roboto"),
                {QStringLiteral("Ubuntu"), QStringLiteral("Cantarell"), QStringLiteral("DejaVu Sans"),
                 QStringLiteral("Liberation Sans"), QStringLiteral("Arial")}};
    }
    return {};
}

void warmUpTextFonts()
{
    (void)QFontDatabase::families();
    QStringList done;
    for (const bool display : {true, false}) {
        const SystemFont system = systemFontOf(ThemeData::defaultPlatform, display);
        const QStringList families = QStringList {system.family} + system.fallbacks;
        // The default platform has one family for both uses, so the second pass ends here instead
        // of measuring the same font again.
        if (done.contains(families.first()))
            continue;
        done << families.first();
        // Only the families, style and script choose the fallbacks; the size does not matter.
        // The height opens the font for the common script, which Latin text uses as well, and
        // shapes nothing: the faces opened here are this thread's own and of no use to another.
        QFont font;
        font.setFamilies(families);
        (void)QFontMetricsF(font).height();
    }
    // The application's font, which the toolkit's own widgets measure (a scroll area's size hint).
    (void)QFontMetricsF(QFont()).height();
}

ColorSchemeRef ThemeData::defaultScheme(Brightness b)
{
    // Holds one scheme per brightness, so repeated calls return the same pointer. The map has no
    // lock and relies on use from the UI thread.
    static std::map<Brightness, ColorSchemeRef> schemes;
    auto it = schemes.find(b);
    if (it != schemes.end())
        return it->second;
    auto scheme = std::make_shared<const ColorScheme>(
        seededColorScheme(b, Color::fromArgb32(0xFF6750A4), ColorStyle::soft));
    schemes.emplace(b, scheme);
    return scheme;
}

ThemeDataRef ThemeData::create(Args args)
{
    // The constructor is private and out of reach for std::make_shared. The pointer is non-const
    // only while the fields are filled; callers get a const one.
    auto theme = std::shared_ptr<ThemeData>(new ThemeData());
    // A given scheme wins and args.brightness is then ignored, since the theme's brightness is
    // read from its scheme.
    theme->m_colorScheme = args.colorScheme ? args.colorScheme : defaultScheme(args.brightness.value_or(Brightness::light));
    theme->m_platform = args.platform.value_or(defaultPlatform);
    const bool desktop = isDesktopPlatform(theme->m_platform);
    // The default platform is a desktop one, so a theme made without arguments is compact and
    // shrink-wrapped on every system.
    theme->m_visualDensity = args.visualDensity.value_or(desktop ? VisualDensity::compact() : VisualDensity::standard());
    theme->m_tapTargetSize = args.tapTargetSize.value_or(desktop ? TapTargetSize::shrinkWrap : TapTargetSize::padded);
    // Needs m_colorScheme already set: value_or evaluates its argument even when a background is
    // given.
    theme->m_scaffoldBackgroundColor =
        args.scaffoldBackgroundColor.value_or(colorOf(SurfaceLevel::page, *theme->m_colorScheme));
    theme->m_fontFamily = std::move(args.fontFamily);
    theme->m_fontFamilyFallback = std::move(args.fontFamilyFallback);
    theme->m_elevatedColorScheme = std::move(args.elevatedColorScheme);
    return theme;
}

ThemeDataRef ThemeData::copyWith(CopyArgs args) const
{
    Args next;
    // With the scheme kept, the present background is carried over, even a custom one. With a new
    // scheme a custom background is lost unless it is passed again.
    const bool newScheme = args.colorScheme != nullptr;
    next.colorScheme = newScheme ? args.colorScheme : m_colorScheme;
    // A new scheme without a background recomputes the page colour from that scheme.
    if (args.scaffoldBackgroundColor)
        next.scaffoldBackgroundColor = args.scaffoldBackgroundColor;
    else if (!newScheme)
        next.scaffoldBackgroundColor = m_scaffoldBackgroundColor;
    next.visualDensity = args.visualDensity.value_or(m_visualDensity);
    next.platform = m_platform;
    next.fontFamily = m_fontFamily;
    next.fontFamilyFallback = m_fontFamilyFallback;
    next.tapTargetSize = m_tapTargetSize;
    next.elevatedColorScheme = m_elevatedColorScheme;
    // The cached text styles are not carried over, so the new theme builds them with its own
    // scheme's colour.
    return create(std::move(next));
}

TextStyle ThemeData::textStyle(bool display) const
{
    const SystemFont system = systemFontOf(m_platform, display);
    TextStyle s;
    s.inherit = false;
    s.color = m_colorScheme->onSurface;
    s.decorationColor = m_colorScheme->onSurface;
    s.textBaseline = TextBaseline::alphabetic;
    s.evenLeading = true;
    s.decorated = false;
    // Family and fallbacks are chosen separately: a theme with only its own family still gets the
    // platform's fallbacks. Size and weight stay unset, so toFont uses 14 and 400.
    s.fontFamily = m_fontFamily ? *m_fontFamily : system.family;
    s.fontFamilyFallback = m_fontFamilyFallback ? *m_fontFamilyFallback : system.fallbacks;
    return s;
}

const TextStyle& ThemeData::displayTextStyle() const
{
    // Caching in a const method holds because the scheme and families never change after create.
    // The returned reference lives as long as the theme.
    if (!m_displayTextStyle)
        m_displayTextStyle = textStyle(true);
    return *m_displayTextStyle;
}

const TextStyle& ThemeData::bodyTextStyle() const
{
    if (!m_bodyTextStyle)
        m_bodyTextStyle = textStyle(false);
    return *m_bodyTextStyle;
}

IconThemeData ThemeData::iconTheme() const
{
    IconThemeData icon;
    icon.color = m_colorScheme->isDark() ? Color::fromArgb32(0xFFFFFFFF) : Color::fromArgb32(0xDD000000);
    return icon;
}

Brightness ThemeData::estimateBrightnessForColor(const Color& c)
{
    // Undoes the sRGB transfer curve, so channels are expected in 0..1. Alpha plays no part.
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    const double k = (l + 0.05) * (l + 0.05);
    // The limit lies at a luminance of about 0.337. Mid grey at 0.5 has a luminance of about
    // 0.214, which gives 0.07 and counts as dark; white gives 1.10 and counts as light.
    return k > 0.15 ? Brightness::light : Brightness::dark;
}

const ThemeDataRef& ThemeData::fallback()
{
    // Returning the same object matters to ThemeScope::setData, which then sees a repeated
    // fallback as no change.
    static const ThemeDataRef theme = create();
    return theme;
}

} // namespace vantor_ui
