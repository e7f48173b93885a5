/*
 * Builds the root widget for start-up pages and supplies the colours and glyphs they draw with.
 * buildStartupRoot() takes both themes from startupThemes() and lets the system's mode choose
 * between them. A page then asks startupSchemeOf() for the colours in force above it. The themes
 * and glyphs are function-local statics, made on first use and shared by later calls.
 */
#include "manager/startup_surface.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "vantor_ui/color/seeded_color_scheme.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/theme_data.h"

#include <optional>
#include <utility>

namespace kolven::manager {

namespace {

vantor_ui::ThemeDataRef seededTheme(vantor_ui::Brightness brightness, std::uint32_t seed)
{
    vantor_ui::ThemeData::Args args;
    args.brightness = brightness;
    args.colorScheme = std::make_shared<const vantor_ui::ColorScheme>(
        vantor_ui::seededColorScheme(brightness, vantor_ui::Color::fromArgb32(seed)));
    return vantor_ui::ThemeData::create(std::move(args));
}

} // namespace

const StartupThemes& startupThemes(std::uint32_t seed)
{
    // One slot: a call with another seed replaces both themes in place. A reference returned
    // earlier must not be relied on across such a call; copy the theme refs out, as
    // buildStartupRoot() does.
    static std::optional<std::pair<std::uint32_t, StartupThemes>> made;
    if (!made || made->first != seed)
        made.emplace(seed, StartupThemes {seededTheme(vantor_ui::Brightness::light, seed),
                                          seededTheme(vantor_ui::Brightness::dark, seed)});
    return made->second;
}

vantor_ui::VantorApp* buildStartupRoot(std::uint32_t seed, QWidget* page)
{
    vantor_ui::VantorAppOptions options;
    options.title = QStringLiteral("KOLVEN");
    const StartupThemes& themes = startupThemes(seed);
    options.theme = themes.light;
    options.darkTheme = themes.dark;
    options.themeMode = vantor_ui::ThemeMode::system;
    for (const l10n::Locale& locale : l10n::supportedLocales())
        options.supportedLocales << QLocale(l10n::AppLocalizations::localeNameFor(locale));
    options.home = page;
    auto* root = new vantor_ui::VantorApp(std::move(options));
    // The application's messages in the system's locale; nothing of the failed start is read.
    new l10n::LocalizationScope(root, {l10n::Locale::fromQLocale(QLocale::system())});
    return root;
}

vantor_ui::ColorScheme startupSchemeOf(QWidget* widget)
{
    // A widget outside a kit root falls through to the light scheme of kStartupSeed, even when the
    // system is in dark mode.
    if (vantor_ui::VantorApp::of(widget))
        return vantor_ui::Theme::of(widget)->colorScheme();
    return vantor_ui::seededColorScheme(vantor_ui::Brightness::light, vantor_ui::Color::fromArgb32(kStartupSeed));
}

const vantor_ui::Glyph& clearDataGlyph()
{
    // The first path is the lid from x 4.5 to 19.5 with its handle, the second the body narrowing
    // from 11 units wide to 9, the third the two ribs.
    static const vantor_ui::Glyph g(
        QStringLiteral("clearData"),
        {vantor_ui::linePath(QStringLiteral("M4.5 6.5 H19.5 M9.5 6.5 V4.5 H14.5 V6.5")),
         vantor_ui::linePath(QStringLiteral("M6.5 6.5 L7.5 20 H16.5 L17.5 6.5")),
         vantor_ui::linePath(QStringLiteral("M10.2 10.5 V16.5 M13.8 10.5 V16.5"))});
    return g;
}

const vantor_ui::Glyph& warningGlyph()
{
    // The triangle's tip is at (12, 3.5) and its base at y 20. The mark inside is a stem from y
    // 9.5 to 14 and, below it, a circle at (12, 17).
    static const vantor_ui::Glyph g(
        QStringLiteral("warning"),
        {vantor_ui::linePath(QStringLiteral("M12 3.5 L21.5 20 H2.5 Z")),
         vantor_ui::linePath(QStringLiteral("M12 9.5 V14")),
         std::make_shared<vantor_ui::GlyphCircle>(vantor_ui::GlyphRole::body, 12.0, 17.0, 1.1)});
    return g;
}

} // namespace kolven::manager
