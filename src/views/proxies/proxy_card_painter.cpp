/*
 * Draws one proxy tile into a cell rectangle, with no widget behind it. boxesOf lays the cell out
 * from the fonts and line heights that refresh() read, and both paint() and delayRectOf() go
 * through it, so the delay display is hit where it is drawn. The text caches and the painted
 * pieces belong to the painter and are shared by the cells it draws. refresh() has to run under a
 * MeasureScope before boxes or text are asked for.
 */
#include "views/proxies/proxy_card_painter.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"
#include "views/proxies/proxies_glyphs.h"
#include "vantor_ui/surfaces/surface.h"

#include <QPainter>

#include <cmath>

namespace kolven::views::proxies {

using vantor_ui::AppTextStyle;
using vantor_ui::Color;
using vantor_ui::ColorScheme;

// The last argument of the two name caches is their line limit: 1 for compact cards, 2 for the
// others, matching the name height that boxesOf reserves.
ProxyCardPainter::ProxyCardPainter(QWidget* context)
    : m_context(context), m_pieces(96), m_name1({}, 1), m_name2({}, 2), m_type({}, 1), m_delay({}, 1, 512)
{
    // A painter made before its widget stands under the kit's scopes measures once it does:
    // its widget calls refresh() when placed.
    if (vantor_ui::MeasureScope::ScopeType::maybeOf(m_context, false))
        refresh();
}

// Needs a MeasureScope above the context, which the constructor looks for before it calls this.
// Both name caches get the same font, so only their line limit differs. The pieces are cleared
// last, so nothing drawn under the old theme or scale is used again.
void ProxyCardPainter::refresh()
{
    auto measure = vantor_ui::MeasureScope::of(m_context, false);
    m_lines = ProxiesLineHeights::of(*measure);
    const double scale = measure->textScale();
    const QFont name = vantor_ui::textStyleOf(AppTextStyle::subheadline, m_context).toFont(scale);
    m_name1.setFont(name);
    m_name2.setFont(name);
    m_type.setFont(vantor_ui::textStyleOf(AppTextStyle::footnote, m_context).toFont(scale));
    m_delay.setFont(vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::caption2, m_context, true)).toFont(scale));
    m_pieces.clear();
}

// Failure is tested first, so 0 and negative delays never reach the comparison with 600. A delay
// of 599 gives the success colour, 600 the warning colour.
Color ProxyCardPainter::delayColorOf(const ColorScheme& s, qint64 delay)
{
    if (delay <= 0)
        return s.error;
    return delay >= 600 ? vantor_ui::ColorSchemeExtension::warning(s) : vantor_ui::ColorSchemeExtension::success(s);
}

// The card type sets the height of the content. With line heights of 20 (subheadline), 18
// (footnote) and 16 (caption2), compact needs 20 + 8 + 18 = 46, standard 40 + 8 + 18 = 66 and
// loose 40 + 8 + (18 + 6 + 16) = 88. The name always gets its full slot, even when it fills one
// line of two.
ProxyCardPainter::Boxes ProxyCardPainter::boxesOf(const QRectF& cell, const ProxyCardLook& look)
{
    Boxes b;
    const bool compact = look.cardType == models::ProxyCardType::compact;
    const bool loose = look.cardType == models::ProxyCardType::loose;
    const double nameH = compact ? m_lines.subheadline : 2 * m_lines.subheadline;
    const double bodyH = loose ? m_lines.footnote + 6 + m_lines.caption2 : m_lines.footnote;
    const double contentH = nameH + 8 + bodyH;
    // Centres the content in the cell. In a cell that is too low the offset stays at 0, so the
    // content runs over the bottom edge and never over the top.
    const double top = cell.top() + std::max(0.0, (cell.height() - contentH) / 2);
    b.content = QRectF(cell.left() + kInset, top, std::max(0.0, cell.width() - 2 * kInset), contentH);
    const bool badge = look.status.selected || look.status.preferred;
    // The name gives up 26 pixels (22 + 4) only when a badge is drawn. The badge box is filled in
    // either way, and paint() uses it under this same condition.
    const double nameW = std::max(0.0, b.content.width() - (badge ? kBadge + 4 : 0));
    b.name = QRectF(b.content.left(), top, nameW, nameH);
    b.badge = QRectF(b.content.right() - kBadge, top + (m_lines.subheadline - kBadge) / 2, kBadge, kBadge);
    b.body = QRectF(b.content.left(), top + nameH + 8, b.content.width(), bodyH);
    const double d = m_lines.caption2;
    const QString text = look.status.phase ? QString() : l10n::delayText(look.status.delay).value_or(QString());
    // Without a text, which is the case during a test phase or before any result, the display is a
    // square of side d for a spinner or glyph. Otherwise the text is measured at a width of 10000
    // so that nothing cuts it, and rounded up.
    const double delayW = text.isEmpty() ? d : std::ceil(m_delay.get(text, 1e4).size.width());
    if (loose) {
        b.type = QRectF(b.body.left(), b.body.top(), b.body.width(), m_lines.footnote);
        b.delay = QRectF(b.body.left(), b.body.top() + m_lines.footnote + 6, std::min(delayW, b.body.width()), d);
        b.delayAtEnd = false;
    } else {
        // The delay takes its width first and the type gets the rest: in a body 100 wide, a delay
        // of 40 leaves 100 - 40 - 8 = 52 for the type.
        const double w = std::min(delayW, b.body.width());
        b.delay = QRectF(b.body.right() - w, b.body.top() + (m_lines.footnote - d) / 2, w, d);
        b.type = QRectF(b.body.left(), b.body.top(), std::max(0.0, b.body.width() - w - 8), m_lines.footnote);
    }
    return b;
}

// Follows the status as well as the cell, because the box is as wide as the text shown. A 16 pixel
// square becomes a target of 24 by 24.
QRectF ProxyCardPainter::delayRectOf(const QRectF& cell, const ProxyCardLook& look)
{
    // A little slack around the small display makes it an easy target.
    return boxesOf(cell, look).delay.adjusted(-4, -4, 4, 4);
}

void ProxyCardPainter::paint(QPainter& p, const QRectF& cell, const ProxyCardLook& look, const ColorScheme& s,
                             vantor_ui::SurfaceLevel level, double spinnerPhase)
{
    const Boxes b = boxesOf(cell, look);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const vantor_ui::AppShape shape = vantor_ui::AppShape::all(kRadius);
    Color fill = vantor_ui::colorOf(vantor_ui::raised(level), s);
    // The tints stack: selection first, then press or hover over it. Press wins over hover, so a
    // card that is both gets 10 %, not 14 %.
    if (look.status.selected)
        fill = Color::lerp(fill, s.primary, 0.14);
    if (look.pressed)
        fill = Color::lerp(fill, s.onSurface, 0.1);
    else if (look.hovered)
        fill = Color::lerp(fill, s.onSurface, 0.04);
    const QColor border = look.status.selected ? s.primary.withAlpha(0.55).toQColor() : QColor(Qt::transparent);
    // The rounded outline costs a curve flattening and an antialiased fill per card and frame.
    auto background = [&shape, cell, fill, border, selected = look.status.selected](QPainter& q) {
        // Set on q itself, since q need not be the painter that got the hint above.
        q.setRenderHint(QPainter::Antialiasing);
        shape.fill(q, cell, fill.toQColor());
        if (selected) {
            q.setPen(QPen(border, 1.5));
            q.setBrush(Qt::NoBrush);
            // A pen 1.5 wide, centred on a path inset by 0.75, covers exactly the outer 1.5 pixels
            // and stays inside the cell.
            q.drawPath(shape.insetPath(cell, 0.75));
        }
    };
    // Inside the corners and the selection border the card is one colour: filled, not blended.
    const PaintedPieces::Solid inside{fill.toQColor(), look.status.selected ? 1.5 : 0.0,
                                      vantor_ui::cornerExtent(kRadius, std::min(cell.width(), cell.height()))};
    // The key holds every colour the background uses, and its leading 0 keeps it apart from the
    // bolt's 1. When the piece cannot be painted this way, it is drawn directly.
    if (!m_pieces.paint(p, cell, {0, quint64(fill.toQColor().rgba64()), quint64(border.rgba64()), 0, {}}, background,
                        inside))
        background(p);

    // Name, cut with an ellipsis after its lines.
    vantor_ui::TextLayoutCache& names = look.cardType == models::ProxyCardType::compact ? m_name1 : m_name2;
    p.setPen(s.onSurface.toQColor());
    {
        const auto& e = names.get(look.name, b.name.width());
        const int lineCount = std::max(1, e.lineCount());
        const double natural = e.size.height() / lineCount;
        e.draw(p, b.name.topLeft() + QPointF(0, (m_lines.subheadline - natural) / 2));
    }

    // Badge: the pin of a computed group (tinted unless it is also the current choice), else the check.
    if (look.status.preferred || look.status.selected) {
        const bool tinted = look.status.preferred && !look.status.selected;
        p.setPen(Qt::NoPen);
        p.setBrush((tinted ? s.primary.withAlpha(0.14) : s.primary).toQColor());
        p.drawEllipse(b.badge);
        const double g = kBadge - 6;
        const QRectF box(b.badge.center() - QPointF(g / 2, g / 2), QSizeF(g, g));
        vantor_ui::paintGlyph(p, look.status.preferred ? pinGlyph() : checkMarkGlyph(), box,
                              tinted ? s.primary : s.onPrimary, 1.0);
    }

    // The type (or the loose card's description) at 80 % of the text colour.
    p.setPen(s.onSurface.withAlpha(0.8).toQColor());
    {
        const QString text = look.cardType == models::ProxyCardType::loose ? look.status.description : look.type;
        const auto& e = m_type.get(text, b.type.width());
        const double natural = e.size.height() / std::max(1, e.lineCount());
        e.draw(p, b.type.topLeft() + QPointF(0, (m_lines.footnote - natural) / 2));
    }

    // The delay display.
    const double d = m_lines.caption2;
    // The phase is tested before the delay, so an older result stays hidden while a new test is
    // queued or running. boxesOf drops the text for the same reason.
    const QRectF square(b.delayAtEnd ? b.delay.right() - d : b.delay.left(), b.delay.top(), d, d);
    if (look.status.phase == providers::DelayTestPhase::running) {
        vantor_ui::ActivityPaint::paintArc(p, square, spinnerPhase, s.onSurfaceVariant, false);
    } else if (look.status.phase == providers::DelayTestPhase::queued) {
        vantor_ui::paintGlyph(p, clockGlyph(), square, s.onSurfaceVariant.withAlpha(0.38), 0.0);
    } else if (!look.status.delay) {
        const Color color = look.delayHovered ? s.primary : s.onSurfaceVariant;
        const double glyphFill = look.delayHovered ? 1.0 : 0.0;
        auto bolt = [square, color, glyphFill](QPainter& q) { vantor_ui::paintGlyph(q, boltGlyph(), square, color, glyphFill); };
        if (!m_pieces.paint(p, square, {1, quint64(color.toQColor().rgba64()), 0, glyphFill, {}}, bolt))
            bolt(p);
    } else {
        const QString text = l10n::delayText(look.status.delay).value_or(QString());
        p.setPen(delayColorOf(s, *look.status.delay).toQColor());
        const auto& e = m_delay.get(text, b.delay.width() + 1);
        e.draw(p, b.delay.topLeft() + QPointF(0, (d - e.size.height()) / 2));
    }
    // Focus is not part of the background's key, so both rings are drawn on p at the end, over
    // everything else.
    if (look.focused) {
        p.setPen(QPen(vantor_ui::focusRingSide(s).color.toQColor(), vantor_ui::focusRingSide(s).width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape.insetPath(cell, 1));
    }
    if (look.delayFocused) {
        p.setPen(QPen(vantor_ui::focusRingSide(s).color.toQColor(), vantor_ui::focusRingSide(s).width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b.delay.adjusted(-3, -2, 3, 2), 4, 4);
    }
    p.restore();
}

} // namespace kolven::views::proxies
