/*
 * Defines the settings icons as vector shapes: filled outlines, strokes, rings and dots given by
 * coordinates. Each function builds its glyph on the first call in a function-local static and
 * returns a reference to that same object afterwards, so callers may keep its address while the
 * program runs. Shapes within a glyph are fitted to each other by number, so moving one usually
 * means moving its neighbours.
 */
#include "views/settings/settings_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"

namespace kolven::views::SettingsGlyphs {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;

using vantor_ui::bodyPath;
using vantor_ui::detailPath;
using vantor_ui::dot;
using vantor_ui::linePath;
using vantor_ui::ring;

const Glyph& brush()
{
    static const Glyph g(QStringLiteral("settings.brush"),
                         {bodyPath("M14.5 4.5 L19.5 9.5 L12 17 L7 12 Z"), linePath("M7 12 C4 12 4.5 16 3.5 19.5 C7 18.5 11 19 12 17")});
    return g;
}

const Glyph& themeMode()
{
    // The filled right half runs from y = 3.5 to 20.5, which is 12 minus and plus the ring's
    // radius of 8.5. Change both together or the half no longer meets the ring.
    static const Glyph g(QStringLiteral("settings.themeMode"),
                         {ring(12, 12, 8.5), bodyPath("M12 3.5 A8.5 8.5 0 0 1 12 20.5 Z")});
    return g;
}

const Glyph& pureBlack()
{
    // A crescent from two arcs through the same two points: the long way round at radius 8.6, and
    // back at radius 7, bulging inwards.
    static const Glyph g(QStringLiteral("settings.pureBlack"),
                         {bodyPath("M15.5 3.8 A8.6 8.6 0 1 0 20.2 15.2 A7 7 0 0 1 15.5 3.8 Z")});
    return g;
}

const Glyph& palette()
{
    static const Glyph g(QStringLiteral("settings.palette"),
                         {bodyPath("M12 3.5 C6.8 3.5 3.5 7.3 3.5 11.8 C3.5 16.6 7.3 20.5 11.6 20.5 C13.2 20.5 13.6 19.3 13 18.2 "
                               "C12.3 17 12.9 15.6 14.4 15.6 H16.4 C18.8 15.6 20.5 13.8 20.5 11.4 C20.5 7 16.7 3.5 12 3.5 Z"),
                          dot(8, 11, 1.3), dot(10.5, 7.5, 1.3), dot(15, 7.8, 1.3)});
    return g;
}

const Glyph& bottomBar()
{
    // Corner arcs of radius 2.5 join the sides: the top edge ends at x = 18 and the right side
    // stands at 20.5.
    static const Glyph g(QStringLiteral("settings.bottomBar"),
                         {bodyPath("M6 3.5 H18 A2.5 2.5 0 0 1 20.5 6 V18 A2.5 2.5 0 0 1 18 20.5 H6 A2.5 2.5 0 0 1 3.5 18 V6 A2.5 2.5 0 0 1 6 3.5 Z"),
                          detailPath("M7 16.5 H17")});
    return g;
}

const Glyph& tabAnimation()
{
    static const Glyph g(QStringLiteral("settings.tabAnimation"),
                         {bodyPath("M9 5 H18 A2 2 0 0 1 20 7 V17 A2 2 0 0 1 18 19 H9 A2 2 0 0 1 7 17 V7 A2 2 0 0 1 9 5 Z"),
                          linePath("M4 8 V16")});
    return g;
}

const Glyph& glass()
{
    static const Glyph g(QStringLiteral("settings.glass"),
                         {ring(12, 12, 8.5), detailPath("M8 9.5 A5 5 0 0 1 11 6.8")});
    return g;
}

const Glyph& dotGrid()
{
    // Centres are 5 apart and radii are 1.6, which leaves a gap of 1.8 between neighbouring dots.
    static const Glyph g(QStringLiteral("settings.dotGrid"),
                         {dot(7, 7, 1.6), dot(12, 7, 1.6), dot(17, 7, 1.6), dot(7, 12, 1.6), dot(12, 12, 1.6), dot(17, 12, 1.6),
                          dot(7, 17, 1.6), dot(12, 17, 1.6), dot(17, 17, 1.6)});
    return g;
}

const Glyph& fontFamily()
{
    // The crossbar at y = 14 runs from 5.5 to 12.5 because that is where the slanted legs are at
    // that height. The last arc starts and ends on the stem at x = 20.5.
    static const Glyph g(QStringLiteral("settings.fontFamily"),
                         {linePath("M3.5 19 L9 5 L14.5 19"), linePath("M5.5 14 H12.5"), linePath("M20.5 11 V19"),
                          linePath("M20.5 13.5 A3 3 0 1 0 20.5 16.5")});
    return g;
}

const Glyph& textScale()
{
    // Two T shapes of different size on one baseline, y = 19, each stem in the middle of its bar:
    // 8.5 between 3.5 and 13.5, 17.25 between 14 and 20.5.
    static const Glyph g(QStringLiteral("settings.textScale"),
                         {linePath("M3.5 5.5 H13.5"), linePath("M8.5 5.5 V19"), linePath("M14 11 H20.5"), linePath("M17.25 11 V19")});
    return g;
}

const Glyph& eyedropper()
{
    static const Glyph g(QStringLiteral("settings.eyedropper"),
                         {linePath("M14 6.5 L17.5 10"), linePath("M15.8 8.2 L7 17 L5 19 L4.5 19.5"),
                          bodyPath("M16 4.5 A2.5 2.5 0 0 1 19.5 8 L17.5 10 L14 6.5 Z")});
    return g;
}

const Glyph& circularArrows()
{
    // The second arc and arrowhead are the first pair turned half round about (12, 12): each x and
    // y becomes 24 minus itself, so 6.2, 16.8 turns into 17.8, 7.2.
    static const Glyph g(QStringLiteral("settings.circularArrows"),
                         {linePath("M19.5 12 A7.5 7.5 0 0 1 6.2 16.8"), linePath("M4.5 12 A7.5 7.5 0 0 1 17.8 7.2"),
                          linePath("M17.8 3.5 V7.2 H14.1"), linePath("M6.2 20.5 V16.8 H9.9")});
    return g;
}

const Glyph& language()
{
    static const Glyph g(QStringLiteral("settings.language"),
                         {linePath("M3.5 6 H13"), linePath("M8.2 4 V6"), linePath("M11.5 6 C10.5 10.5 7.5 13.5 4 15"),
                          linePath("M6.5 9 C7.8 11.5 9.5 13 12 14"), linePath("M12.5 20 L16.5 10.5 L20.5 20"), linePath("M13.8 17 H19.2")});
    return g;
}

const Glyph& info()
{
    static const Glyph g(QStringLiteral("settings.info"), {ring(12, 12, 8.6), detailPath("M12 11 V16.5"), dot(12, 7.8, 1.2)});
    return g;
}

const Glyph& gear()
{
    // The hub is a circle drawn as one arc. It ends at 11.99 and not at 12, because an SVG arc
    // whose end equals its start is dropped; Z closes the tiny gap.
    static const Glyph g(QStringLiteral("settings.gear"),
                         {bodyPath("M10.4 3.5 H13.6 L14.1 5.9 L16.2 7.1 L18.5 6.3 L20.1 9.1 L18.3 10.7 V13.3 L20.1 14.9 L18.5 17.7 "
                               "L16.2 16.9 L14.1 18.1 L13.6 20.5 H10.4 L9.9 18.1 L7.8 16.9 L5.5 17.7 L3.9 14.9 L5.7 13.3 V10.7 "
                               "L3.9 9.1 L5.5 6.3 L7.8 7.1 L9.9 5.9 Z"),
                          detailPath("M12 9 A3 3 0 1 1 11.99 9 Z")});
    return g;
}

} // namespace kolven::views::SettingsGlyphs

#include <numbers>

namespace kolven::views::settings {

const vantor_ui::Glyph& wifiGlyph()
{
    using vantor_ui::GlyphArc;
    using vantor_ui::GlyphRole;
    // From -135 degrees, a sweep of 90 ends at -45, so the arcs are centred on straight up, with y
    // growing downwards. Around (12, 19) the radii 14, 9.5 and 5 put their tops at y = 5, 9.5 and
    // 14, evenly spaced above the dot.
    constexpr double start = -3 * std::numbers::pi / 4;
    constexpr double sweep = std::numbers::pi / 2;
    static const vantor_ui::Glyph g(QStringLiteral("settings-wifi"),
                                    {std::make_shared<GlyphArc>(GlyphRole::body, 12, 19, 14, start, sweep),
                                     std::make_shared<GlyphArc>(GlyphRole::body, 12, 19, 9.5, start, sweep),
                                     std::make_shared<GlyphArc>(GlyphRole::detail, 12, 19, 5, start, sweep),
                                     vantor_ui::dot(12, 19, 1.2, GlyphRole::detail)});
    return g;
}

const vantor_ui::Glyph& helpGlyph()
{
    // The hook ends at y = 13.6 and the dot's top edge is at 16.6 - 0.9 = 15.7, which keeps the
    // two apart.
    static const vantor_ui::Glyph g(
        QStringLiteral("settings-help"),
        {vantor_ui::ring(12, 12, 8.5),
         vantor_ui::linePath(QStringLiteral("M9.6 9.6 C9.6 8.2 10.7 7.3 12 7.3 C13.3 7.3 14.4 8.2 14.4 9.5 C14.4 11.4 12 11.6 12 13.6")),
         vantor_ui::dot(12, 16.6, 0.9, vantor_ui::GlyphRole::detail)});
    return g;
}

} // namespace kolven::views::settings
