#pragma once

#include "vantor_ui/runtime/scope.h"

class QWidget;

namespace kolven::ui {

// Tells the elements of a home page whether that page is the one shown. UI thread only.
class PageActivityScope final {
public:
    struct Tag {};
    using ScopeType = vantor_ui::Scope<bool, Tag>;

    static ScopeType* install(QWidget* host, bool active);
    // The flag of the nearest scope, listening for its changes; true outside the home pages.
    [[nodiscard]] static bool isActiveOf(QWidget* context);
    // Lets the kit's back layers see whether their page is the shown one; once per process.
    static void registerWithKit();
};

} // namespace kolven::ui
