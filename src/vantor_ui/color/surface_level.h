#pragma once

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/runtime/scope.h"

#include <QString>

namespace vantor_ui {

// The depth of a surface; each has one background colour of the scheme.
enum class SurfaceLevel { page, card, block, inset };

[[nodiscard]] QString surfaceLevelName(SurfaceLevel level); // "SurfaceLevel.page"
[[nodiscard]] Color colorOf(SurfaceLevel level, const ColorScheme& scheme);
// One step up; inset stays inset.
[[nodiscard]] SurfaceLevel raised(SurfaceLevel level);

struct SurfaceScopeTag {};

// Sets the surface level of a widget subtree; dependants hear only of a different level.
class SurfaceScope final {
public:
    using ScopeType = Scope<SurfaceLevel, SurfaceScopeTag>;
    // Installs (or updates) the level on host.
    static ScopeType* install(QWidget* host, SurfaceLevel level);
    // The level of the nearest scope, page without one; registers a dependency.
    [[nodiscard]] static SurfaceLevel of(QWidget* context);
    [[nodiscard]] static SurfaceLevel raisedOf(QWidget* context) { return raised(of(context)); }
};

} // namespace vantor_ui
