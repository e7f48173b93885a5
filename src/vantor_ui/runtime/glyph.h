#pragma once

#include <QPainterPath>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace vantor_ui {

// How a glyph shape is painted as the icon's fill goes from 0 (outlined) to 1 (filled): a body
// is outlined and fills up, a line thickens, a detail is stroked while the glyph empties and cut
// out of the filled body above one half.
enum class GlyphRole { body, line, detail };

// One shape of a glyph in the 24 x 24 design box (x right, y down). Shapes are immutable.
class GlyphShape {
public:
    GlyphShape(GlyphRole role, bool filled) : m_role(role), m_filled(filled) {}
    virtual ~GlyphShape() = default;
    GlyphShape(const GlyphShape&) = delete;
    GlyphShape& operator=(const GlyphShape&) = delete;

    [[nodiscard]] GlyphRole role() const { return m_role; }
    // A filled shape is painted as a solid area instead of a stroke (a dot, say).
    [[nodiscard]] bool filled() const { return m_filled; }
    // The outline in design-box units.
    [[nodiscard]] virtual QPainterPath path() const = 0;

private:
    GlyphRole m_role;
    bool m_filled;
};

using GlyphShapes = std::vector<std::shared_ptr<const GlyphShape>>;

// A vector icon. Glyphs are constants made once and handed around by reference; two glyphs
// are the same icon only when they are the same object.
class Glyph final {
public:
    explicit Glyph(QString name, GlyphShapes shapes = {}, bool mirror = false)
        : m_name(std::move(name)), m_shapes(std::move(shapes)), m_mirror(mirror)
    {
    }
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    // For logs and tests only.
    [[nodiscard]] const QString& name() const { return m_name; }
    // Painted in this order within each pass.
    [[nodiscard]] const GlyphShapes& shapes() const { return m_shapes; }
    // Flipped horizontally in a right-to-left context (arrows, chevrons).
    [[nodiscard]] bool mirror() const { return m_mirror; }

    friend bool operator==(const Glyph& a, const Glyph& b) { return &a == &b; }

private:
    QString m_name;
    GlyphShapes m_shapes;
    bool m_mirror;
};

} // namespace vantor_ui
