#pragma once

#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/theme_data.h"

class QWidget;

namespace vantor_ui {

// The text style content inherits when it sets none of its own.
struct DefaultTextStyleTag {};
class DefaultTextStyle final {
public:
    using ScopeType = Scope<TextStyle, DefaultTextStyleTag>;
    // Installs (or replaces) the style on host.
    static ScopeType* install(QWidget* host, const TextStyle& style);
    // The nearest style; the theme's body style without one.
    [[nodiscard]] static TextStyle of(QWidget* context, bool listen = true);
    // The nearest style with other's set fields laid over it.
    [[nodiscard]] static TextStyle merged(QWidget* context, const TextStyle& other);
};

// Colour, size and fill of icons below.
struct IconThemeTag {};
class IconTheme final {
public:
    using ScopeType = Scope<IconThemeData, IconThemeTag>;
    static ScopeType* install(QWidget* host, const IconThemeData& data);
    // The nearest icon theme, the theme's own without one.
    [[nodiscard]] static IconThemeData of(QWidget* context, bool listen = true);
    // The ambient one with data's set fields laid over it.
    [[nodiscard]] static IconThemeData merged(QWidget* context, const IconThemeData& data);
    // The same for a widget that installs its own icon theme: what stands above it, read as the
    // widget's own dependency.
    [[nodiscard]] static std::optional<IconThemeData> above(QWidget* context, bool listen = true);
    [[nodiscard]] static IconThemeData mergedAbove(QWidget* context, const IconThemeData& data);
};

// Fields of b that are set replace those of a.
[[nodiscard]] TextStyle mergeTextStyle(const TextStyle& a, const TextStyle& b);

// The effective text scale of the measurer above the context.
[[nodiscard]] double textScaleOf(QWidget* context);

} // namespace vantor_ui
