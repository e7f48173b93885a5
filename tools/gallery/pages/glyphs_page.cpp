// Glyphs: the kit's catalogue at empty, half and full fill, and an animated glyph mid-pop.
#include "gallery.h"

#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyph_painter.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/glyphs/kit_glyph_painter.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPainter>

namespace {

using namespace vantor_ui;

// Pairs a glyph with the caption drawn under it. Both members are plain pointers and own nothing:
// the names are string literals, and the glyphs are the objects behind the references that the
// Glyphs accessors return.
struct Named {
    const Glyph* glyph;
    const char* name;
};

// The order here is the column order on the page, and the size sets the column width, so adding an
// entry narrows the other columns. Names must stay Latin-1, because the painter converts them with
// fromLatin1().
std::vector<Named> catalogue()
{
    return {{&Glyphs::chevronRight(), "chevronRight"}, {&Glyphs::chevronDown(), "chevronDown"},
            {&Glyphs::check(), "check"},               {&Glyphs::cross(), "cross"},
            {&Glyphs::search(), "search"},             {&Glyphs::copy(), "copy"},
            {&Glyphs::cut(), "cut"},                   {&Glyphs::paste(), "paste"},
            {&Glyphs::selectAll(), "selectAll"},       {&Glyphs::sortHandle(), "sortHandle"},
            {&Glyphs::eye(), "eye"},                   {&Glyphs::eyeOff(), "eyeOff"}};
}

// Sets the font and pen on the painter and leaves them set. The text is centred in r on a single
// line and does not wrap, so r has to be wide enough for the longest text passed in.
void caption(QPainter& p, QWidget* context, const QRectF& r, const QString& text, const Color& color)
{
    p.setFont(textStyleOf(AppTextStyle::caption2, context).toFont());
    p.setPen(color.toQColor());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// Rows of fill 0, 0.5 and 1; a column per glyph.
class Catalogue final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto glyphs = catalogue();
        // The columns share what the 44 px label strip leaves. At a width of 980 with 12 glyphs a
        // cell is (980 - 44) / 12 = 78, and a 28 px icon sits (78 - 28) / 2 = 25 px into it, so
        // the first one starts at x = 69. The count is cast to double to keep the division
        // fractional.
        const double label = 44, cell = (width() - label) / double(glyphs.size()), icon = 28, row = 52;
        const double fills[] = {0.0, 0.5, 1.0};
        for (int r = 0; r < 3; ++r) {
            const double y = 8 + r * row;
            caption(p, this, QRectF(0, y, label, icon), QStringLiteral("fill %1").arg(fills[r]), s.onSurfaceVariant);
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                // GlyphPainter paints from the origin, so the painter is moved to the cell
                // instead. Without the save and restore pair the translations would add up and
                // push later glyphs off the widget.
                p.save();
                p.translate(label + i * cell + (cell - icon) / 2, y);
                GlyphPainter(*glyphs[i].glyph, fills[r], s.onSurface).paint(p, QSizeF(icon, icon));
                p.restore();
            }
        }
        // The names start 12 px above where a fourth row would begin: 8 + 156 - 12 = 152. Odd
        // columns drop another 14 px to 166 and end at 182, which fits the registered height of
        // 230.
        const double y = 8 + 3 * row - 12;
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            // Staggered, so long neighbouring names never touch.
            caption(p, this, QRectF(label + i * cell - 6, y + (i % 2) * 14, cell + 12, 16), QString::fromLatin1(glyphs[i].name),
                    s.onSurfaceVariant);
    }
};

// The sidebar glyph as its divider moves, in primary, and a translucent row.
class Sidebar final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        const double icon = 40, gap = 20;
        for (int i = 0; i < 5; ++i) {
            // Dividing by 4.0 gives 0, 0.25, 0.5, 0.75 and 1; an integer division would give 0 for
            // the first four columns.
            const double v = i / 4.0;
            // The result is held in a local and dereferenced below, so it stays in scope until the
            // painter built from it has finished.
            const auto g = Glyphs::sidebar(v);
            p.save();
            p.translate(16 + i * (icon + gap), 10);
            // Fill alternates 0, 1, 0, 1, 0 independently of v, so both the outlined and the
            // filled form appear among the divider positions.
            GlyphPainter(*g, i % 2 ? 1.0 : 0.0, s.primary).paint(p, QSizeF(icon, icon));
            p.restore();
            caption(p, this, QRectF(16 + i * (icon + gap) - 10, 54, icon + 20, 16), QStringLiteral("%1").arg(v),
                    s.onSurfaceVariant);
            p.save();
            p.translate(16 + i * (icon + gap), 76);
            // Here v is the fill while the alpha stays at 0.5, so the row shows the fill changing
            // under one constant translucency.
            GlyphPainter(Glyphs::eye(), v, s.onSurface.withAlpha(0.5)).paint(p, QSizeF(icon, icon));
            p.restore();
        }
    }
};

const gallery::Registrar registrar([] {
    // Called ahead of the registrations, so it has already run before any widget is made from the
    // entries below.
    installGlyphPainter();
    gallery::add({.page = QStringLiteral("Glyphs"),
                  .id = QStringLiteral("glyph-catalogue"),
                  .title = QStringLiteral("Glyph catalogue at fill 0, 0.5 and 1"),
                  .size = {980, 230},
                  .make = [](const gallery::Shot&) { return new Catalogue(); }});
    gallery::add({.page = QStringLiteral("Glyphs"),
                  .id = QStringLiteral("glyph-sidebar"),
                  .title = QStringLiteral("Sidebar glyph from 0 to 1; eye at 50 % colour"),
                  .size = {360, 180},
                  .make = [](const gallery::Shot&) { return new Sidebar(); }});
    gallery::add({.page = QStringLiteral("Glyphs"),
                  .id = QStringLiteral("animated-glyph"),
                  .title = QStringLiteral("Animated glyph after selection; chevron right to left and left to right"),
                  .size = {250, 100},
                  .make = [](const gallery::Shot&) {
                      // The plain parent has no layout, so the children keep the geometry given
                      // here, at x = 12, 84 and 156. It also owns them: deleting the returned
                      // widget deletes all three.
                      auto* w = new QWidget();
                      auto* selected = new AnimatedGlyph(Glyphs::eye(), false, w);
                      selected->setIconSize(32);
                      selected->setGeometry(12, 8, 36, 36);
                      // The glyph is constructed unselected and switched afterwards, which gives
                      // it a change to animate. Passing true to the constructor would leave no
                      // transition to show.
                      selected->setSelected(true);
                      auto* rtl = new GlyphIcon(Glyphs::chevronRight(), w);
                      rtl->setIconSize(32);
                      rtl->setGeometry(84, 8, 36, 36);
                      // The direction is set on this icon alone. The other chevron sets none and
                      // inherits it from its parent, so the two differ as long as the application
                      // itself runs left to right.
                      rtl->setLayoutDirection(Qt::RightToLeft);
                      auto* ltr = new GlyphIcon(Glyphs::chevronRight(), w);
                      ltr->setIconSize(32);
                      ltr->setGeometry(156, 8, 36, 36);
                      return w;
                  }});
});

} // namespace
