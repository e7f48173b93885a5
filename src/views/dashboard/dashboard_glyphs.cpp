/*
 * Builds the dashboard's icons out of strokes, outlines, boxes and dots, and hands each one out by
 * reference. An icon built here is a function-local static, constructed on the first call and
 * returned as the same object by later calls. Callers can therefore keep the reference, as
 * DashboardSwitchRow does; an accessor that returned a temporary would leave it dangling. The path
 * strings use SVG commands with y growing downwards, so a smaller y is higher up. Two accessors,
 * copy and chevron, forward to the kit's own glyphs instead.
 */
#include "views/dashboard/dashboard_glyphs.h"

#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"

namespace kolven::views::dashboard::DashboardGlyphs {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;
using vantor_ui::bodyPath;
using vantor_ui::detailPath;
using vantor_ui::dot;
using vantor_ui::linePath;

const Glyph& status()
{
    static const Glyph g(QStringLiteral("dashboard.status"),
                         {linePath("M2.5 12 H7 L9.5 6 L14 18.5 L16.5 12 H21.5")});
    return g;
}

// The arc's ends share one height, at x 4.2 and 19.8, and its two flags pick the long way round
// over the top, which leaves the opening at the bottom. The needle starts at (12, 13.5), and the
// dot is centred on that point.
const Glyph& gauge()
{
    static const Glyph g(QStringLiteral("dashboard.gauge"),
                         {linePath("M4.2 17.5 A8.6 8.6 0 1 1 19.8 17.5"), linePath("M12 13.5 L16 8.8"), dot(12, 13.5, 1.9)});
    return g;
}

// The stem splits at (12, 13) into two branches mirrored about x = 12, ending at 5.5 and 18.5. The
// arrowheads are separate paths, so a moved branch needs its head moved too.
const Glyph& mode()
{
    static const Glyph g(QStringLiteral("dashboard.mode"),
                         {linePath("M12 21 V13 L5.5 6.5"), linePath("M12 13 L18.5 6.5"), linePath("M5 10.5 V6 H9.5"),
                          linePath("M19 10.5 V6 H14.5")});
    return g;
}

// The lines shorten from 14 to 10 to 6 units, which keeps the lower right free for the dot.
const Glyph& rule()
{
    static const Glyph g(QStringLiteral("dashboard.rule"),
                         {linePath("M5 6.5 H19"), linePath("M5 12 H15"), linePath("M5 17.5 H11"), dot(18, 16.5, 2.2)});
    return g;
}

// The ring spans 12 - 8.8 = 3.2 to 12 + 8.8 = 20.8, and the inner curve touches it at exactly
// these heights. A new radius needs new path numbers as well.
const Glyph& globe()
{
    static const Glyph g(QStringLiteral("dashboard.globe"),
                         {vantor_ui::ring(12, 12, 8.8),
                          detailPath("M12 3.2 C8.2 7.5 8.2 16.5 12 20.8 C15.8 16.5 15.8 7.5 12 3.2 Z"),
                          detailPath("M3.4 12 H20.6")});
    return g;
}

const Glyph& direct()
{
    static const Glyph g(QStringLiteral("dashboard.direct"), {linePath("M4 12 H19"), linePath("M13.5 6.5 L19 12 L13.5 17.5")},
                         true);
    return g;
}

const Glyph& help()
{
    static const Glyph g(QStringLiteral("dashboard.help"),
                         {vantor_ui::ring(12, 12, 8.8),
                          detailPath("M9.4 9.6 A2.7 2.7 0 1 1 13.2 12 C12.4 12.5 12 13 12 14"), dot(12, 16.9, 1.1)});
    return g;
}

const Glyph& shield()
{
    static const Glyph g(QStringLiteral("dashboard.shield"),
                         {bodyPath("M12 3 L19.5 5.8 V11.5 C19.5 16 16.3 19.4 12 21 C7.7 19.4 4.5 16 4.5 11.5 V5.8 Z"),
                          detailPath("M8.8 12 L11.2 14.4 L15.4 9.8")});
    return g;
}

// The second arrow is the first turned half round the centre: (x, y) becomes (24 - x, 24 - y), so
// the tip at (18, 8.5) gives the tip at (6, 15.5).
const Glyph& takeover()
{
    static const Glyph g(QStringLiteral("dashboard.takeover"),
                         {linePath("M4 8.5 H18"), linePath("M14.5 5 L18 8.5 L14.5 12"), linePath("M20 15.5 H6"),
                          linePath("M9.5 12 L6 15.5 L9.5 19")});
    return g;
}

// The boxes are given by their left, top, right and bottom edges, which puts their centres at x
// 12, 6.5 and 17.5. The connector drops at those same values and meets the boxes at y 9 and y 15.
const Glyph& lan()
{
    static const Glyph g(QStringLiteral("dashboard.lan"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 8.5, 3, 15.5, 9, 1.8),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3, 15, 10, 21, 1.8),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 14, 15, 21, 21, 1.8),
                          linePath("M12 9 V12 M6.5 15 V12 H17.5 V15")});
    return g;
}

const Glyph& copy()
{
    return vantor_ui::Glyphs::copy();
}

const Glyph& memory()
{
    static const Glyph g(QStringLiteral("dashboard.memory"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 6, 6, 18, 18, 2.4),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::detail, 9.5, 9.5, 14.5, 14.5, 1),
                          linePath("M9.5 3 V6 M14.5 3 V6 M9.5 18 V21 M14.5 18 V21 M3 9.5 H6 M3 14.5 H6 M18 9.5 H21 M18 14.5 H21")});
    return g;
}

const Glyph& profile()
{
    static const Glyph g(QStringLiteral("dashboard.profile"),
                         {bodyPath("M6.5 3 H14 L18.5 7.5 V19 A2 2 0 0 1 16.5 21 H6.5 A2 2 0 0 1 4.5 19 V5 A2 2 0 0 1 6.5 3 Z"),
                          detailPath("M8.5 12.5 H14.5 M8.5 16 H12.5")});
    return g;
}

// Only the top layer is a closed diamond; the two below repeat its lower edges, about 4 units
// further down each time.
const Glyph& groups()
{
    static const Glyph g(QStringLiteral("dashboard.groups"),
                         {bodyPath("M12 3.5 L20.5 8 L12 12.5 L3.5 8 Z"), linePath("M3.5 12.2 L12 16.7 L20.5 12.2"),
                          linePath("M3.5 16.2 L12 20.7 L20.5 16.2")});
    return g;
}

// The bars share the bottom edge 20, so the second number alone sets a height: 12, 5 and 9 give 8,
// 15 and 11 units.
const Glyph& stats()
{
    static const Glyph g(QStringLiteral("dashboard.stats"),
                         {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 4, 12, 8, 20, 1.5),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 10, 5, 14, 20, 1.5),
                          std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 16, 9, 20, 20, 1.5)});
    return g;
}

const Glyph& switchProfile()
{
    static const Glyph g(QStringLiteral("dashboard.switch"),
                         {linePath("M5 9 H19 M15.5 5.5 L19 9"), linePath("M19 15 H5 M8.5 18.5 L5 15")});
    return g;
}

// The arc's flags take the long way round, anticlockwise from (19.2, 10.5), and leave an opening
// on the right. The head's corner sits beside the arc's start, not its end.
const Glyph& refresh()
{
    static const Glyph g(QStringLiteral("dashboard.refresh"),
                         {linePath("M19.2 10.5 A7.5 7.5 0 1 0 18.4 15.8"), linePath("M19.6 4.8 V10.6 H13.8")});
    return g;
}

const Glyph& chevron()
{
    return vantor_ui::Glyphs::chevronRight();
}

const Glyph& plus()
{
    static const Glyph g(QStringLiteral("dashboard.plus"), {linePath("M12 5 V19 M5 12 H19")});
    return g;
}

const Glyph& minus()
{
    static const Glyph g(QStringLiteral("dashboard.minus"), {linePath("M5.5 12 H18.5")});
    return g;
}

// Mirrored about y = 12 by arrowDown: a height y here is 24 - y there, so the tip at 4.5 becomes
// 19.5. Change the two together.
const Glyph& arrowUp()
{
    static const Glyph g(QStringLiteral("dashboard.up"), {linePath("M12 19.5 V5"), linePath("M6 10.5 L12 4.5 L18 10.5")});
    return g;
}

const Glyph& arrowDown()
{
    static const Glyph g(QStringLiteral("dashboard.down"), {linePath("M12 4.5 V19"), linePath("M6 13.5 L12 19.5 L18 13.5")});
    return g;
}

const Glyph& broom()
{
    static const Glyph g(QStringLiteral("dashboard.broom"),
                         {linePath("M19.5 3.5 L12.5 10.5"),
                          bodyPath("M11 9.5 L14.5 13 L12.5 20.5 C9 20 5.5 17.5 3.5 14.5 Z"),
                          detailPath("M7.5 15.5 L9.5 13.5")});
    return g;
}

const Glyph& bolt()
{
    static const Glyph g(QStringLiteral("dashboard.bolt"), {bodyPath("M13.5 2.5 L5 13.5 H11.5 L10.5 21.5 L19 10.5 H12.5 Z")});
    return g;
}

const Glyph& sliders()
{
    static const Glyph g(QStringLiteral("dashboard.sliders"),
                         {linePath("M4 7.5 H20 M4 16.5 H20"),
                          vantor_ui::dot(9, 7.5, 2.4),
                          vantor_ui::dot(15, 16.5, 2.4)});
    return g;
}

const Glyph& suspended()
{
    static const Glyph g(QStringLiteral("dashboard.suspended"),
                         {bodyPath("M17.5 15.5 A7.5 7.5 0 0 1 8.5 4.5 A8 8 0 1 0 19.5 14.5 Z")});
    return g;
}

// The detail line ends on both long edges of the outline, where x + y is 20 and 28, so it crosses
// the body from side to side.
const Glyph& edit()
{
    static const Glyph g(QStringLiteral("dashboard.edit"),
                         {bodyPath("M15.5 4.5 L19.5 8.5 L9 19 L4.5 19.5 L5 15 Z"), detailPath("M13.5 6.5 L17.5 10.5")});
    return g;
}

const Glyph& back()
{
    static const Glyph g(QStringLiteral("dashboard.back"), {linePath("M14.5 5.5 L8 12 L14.5 18.5")}, true);
    return g;
}

} // namespace kolven::views::dashboard::DashboardGlyphs
