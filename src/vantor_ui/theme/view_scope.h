#pragma once

#include "vantor_ui/runtime/scope.h"

#include <QSizeF>

namespace vantor_ui {

enum class ViewScopeAspect : unsigned { viewSize = 1u << 0, isMobile = 1u << 1, windowControls = 1u << 2 };

// Three facts the application publishes about its window; dependants hear only of the facts
// they read.
struct ViewScopeData {
    QSizeF viewSize;
    bool isMobile = false;
    QSizeF windowControls;
    bool operator==(const ViewScopeData&) const = default;
};

class ViewScope final {
public:
    using ScopeType = Scope<ViewScopeData>;
    static ScopeType* install(QWidget* host, const ViewScopeData& data);
    // Each requires a scope above the context (a soft error with a default answer otherwise).
    [[nodiscard]] static bool isMobileOf(QWidget* context, bool listen = true);
    [[nodiscard]] static QSizeF windowControlsOf(QWidget* context);
    [[nodiscard]] static QSizeF viewSizeOf(QWidget* context);
    // The aspects in which two values differ.
    [[nodiscard]] static unsigned changedAspects(const ViewScopeData& a, const ViewScopeData& b);
};

} // namespace vantor_ui
