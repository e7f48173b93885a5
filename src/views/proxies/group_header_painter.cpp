/*
 * Lays out, hit-tests and paints the header of a proxy group. One layout function turns the
 * header's rectangle and look into boxes, and hit-testing, part lookup and painting all use it, so
 * a click lands on what is drawn there. refresh() has to run under the kit's scopes before any of
 * these, since it sets the fonts, line heights and scale they use. Because a pinned header
 * repaints while scrolling, shadows, decoded icons, shapes and glyphs are kept as images, under
 * keys built from what they depend on.
 */
#include "views/proxies/group_header_painter.h"

#include "l10n/app_localizations.h"
#include "ui/target_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/measure.h"
#include "views/proxies/proxies_glyphs.h"

#include <QByteArray>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace kolven::views::proxies {

using vantor_ui::AppRadius;
using vantor_ui::AppShape;
using vantor_ui::AppTextStyle;
using vantor_ui::Color;
using vantor_ui::SurfaceLevel;

std::vector<FloatingShadow> floatingShadows(bool dark, double lift)
{
    const double k = dark ? 3 : 1;
    // A wide soft layer and a tight one, both scaled by lift and three times as strong in the
    // dark. In the light at lift 1 the opacities are 0.08 and 0.04; in the dark at lift 0.5 they
    // are 0.12 and 0.06. The largest blur, 16, and offset, 4, are repeated in paintShadow()'s
    // reach and have to change together with it.
    return {{0.08 * k * lift, QPointF(0, 4), 16}, {0.04 * k * lift, QPointF(0, 1), 3}};
}

SurfaceLevel headerLevelOf(double floating, bool dark, SurfaceLevel surrounding)
{
    // Any value above 0 switches the level at once; there is no blend between the resting and the
    // floating level.
    if (floating > 0)
        return dark ? SurfaceLevel::block : SurfaceLevel::card;
    return vantor_ui::raised(surrounding);
}

AppShape headerShapeOf(double radius, bool unfoldCompleted, double floating)
{
    // Once unfolding is complete the second radius follows floating: with radius 24 it is 0 at
    // rest, 12 at 0.5 and 24 when fully floating. Before that both radii are full.
    return AppShape::vertical(radius, unfoldCompleted ? floating * radius : radius);
}

GroupHeaderPainter::GroupHeaderPainter(QWidget* context)
    : m_context(context), m_name({}, 1, 1024), m_selected({}, 1, 1024), m_type({}, 1, 64), m_pieces(64)
{
    // A painter made before its widget stands under the kit's scopes measures once it does:
    // its widget calls refresh() when placed.
    if (vantor_ui::MeasureScope::ScopeType::maybeOf(m_context, false))
        refresh();
}

void GroupHeaderPainter::refresh()
{
    auto measure = vantor_ui::MeasureScope::of(m_context, false);
    m_scale = vantor_ui::adaptiveScaleOf(m_context);
    m_callout = measure->textHeight(AppTextStyle::callout);
    m_caption1 = measure->textHeight(AppTextStyle::caption1);
    const double scale = measure->textScale();
    m_name.setFont(vantor_ui::textStyleOf(AppTextStyle::callout, m_context, true).toFont(scale));
    const QFont caption = vantor_ui::textStyleOf(AppTextStyle::caption1, m_context, true).toFont(scale);
    m_selected.setFont(caption);
    m_type.setFont(caption);
    // The keys of the pieces hold colours, sizes and text but no font, so a monogram drawn in the
    // old font would survive a change. The shadow images need no clearing, as their key carries
    // the scale, size and radii.
    m_pieces.clear();
}

GroupHeaderPainter::Boxes GroupHeaderPainter::boxesOf(const QRectF& header, const GroupHeaderLook& look)
{
    // Boxes that a look does not use stay null rectangles. For an unfolded header of 300 by 60 at
    // the origin, inner spans 4 to 296 and the row 10 to 290 across; fold then starts at 258, test
    // at 220 and scroll at 188, and all three sit at y 14.
    Boxes b;
    b.inner = header.adjusted(4, 4, -4, -4);
    const QRectF row = b.inner.adjusted(6, 6, -6, -6);
    const double h = row.height();
    const double button = 32;
    const double by = row.center().y() - button / 2;
    b.fold = QRectF(row.right() - button, by, button, button);
    double end = b.fold.left() - 6;
    if (look.unfolded) {
        b.test = QRectF(end - button, by, button, button);
        b.scroll = QRectF(b.test.left() - button, by, button, button);
        end = b.scroll.left();
    } else {
        // The huge limit keeps the type name from being shortened, so the group name gives way to
        // it. Rounding up avoids a box a fraction too narrow.
        const double w = std::ceil(m_type.get(look.typeName, 1e4).size.width());
        b.typeName = QRectF(end - w, row.center().y() - m_caption1 / 2, w, m_caption1);
        end = b.typeName.left();
    }
    double start = row.left();
    switch (look.iconStyle) {
    case models::ProxiesIconStyle::hidden:
        // The name starts 4 from the header's card edge.
        start = b.inner.left() + 4;
        break;
    case models::ProxiesIconStyle::plain:
        b.icon = QRectF(start + 2, row.top(), h, h);
        start = b.icon.right() + 10;
        break;
    case models::ProxiesIconStyle::filled:
        b.icon = QRectF(start, row.top(), h, h);
        start = b.icon.right() + 12;
        break;
    }
    // Leaves a gap of 8 before the right-hand parts. With a filled icon from 10 to 50 the text
    // starts at 62, and with scroll at 188 it gets 118; a header too narrow for that gets 0
    // instead of a negative width.
    const double textW = std::max(0.0, end - 8 - start);
    // A name of blanks counts as no selection. The group name is then centred alone, and the zero
    // height of the selected box tells paint() to skip that line.
    const bool hasSelection = !look.selectedName.trimmed().isEmpty();
    const double textH = hasSelection ? m_callout + 2 + m_caption1 : m_callout;
    const double top = row.center().y() - textH / 2;
    b.name = QRectF(start, top, textW, m_callout);
    b.selected = QRectF(start, top + m_callout + 2, textW, hasSelection ? m_caption1 : 0);
    return b;
}

std::optional<HeaderPart> GroupHeaderPainter::partAt(const QRectF& header, const GroupHeaderLook& look,
                                                     const QPointF& pos)
{
    if (!header.contains(pos))
        return std::nullopt;
    const Boxes b = boxesOf(header, look);
    // Parts are tested before the card, which takes whatever is left, including the margin of 4
    // around inner. QRectF::contains() accepts the edges, so on the edge shared by scroll and test
    // the first one asked, scroll, wins.
    if (b.fold.contains(pos))
        return HeaderPart::fold;
    if (look.unfolded && b.scroll.contains(pos))
        return HeaderPart::scrollToSelected;
    if (look.unfolded && b.test.contains(pos))
        return HeaderPart::delayTest;
    return HeaderPart::card;
}

QRectF GroupHeaderPainter::partRect(const QRectF& header, const GroupHeaderLook& look, HeaderPart part)
{
    // For a folded header the scroll and test parts come back as null rectangles, and the card
    // gives inner, not the whole header.
    const Boxes b = boxesOf(header, look);
    switch (part) {
    case HeaderPart::fold: return b.fold;
    case HeaderPart::scrollToSelected: return b.scroll;
    case HeaderPart::delayTest: return b.test;
    case HeaderPart::card: break;
    }
    return b.inner;
}

const QImage* GroupHeaderPainter::iconImage(const QString& icon)
{
    // Inline images only; an address of a remote image shows the monogram here.
    if (!icon.startsWith(QLatin1String("data:")))
        return nullptr;
    // The result points into m_images, which a later call may clear, so it must be used at once
    // and not stored.
    auto it = m_images.find(icon);
    if (it == m_images.end()) {
        QImage image;
        const qsizetype comma = icon.indexOf(QLatin1Char(','));
        // In "data:image/png;base64,AAAA" the part before the comma is the description and the
        // rest the payload. Without the base64 mark the image stays null.
        if (comma > 0 && icon.left(comma).contains(QLatin1String(";base64"))) {
            const QByteArray bytes = QByteArray::fromBase64(icon.mid(comma + 1).toLatin1());
            // Only the description is searched, as the letters svg may turn up by chance in a
            // base64 payload.
            if (icon.left(comma).contains(QLatin1String("svg"))) {
                QSvgRenderer svg(bytes);
                if (svg.isValid()) {
                    // A vector icon is rendered once at 96 by 96 and scaled to its box when
                    // painted.
                    image = QImage(96, 96, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                    QPainter ip(&image);
                    svg.render(&ip);
                }
            } else {
                image.loadFromData(bytes);
            }
        }
        // The whole map is dropped when it has grown past 256 entries. This comes before the
        // insert, so the iterator taken below stays valid.
        if (m_images.size() > 256)
            m_images.clear();
        // A failed decode is stored as a null image too, so a broken icon is not decoded again at
        // each paint.
        it = m_images.insert(icon, image);
    }
    return it->isNull() ? nullptr : &*it;
}

namespace {

// A few widening translucent outlines stand in for the blurred shadow.
void paintHeaderShadowLayers(QPainter& p, const QRectF& header, const AppShape& shape, const Color& shadow, bool dark,
                             double lift)
{
    // Subtracted from each layer, so no shadow lies under the header itself. The cached image
    // relies on this when it leaves its middle out.
    const QPainterPath outline = shape.path(header);
    for (const FloatingShadow& sh : floatingShadows(dark, lift)) {
        const int steps = sh.blur > 8 ? 6 : 3;
        for (int i = steps; i >= 1; --i) {
            // For a blur of 16 the six outlines grow by 8, 6.7, 5.3, 4, 2.7 and 1.3. Each carries
            // a sixth of the opacity, so they add up near the header's edge and thin out outwards.
            const double grow = sh.blur / 2 * i / steps;
            QPainterPath path = shape.path(header.adjusted(-grow, -grow, grow, grow).translated(sh.offset));
            p.fillPath(path.subtracted(outline), shadow.withAlpha(sh.opacity / steps).toQColor());
        }
    }
}

} // namespace

void GroupHeaderPainter::paintShadow(QPainter& p, const QRectF& header, const AppShape& shape,
                                     const Color& shadow, bool dark, double lift)
{
    // The layers cost a path subtraction and a large fill each, and the pinned header paints
    // them on every scroll frame: they are drawn once into an image and blitted after. Only
    // plain scaled and translated painters take the image, placed on the same device-pixel
    // phase, so it matches the direct drawing.
    const QTransform t = p.deviceTransform();
    // Rotation, shear and perspective have a type above TxScale. Mirroring passes as a scale, so
    // the signs are tested separately.
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) {
        paintHeaderShadowLayers(p, header, shape, shadow, dark, lift);
        return;
    }
    // Half the largest blur plus the largest offset of floatingShadows(), here 12; a smaller value
    // would cut the shadow off at the image's edge.
    const double reach = 16.0 / 2 + 4;   // the widest layer's growth and its offset
    const QRectF device = t.mapRect(header.adjusted(-reach, -reach, reach, reach + 4));
    // The image starts on a whole device pixel and the remainder goes into the phase: a left edge
    // at 10.25 gives origin 10 and phase 0.25.
    const QPoint origin(int(std::floor(device.left())), int(std::floor(device.top())));
    const QSize size(int(std::ceil(device.right())) - origin.x() + 1, int(std::ceil(device.bottom())) - origin.y() + 1);
    // The product is taken in 64 bits so it cannot overflow. At 4 bytes a pixel the limit keeps
    // one image to 64 million bytes.
    if (size.width() <= 0 || size.height() <= 0 || qint64(size.width()) * size.height() > 16'000'000) {
        paintHeaderShadowLayers(p, header, shape, shadow, dark, lift);
        return;
    }
    const QPointF phase(device.left() - origin.x(), device.top() - origin.y());
    // Holds what the drawing depends on, and of the position just the fraction of a pixel. A
    // header scrolled by whole device pixels therefore finds its image again, while another lift,
    // colour or scale gets a new one.
    ShadowKey key{t.m11(), t.m22(), header.size(), phase, shape.radius, quint64(shadow.toQColor().rgba64()), dark, lift};
    auto it = std::find_if(m_shadows.begin(), m_shadows.end(), [&](const ShadowImage& e) { return e.key == key; });
    if (it == m_shadows.end()) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // Lives in its own block so that painting has ended before the image is moved into the
            // cache.
            QPainter ip(&image);
            ip.setRenderHint(QPainter::Antialiasing);
            // QTransform products apply the left factor first: the header is mapped to device
            // pixels and then shifted so that origin becomes the image's corner.
            ip.setTransform(t * QTransform::fromTranslate(-origin.x(), -origin.y()));
            paintHeaderShadowLayers(ip, header, shape, shadow, dark, lift);
        }
        // A handful of shapes are pinned at a time; the lift easing in or out passes through a few more.
        // Inside the outline the image is empty: only the frame around it is blitted. The
        // sides take the corners (as far as they bend, and a pixel of edge), the bands above
        // and below the straight edges between them.
        const QRectF inner = t.mapRect(header).translated(-origin.x(), -origin.y());
        const double bend = t.m11() * vantor_ui::cornerExtent(std::max({shape.radius.topLeft, shape.radius.topRight,
                                                                shape.radius.bottomRight, shape.radius.bottomLeft}),
                                                       std::min(header.width(), header.height())) + 1;
        // Rounding goes towards the middle, so partly covered edge pixels stay in the frame. The
        // clamps keep right at or past left when the corners meet, which leaves the bands between
        // them empty.
        const int left = std::clamp(int(std::ceil(inner.left() + bend)), 0, size.width());
        const int right = std::clamp(int(std::floor(inner.right() - bend)), left, size.width());
        const int top = std::clamp(int(std::ceil(inner.top())), 0, size.height());
        const int bottom = std::clamp(int(std::floor(inner.bottom())), top, size.height());
        ShadowImage cached{key, std::move(image), {}};
        // The pieces do not overlap, which matters because a translucent pixel drawn twice would
        // come out darker. A 300 by 60 header at scale 1 on whole pixels makes an image of 325 by
        // 89; with a bend of 25 the sides are 37 and 38 wide at full height, and the bands between
        // them are 250 wide, 12 high above and 17 below.
        cached.pieces = {QRect(0, 0, left, size.height()), QRect(right, 0, size.width() - right, size.height()),
                         QRect(left, 0, right - left, top), QRect(left, bottom, right - left, size.height() - bottom)};
        // The newest image is at the front, so the one dropped at 24 is the one unused for
        // longest.
        if (m_shadows.size() >= 24)
            m_shadows.pop_back();
        m_shadows.insert(m_shadows.begin(), std::move(cached));
        it = m_shadows.begin();
    } else if (it != m_shadows.begin()) {
        // Moves the image just found to the front and shifts those before it back by one, keeping
        // their order.
        std::rotate(m_shadows.begin(), it, it + 1);
        it = m_shadows.begin();
    }
    p.save();
    // Device pixels without dropping the device's own scale (resetTransform would).
    p.setWorldTransform((p.worldTransform().inverted() * t).inverted());
    for (const QRect& piece : it->pieces)
        if (!piece.isEmpty())
            p.drawImage(origin + piece.topLeft(), it->image, piece);
    p.restore();
}

void GroupHeaderPainter::paint(QPainter& p, const QRectF& header, const GroupHeaderLook& look,
                               const vantor_ui::ColorScheme& s, bool dark, SurfaceLevel surrounding,
                               double spinnerPhase)
{
    const Boxes b = boxesOf(header, look);
    const double r = radius();
    const SurfaceLevel level = headerLevelOf(look.floating, dark, surrounding);
    const AppShape shape = headerShapeOf(r, look.unfoldCompleted, look.floating);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Painted first, so the header's own fill comes on top of it.
    if (look.lift > 0)
        paintShadow(p, header, shape, s.shadow, dark, look.lift);
    // The shapes, glyphs and monogram are blitted from images drawn once per look, size and
    // phase: a pinned header paints on every scroll frame.
    const auto colorKey = [](const Color& c) { return quint64(c.toQColor().rgba64()); };
    // When the cache does not take a piece it is drawn directly. Whatever draw depends on has to
    // be in the box or the key, or be followed by m_pieces.clear() as the font is; otherwise an
    // outdated image would be shown. The numbers 0 to 8 keep the kinds of piece apart.
    const auto piece = [&](const QRectF& box, PaintedPieces::Look key, const std::function<void(QPainter&)>& draw,
                           const std::optional<PaintedPieces::Solid>& solid = std::nullopt) {
        if (!m_pieces.paint(p, box, key, draw, solid))
            draw(p);
    };
    const auto shapePiece = [&](const AppShape& outline, const QRectF& box, const Color& color, int kind) {
        const QColor fill = color.toQColor();
        const AppRadius& rr = outline.radius;
        const double widest = std::max({rr.topLeft, rr.topRight, rr.bottomRight, rr.bottomLeft});
        // The four radii are packed into two key fields. The top ones go in 64ths into the halves
        // of an integer, 24 becoming 1536, and the bottom ones into one double, 24 and 24 becoming
        // 98328.
        piece(box,
              {kind, colorKey(color), quint64(std::llround(rr.topLeft * 64)) << 32 | quint64(std::llround(rr.topRight * 64)),
               rr.bottomLeft * 4096 + rr.bottomRight, {}},
              [&outline, box, fill](QPainter& q) { outline.fill(q, box, fill); },
              PaintedPieces::Solid{fill, 0, vantor_ui::cornerExtent(widest, std::min(box.width(), box.height()))});
    };
    shapePiece(shape, header, vantor_ui::colorOf(level, s), 0);

    // The inner card: invisible at rest (same level), tinted under the pointer.
    if (look.hovered == HeaderPart::card || (look.pressed && look.hovered == HeaderPart::card)) {
        // The card lies 4 inside the header, so a radius smaller by 4 lets its corners run
        // parallel to the outer ones. Small radii end at 0.
        const AppShape inner = AppShape::all(std::max(0.0, r - 4));
        inner.fill(p, b.inner, s.onSurface.withAlpha(look.pressed ? 0.08 : 0.04).toQColor());
    }

    // Icon.
    if (look.iconStyle != models::ProxiesIconStyle::hidden) {
        const QImage* image = iconImage(look.icon);
        QRectF iconBox = b.icon;
        Color iconColor = s.primary;
        if (look.iconStyle == models::ProxiesIconStyle::filled) {
            const double inset = 6 * m_scale;
            // The tile lies 10 inside the header, the 4 and 6 taken off in boxesOf(), and its
            // radius shrinks by as much: 14 at scale 1.
            const AppShape tile = AppShape::all(std::max(0.0, 24 * m_scale - 10));
            shapePiece(tile, b.icon, vantor_ui::colorOf(vantor_ui::raised(level), s), 1);
            iconBox = b.icon.adjusted(inset, inset, -inset, -inset);
            iconColor = s.onSurfaceVariant;
        }
        if (image) {
            // The icon string itself is in the key, so two groups share an image only when their
            // icons are equal.
            piece(iconBox, {2, 0, 0, 0, look.icon}, [iconBox, image](QPainter& q) {
                // Scaled to the box: without filtering the icon's edge comes out jagged.
                q.setRenderHint(QPainter::SmoothPixmapTransform);
                q.drawImage(iconBox, *image);
            });
        } else {
            const QString mark = ui::groupMonogramMark(look.name);
            // The monogram's circle takes the smaller side and is centred, so it stays round in a
            // box that is not square.
            const double d = std::min(iconBox.width(), iconBox.height());
            const QRectF circle(iconBox.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
            QFont f = m_name.font();
            // Half the circle's diameter, so 14 pixels for a circle of 28, and never below 8.
            f.setPixelSize(std::max(8, int(d * 0.5)));
            f.setWeight(QFont::DemiBold);
            piece(circle, {3, colorKey(iconColor), 0, 0, mark}, [circle, f, iconColor, &mark](QPainter& q) {
                q.setPen(Qt::NoPen);
                q.setBrush(iconColor.withAlpha(0.14).toQColor());
                q.drawEllipse(circle);
                q.setFont(f);
                q.setPen(iconColor.toQColor());
                q.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, mark);
            });
        }
    }

    // Name and selection, plain text with ellipsis.
    p.setPen(s.onSurface.toQColor());
    {
        const auto& e = m_name.get(look.name, b.name.width());
        // The text is centred in the measured line height, so a layout a little taller or shorter
        // than that does not shift the line.
        e.draw(p, b.name.topLeft() + QPointF(0, (m_callout - e.size.height()) / 2));
    }
    if (b.selected.height() > 0) {
        p.setPen(s.onSurfaceVariant.toQColor());
        const auto& e = m_selected.get(look.selectedName.trimmed(), b.selected.width());
        e.draw(p, b.selected.topLeft() + QPointF(0, (m_caption1 - e.size.height()) / 2));
    }

    // Yields just the fill colour. As that colour enters the piece's key, the resting, hovered and
    // pressed states each have their own image.
    auto button = [&](const QRectF& box, HeaderPart part) {
        const Color base = vantor_ui::colorOf(vantor_ui::raised(level), s);
        Color fill = look.hovered == part ? Color::lerp(base, s.onSurface, look.pressed ? 0.1 : 0.05) : base;
        return fill;
    };
    if (look.unfolded) {
        // One joined pill of the two actions.
        const QRectF pill = b.scroll.united(b.test);
        // The pill is asked about as the card, so it is tinted along with a hovered card. Hovering
        // one of its halves leaves it at the base colour, and the loop below tints that half
        // alone.
        shapePiece(AppShape::all(pill.height() / 2), pill, button(pill, HeaderPart::card), 4);
        for (HeaderPart part : {HeaderPart::scrollToSelected, HeaderPart::delayTest})
            if (look.hovered == part) {
                const QRectF box = part == HeaderPart::scrollToSelected ? b.scroll : b.test;
                AppShape::all(box.height() / 2).fill(p, box, s.onSurface.withAlpha(look.pressed ? 0.1 : 0.05).toQColor());
            }
        const double g19 = 19;
        const QRectF scrollBox(b.scroll.center() - QPointF(g19 / 2, g19 / 2), QSizeF(g19, g19));
        piece(scrollBox, {5, colorKey(s.onSurface), 0, 0, {}},
              [scrollBox, &s](QPainter& q) { vantor_ui::paintGlyph(q, crosshairGlyph(), scrollBox, s.onSurface, 0.0); });
        const double g = 20;
        const QRectF testBox(b.test.center() - QPointF(g / 2, g / 2), QSizeF(g, g));
        // The arc changes with each phase, so it is drawn directly; caching it would fill the
        // pieces with images used once.
        if (look.testing)
            vantor_ui::ActivityPaint::paintArc(p, testBox, spinnerPhase, s.onSurface.withAlpha(0.6), false);
        else
            piece(testBox, {6, colorKey(s.onSurface), 0, 0, {}},
                  [testBox, &s](QPainter& q) { vantor_ui::paintGlyph(q, boltGlyph(), testBox, s.onSurface, 0.0); });
    } else {
        p.setPen(s.onSurfaceVariant.toQColor());
        // One more than the measured width, so rounding cannot make the text that set the width
        // look too long for it.
        const auto& e = m_type.get(look.typeName, b.typeName.width() + 1);
        e.draw(p, b.typeName.topLeft() + QPointF(0, (m_caption1 - e.size.height()) / 2));
    }
    shapePiece(AppShape::all(b.fold.height() / 2), b.fold, button(b.fold, HeaderPart::fold), 7);
    {
        const double g = 20;
        const QRectF box(b.fold.center() - QPointF(g / 2, g / 2), QSizeF(g, g));
        // The chevron goes from 0 to 1 for half a turn, so 0.25 gives 45 degrees. The angle is
        // part of the key, so each step of the animation is an image of its own.
        const double turn = 180 * std::clamp(look.chevron, 0.0, 1.0);
        // The turned glyph stays inside its box's circle, which the piece's slack covers.
        piece(box, {8, colorKey(s.onSurface), 0, turn, {}}, [box, turn, &s](QPainter& q) {
            // Moves the origin to the box's centre and back around the rotation; without that the
            // glyph would swing around the painter's origin.
            q.translate(box.center());
            q.rotate(turn);
            q.translate(-box.center());
            vantor_ui::paintGlyph(q, vantor_ui::Glyphs::chevronDown(), box, s.onSurface, 0.0);
        });
    }
    p.restore();
}

} // namespace kolven::views::proxies
