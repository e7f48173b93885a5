#pragma once

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/runtime/glyph.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>

namespace vantor_ui {

class GlyphIcon;

struct GlyphTileStyle {
    double size = 48;
    double radius = 12;
    double glyphSize = 26;
};

// A glyph on a rounded square of a scheme colour: the mark that heads a notice card. The fill
// and the glyph's colour are roles read from the scheme above, so the tile follows the theme.
// UI thread only.
class GlyphTile final : public KitWidget {
    Q_OBJECT
public:
    using ColorRole = std::function<Color(const ColorScheme&)>;
    using Style = GlyphTileStyle;
    GlyphTile(const Glyph& glyph, ColorRole fill, ColorRole glyphColor, Style style = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    ColorRole m_fill;
    ColorRole m_glyphColor;
    Style m_style;
    GlyphIcon* m_icon;
};

} // namespace vantor_ui
