/*
 * Generates the theme's colour schemes from a seed colour and keeps recent results, because
 * deriving a scheme costs far more than finding one. genColorScheme settles seed, style and pure
 * black from the request, the theme setting and the system colours, then asks cachedScheme, which
 * returns a stored scheme or computes one. windowBlurRequest takes its tint from the same provider
 * family. The cache is shared by the process and has no lock, so calls must stay on one thread.
 */
#include "manager/desktop/color_schemes.h"

#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/shell_state.h"
#include "vantor_ui/color/seeded_color_scheme.h"

#include <list>
#include <tuple>
#include <utility>

namespace kolven::manager::desktop {

namespace {

constexpr std::size_t kCachedSchemes = 64;

using SchemeKey = std::tuple<std::uint32_t, vantor_ui::Brightness, models::ColorStyle, bool>;

// Least recently used first. Small enough that a linear search costs nothing next to a scheme.
struct SchemeCache {
    std::list<std::pair<SchemeKey, vantor_ui::ColorScheme>> entries;
    std::size_t computed = 0;
};

SchemeCache& schemeCache()
{
    static SchemeCache cache;
    return cache;
}

vantor_ui::ColorStyle kitStyle(models::ColorStyle style)
{
    switch (style) {
    case models::ColorStyle::vivid:
        return vantor_ui::ColorStyle::vivid;
    case models::ColorStyle::tinted:
        return vantor_ui::ColorStyle::tinted;
    case models::ColorStyle::soft:
        return vantor_ui::ColorStyle::soft;
    case models::ColorStyle::monochrome:
        return vantor_ui::ColorStyle::monochrome;
    }
    // Reached only by a value outside the enumerators; vivid is the fallback.
    return vantor_ui::ColorStyle::vivid;
}

vantor_ui::ColorScheme cachedScheme(const SchemeKey& key)
{
    SchemeCache& cache = schemeCache();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->first == key) {
            // Moves the node to the recent end without copying the scheme or invalidating the
            // iterator.
            cache.entries.splice(cache.entries.end(), cache.entries, it);
            return cache.entries.back().second;
        }
    }
    const auto& [seed, brightness, style, pureBlack] = key;
    vantor_ui::ColorScheme scheme =
        vantor_ui::seededColorScheme(brightness, vantor_ui::Color::fromArgb32(seed), kitStyle(style))
            .toPureBlack(pureBlack);
    ++cache.computed;
    // New entries join at the recent end, so the 65th distinct key pushes out the one unused for
    // longest.
    cache.entries.emplace_back(key, scheme);
    if (cache.entries.size() > kCachedSchemes)
        cache.entries.pop_front();
    return scheme;
}

} // namespace

std::size_t ColorSchemeRequest::hash() const
{
    std::size_t h = static_cast<std::size_t>(brightness);
    // An unset colour hashes as the number just above the largest 32-bit colour, which with a
    // 64-bit size_t keeps it apart from an explicit 0.
    h = h * 31 + (color ? *color : 0x1'0000'0000ULL);
    h = h * 31 + (pureBlack ? (*pureBlack ? 1 : 2) : 3);
    return h;
}

QString ColorSchemeRequest::toString() const
{
    return QStringLiteral("(%1, color: %2, pureBlack: %3)")
        .arg(brightness == vantor_ui::Brightness::light ? QStringLiteral("Brightness.light")
                                                         : QStringLiteral("Brightness.dark"),
             color ? QStringLiteral("0x%1").arg(*color, 8, 16, QLatin1Char('0')) : QStringLiteral("null"),
             pureBlack ? (*pureBlack ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"));
}

vantor_ui::ColorScheme genColorScheme(reactive::Ref& ref, const ColorSchemeRequest& request)
{
    // Selecting three fields keeps other theme changes from regenerating the scheme.
    const auto [style, primaryColor, themePureBlack] =
        ref.watch(providers::themeSettingProvider.select([](const models::ThemeProps& t) {
            return std::tuple<models::ColorStyle, std::optional<qint64>, bool>(t.colorStyle, t.primaryColor,
                                                                               t.pureBlack);
        }));
    const DynamicColors dynamic = ref.watch(dynamicColorProvider);

    // Precedence: the request's colour, the theme's primary colour, the system seed for this
    // brightness, then the accent colour. If only a dark seed is known, a light request without
    // the first two uses the accent.
    std::uint32_t seed = 0;
    if (request.color) {
        seed = *request.color;
    } else if (primaryColor) {
        seed = static_cast<std::uint32_t>(*primaryColor);
    } else {
        const auto& systemSeed =
            request.brightness == vantor_ui::Brightness::light ? dynamic.lightSeed : dynamic.darkSeed;
        seed = (systemSeed ? *systemSeed : dynamic.accentColor).toArgb32();
    }
    // value_or lets an explicit false in the request override a theme set to pure black.
    return cachedScheme({seed, request.brightness, style, request.pureBlack.value_or(themePureBlack)});
}

WindowBlurRequest windowBlurRequest(reactive::Ref& ref)
{
    WindowBlurRequest r;
    r.brightness = ref.watch(providers::currentBrightnessProvider);
    r.enabled = ref.watch(providers::themeSettingProvider.select([](const models::ThemeProps& t) { return t.sidebarBlur; }));
    // Leaves colour and pure black open so that the tint follows the theme, and selects one colour
    // so that other scheme changes cause no new request.
    r.tint = ref.watch(genColorSchemeProvider(ColorSchemeRequest{r.brightness, std::nullopt, std::nullopt})
                           .select([](const vantor_ui::ColorScheme& s) { return s.surfaceContainer; }));
    return r;
}

std::size_t generatedColorSchemeCount()
{
    return schemeCache().computed;
}

} // namespace kolven::manager::desktop
