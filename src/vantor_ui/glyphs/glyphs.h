#pragma once

#include "vantor_ui/runtime/glyph.h"

#include <memory>

namespace vantor_ui {

// The kit's own glyphs. Each is one canonical object for the life of the process.
namespace Glyphs {
[[nodiscard]] const Glyph& chevronRight(); // mirrored right to left
[[nodiscard]] const Glyph& chevronDown();
[[nodiscard]] const Glyph& check();
[[nodiscard]] const Glyph& cross();
[[nodiscard]] const Glyph& search();
[[nodiscard]] const Glyph& copy();
[[nodiscard]] const Glyph& cut();
[[nodiscard]] const Glyph& paste();
[[nodiscard]] const Glyph& selectAll();
[[nodiscard]] const Glyph& sortHandle();
[[nodiscard]] const Glyph& eye();
[[nodiscard]] const Glyph& eyeOff();
// The expand chevron's closed triangle, pointing down.
[[nodiscard]] const Glyph& expandTriangle();
// The sidebar with its divider at a value from 0 (narrow) to 1 (wide); a new glyph every call,
// so a painter given one repaints.
[[nodiscard]] std::shared_ptr<const Glyph> sidebar(double value);
} // namespace Glyphs

} // namespace vantor_ui
