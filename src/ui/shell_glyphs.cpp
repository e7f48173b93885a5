#include "ui/shell_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kolven::ui {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;
using V = vantor_ui::GlyphVertex;

const Glyph& dashboardGlyph()
{
    // Four tiles: a tall one on the left, two on the right, a short one below left.
    static const Glyph g(QStringLiteral("dashboard"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.5, 3.5, 10.5, 13.0, 2.2),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 13.5, 3.5, 20.5, 9.0, 2.2),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 13.5, 12.0, 20.5, 20.5, 2.2),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.5, 16.0, 10.5, 20.5, 2.2)});
    return g;
}

const Glyph& proxiesGlyph()
{
    static const Glyph g(QStringLiteral("proxies"),
                         {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12.0, 12.0, 8.8),
                          std::make_shared<vantor_ui::GlyphOval>(GlyphRole::detail, 8.4, 3.2, 15.6, 20.8),
                          std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::detail,
                                                                     std::vector<V>{V{3.6, 12.0}, V{20.4, 12.0}})});
    return g;
}

const Glyph& profilesGlyph()
{
    // Two stacked sheets: the profiles on file.
    static const Glyph g(QStringLiteral("profiles"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 7.5, 3.5, 20.0, 17.0, 2.4),
                          vantor_ui::linePath(QStringLiteral("M4 7.5 V18.5 A2 2 0 0 0 6 20.5 H16.5")),
                          std::make_shared<vantor_ui::GlyphPolyline>(
                              GlyphRole::detail, std::vector<V>{V{10.8, 8.5}, V{16.8, 8.5}}),
                          std::make_shared<vantor_ui::GlyphPolyline>(
                              GlyphRole::detail, std::vector<V>{V{10.8, 12.0}, V{14.8, 12.0}})});
    return g;
}

const Glyph& shopGlyph()
{
    static const Glyph g(QStringLiteral("shop"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 4.0, 8.0, 20.0, 21.0, 2.6),
                          vantor_ui::linePath(QStringLiteral("M8.5 8 V6.5 A3.5 3.5 0 0 1 15.5 6.5 V8")),
                          std::make_shared<vantor_ui::GlyphPolyline>(
                              GlyphRole::detail, std::vector<V>{V{8.8, 12.2}, V{12.0, 15.0, 1.6}, V{15.2, 12.2}})});
    return g;
}

const Glyph& accountGlyph()
{
    static const Glyph g(
        QStringLiteral("account"),
        {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12.0, 8.0, 4.2),
         std::make_shared<vantor_ui::GlyphPath>(GlyphRole::body,
                                                QStringLiteral("M4.2 20.2 A7.8 6.6 0 0 1 19.8 20.2 Z"))});
    return g;
}

const Glyph& addCircleGlyph()
{
    static const Glyph g(QStringLiteral("add-circle"),
                         {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12.0, 12.0, 8.8),
                          // A detail, so a filled circle shows the plus cut out of it.
                          std::make_shared<vantor_ui::GlyphPath>(GlyphRole::detail, QStringLiteral("M12 8 V16 M8 12 H16"))});
    return g;
}

const Glyph& deleteGlyph()
{
    static const Glyph g(QStringLiteral("delete"),
                         {std::make_shared<vantor_ui::GlyphPath>(
                              GlyphRole::body, QStringLiteral("M5.5 7 H18.5 L17.4 19.2 A1.8 1.8 0 0 1 15.6 20.8 H8.4 "
                                                              "A1.8 1.8 0 0 1 6.6 19.2 Z")),
                          vantor_ui::linePath(QStringLiteral("M3.5 7 H20.5 M9.2 7 V4.6 H14.8 V7"))});
    return g;
}

const Glyph& resetGlyph()
{
    // Most of a circle, open at the top left, with the arrow head where it starts.
    static const Glyph g(QStringLiteral("reset"),
                         {vantor_ui::linePath(QStringLiteral("M5.6 8.2 A7.6 7.6 0 1 1 4.4 12.8")),
                          vantor_ui::linePath(QStringLiteral("M5.2 3.8 V8.6 H10"))});
    return g;
}

const Glyph& dataGlyph()
{
    // An archive box: the lid, the box under it and a short handle line.
    static const Glyph g(QStringLiteral("data"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.0, 4.0, 21.0, 8.5, 1.6),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 4.5, 8.5, 19.5, 20.0, 1.8),
                          std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::detail,
                                                                     std::vector<V>{V{9.8, 12.5}, V{14.2, 12.5}})});
    return g;
}

std::shared_ptr<const Glyph> playPause(double progress)
{
    const double t = std::clamp(progress, 0.0, 1.0);
    const double angle = progress * std::numbers::pi / 2;
    auto turned = [angle](double x, double y) {
        const double dx = x - 12;
        const double dy = y - 12;
        return V{12 + dx * std::cos(angle) - dy * std::sin(angle), 12 + dx * std::sin(angle) + dy * std::cos(angle), 1.2};
    };
    auto shape = [&](std::initializer_list<QPointF> from, std::initializer_list<QPointF> to) {
        std::vector<V> vertices;
        auto f = from.begin();
        for (auto p = to.begin(); p != to.end(); ++p, ++f)
            vertices.push_back(turned(f->x() + (p->x() - f->x()) * t, f->y() + (p->y() - f->y()) * t));
        return std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::body, std::move(vertices), true);
    };
    vantor_ui::GlyphShapes shapes;
    if (t <= 0) {
        shapes.push_back(std::make_shared<vantor_ui::GlyphPolyline>(
            GlyphRole::body, std::vector<V>{turned(8.3, 5.6), turned(18.8, 12.0), turned(8.3, 18.4)}, true));
    } else {
        shapes.push_back(shape({{8.3, 5.6}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 12.0}},
                               {{5.9, 6.9}, {18.1, 6.9}, {18.1, 9.1}, {5.9, 9.1}}));
        shapes.push_back(shape({{8.3, 12.0}, {18.8, 12.0}, {18.8, 12.0}, {8.3, 18.4}},
                               {{5.9, 14.9}, {18.1, 14.9}, {18.1, 17.1}, {5.9, 17.1}}));
    }
    return std::make_shared<const Glyph>(QStringLiteral("playPause"), std::move(shapes));
}

} // namespace kolven::ui
