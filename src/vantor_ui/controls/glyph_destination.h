#pragma once

#include "vantor_ui/runtime/glyph.h"

#include <QString>

namespace vantor_ui {

// One destination of the sidebar or the dock: its glyph and its caption.
struct GlyphDestination {
    const Glyph* glyph = nullptr;
    QString label;
};

} // namespace vantor_ui
