#pragma once

#include "platform/reactive/providers.h"
#include "providers/value_notifier.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/runtime/color.h"

#include <QString>

#include <cstddef>
#include <optional>

// The colour schemes the theme asks for, generated from the system's colours and the theme
// setting. Here rather than in the state: a scheme is the kit's colour science, which the state
// does not include.
namespace kolven::manager::desktop {

// The system's accent colour and its seeds per brightness; start-up sets it once.
struct DynamicColors {
    vantor_ui::Color accentColor = vantor_ui::Color::fromArgb32(0xFF007AFF);
    std::optional<vantor_ui::Color> darkSeed;
    std::optional<vantor_ui::Color> lightSeed;
    bool operator==(const DynamicColors&) const = default;
};

class DynamicColor final : public providers::ValueNotifier<DynamicColors> { };

inline const reactive::NotifierProvider<DynamicColor> dynamicColorProvider{"dynamicColorProvider",
                                                                           reactive::Lifetime::keepAlive};

// The key of one generated scheme: a colour or pure-black choice given here wins over the theme's.
struct ColorSchemeRequest {
    vantor_ui::Brightness brightness = vantor_ui::Brightness::light;
    std::optional<std::uint32_t> color;
    std::optional<bool> pureBlack;
    bool operator==(const ColorSchemeRequest&) const = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

[[nodiscard]] vantor_ui::ColorScheme genColorScheme(reactive::Ref& ref, const ColorSchemeRequest& request);

// Schemes are kept in a process-wide cache of the 64 most recently used.
inline const reactive::ProviderFamily<vantor_ui::ColorScheme, ColorSchemeRequest> genColorSchemeProvider{
    "genColorSchemeProvider", genColorScheme};

// How the window behind the side bar is blurred.
struct WindowBlurRequest {
    vantor_ui::Brightness brightness = vantor_ui::Brightness::light;
    bool enabled = false;
    vantor_ui::Color tint;
    bool operator==(const WindowBlurRequest&) const = default;
};

[[nodiscard]] WindowBlurRequest windowBlurRequest(reactive::Ref& ref);

inline const reactive::Provider<WindowBlurRequest> windowBlurRequestProvider{"windowBlurRequestProvider",
                                                                             windowBlurRequest};

// Schemes computed so far (for tests of the cache).
[[nodiscard]] std::size_t generatedColorSchemeCount();

} // namespace kolven::manager::desktop
