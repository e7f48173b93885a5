#pragma once

namespace vantor_ui {

// Routes the surfaces' glyph painting through GlyphPainter: glyphs with shapes paint themselves,
// and the surfaces' named marks that the catalogue holds (cross, check, search) paint as those.
// Call once at start-up, on the UI thread.
void installGlyphPainter();

} // namespace vantor_ui
