#include "vantor_ui/routes/card_layers.h"

#include "vantor_ui/shapes/app_shape.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>

namespace vantor_ui {

namespace {

// A rectangle or a hard edge fills one span a row; an antialiased corner adds a few more per row.
constexpr int kCardBandRows = 90;
constexpr int kCardCornerBandRows = 24;

// Calls fill once per band of device rows of piece, with that band in logical coordinates.
template <class Fill>
void forCardBands(const QPainter& p, const QRectF& piece, int rows, const Fill& fill)
{
    if (piece.width() <= 0 || piece.height() <= 0)
        return;
    const QTransform t = p.deviceTransform();
    bool invertible = false;
    const QTransform back = t.inverted(&invertible);
    if (!invertible)
        return;
    const QRectF d = t.mapRect(piece);
    const double top = std::floor(d.top() + 0.5);
    const double bottom = std::max(top + 1.0, std::floor(d.bottom() + 0.5));
    for (double y = top; y < bottom; y += rows)
        fill(back.mapRect(QRectF(d.left(), y, d.width(), std::min<double>(rows, bottom - y))).intersected(piece));
}

// Pictures are drawn, not used as brushes: a texture brush repeats and samples its picture on a
// slow path, a drawn picture takes the raster engine's scaling path.
void fillCardRect(QPainter& p, const QRectF& piece, const CardFill& fill)
{
    const bool picture = fill.pixmap || fill.image;
    forCardBands(p, picture ? piece.intersected(fill.target) : piece, kCardBandRows, [&](const QRectF& band) {
        if (!picture) {
            p.fillRect(band, fill.color);
            return;
        }
        p.save();
        p.setClipRect(band, Qt::IntersectClip);
        if (fill.pixmap)
            p.drawPixmap(fill.target, *fill.pixmap, QRectF(QPointF(), QSizeF(fill.pixmap->size())));
        else
            p.drawImage(fill.target, *fill.image, QRectF(QPointF(), QSizeF(fill.image->size())));
        p.restore();
    });
}

// The fill as a brush, its picture's pixels spread over the target.
QBrush cardFillBrush(const CardFill& fill)
{
    if (!fill.pixmap && !fill.image)
        return QBrush(fill.color);
    QBrush brush = fill.pixmap ? QBrush(*fill.pixmap) : QBrush(*fill.image);
    const QSize pixels = fill.pixmap ? fill.pixmap->size() : fill.image->size();
    if (pixels.width() > 0 && pixels.height() > 0) {
        QTransform t;
        t.translate(fill.target.left(), fill.target.top());
        t.scale(fill.target.width() / pixels.width(), fill.target.height() / pixels.height());
        brush.setTransform(t);
    }
    return brush;
}

// The shape filled only where it lies in the square, band by band.
void fillCardCorner(QPainter& p, const QRectF& square, const QPainterPath& shape, const CardFill& fill)
{
    const bool picture = fill.pixmap || fill.image;
    const QBrush brush = cardFillBrush(fill);
    const int rows = fill.smoothCorners ? kCardCornerBandRows : kCardBandRows;
    forCardBands(p, picture ? square.intersected(fill.target) : square, rows, [&](const QRectF& band) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, fill.smoothCorners);
        p.setClipRect(band, Qt::IntersectClip);
        p.fillPath(shape, brush);
        p.restore();
    });
}

// The corner reach of the card, on whole device pixels and at most half its shorter side.
double cardCornerReach(const QPainter& p, const QRectF& card, double radius)
{
    const double half = std::min(card.width(), card.height()) / 2.0;
    const double e = cornerExtent(radius, std::min(card.width(), card.height()));
    if (e <= 0)
        return 0.0;
    const double d = devicePixelScaleOf(p);
    return std::min(half, std::ceil(e * d - 1e-6) / d);
}

struct CardCorner {
    QRectF square;      // the corner's own square of the card
    QPainterPath shape; // the card's outline near that corner
};

// A square of twice the reach has the card's very corners (the corner depends only on the
// radius and the reach), so each corner takes a small outline instead of the whole card's.
std::array<CardCorner, 4> cardCornersOf(const QRectF& card, double radius, double reach)
{
    const QPainterPath around = AppShape::all(radius).path(QRectF(0, 0, 2 * reach, 2 * reach));
    const double l = card.left();
    const double t = card.top();
    const double r = card.right();
    const double b = card.bottom();
    const QPointF places[4][2] = {{{l, t}, {l, t}},
                                  {{r - reach, t}, {r - 2 * reach, t}},
                                  {{l, b - reach}, {l, b - 2 * reach}},
                                  {{r - reach, b - reach}, {r - 2 * reach, b - 2 * reach}}};
    std::array<CardCorner, 4> corners;
    for (int i = 0; i < 4; ++i)
        corners[i] = {QRectF(places[i][0], QSizeF(reach, reach)), around.translated(places[i][1])};
    return corners;
}

} // namespace

double devicePixelScaleOf(const QPainter& p)
{
    const QTransform t = p.deviceTransform();
    const double s = std::hypot(t.m11(), t.m12());
    return s > 0 ? s : 1.0;
}

QRectF alignedToDevicePixels(const QPainter& p, const QRectF& rect)
{
    const QTransform t = p.deviceTransform();
    bool invertible = false;
    const QTransform back = t.inverted(&invertible);
    if (!invertible || !t.isAffine() || t.isRotating())
        return rect;
    const QRectF d = t.mapRect(rect);
    const QRectF snapped(QPointF(std::round(d.left()), std::round(d.top())),
                         QPointF(std::round(d.right()), std::round(d.bottom())));
    return back.mapRect(snapped);
}

void paintInsideCard(QPainter& p, const QRectF& card, double radius, const QRectF& within, const CardFill& fill)
{
    const double e = radius > 0 ? cardCornerReach(p, card, radius) : 0.0;
    const double l = card.left();
    const double t = card.top();
    const double r = card.right();
    const double b = card.bottom();
    fillCardRect(p, QRectF(QPointF(l, t + e), QPointF(r, b - e)).intersected(within), fill);
    if (e <= 0)
        return;
    fillCardRect(p, QRectF(QPointF(l + e, t), QPointF(r - e, t + e)).intersected(within), fill);
    fillCardRect(p, QRectF(QPointF(l + e, b - e), QPointF(r - e, b)).intersected(within), fill);
    for (const CardCorner& c : cardCornersOf(card, radius, e))
        fillCardCorner(p, c.square.intersected(within), c.shape, fill);
}

void paintOutsideCard(QPainter& p, const QRectF& card, double radius, const QRectF& area, const CardFill& fill)
{
    const QRectF pieces[] = {
        QRectF(QPointF(area.left(), area.top()), QPointF(area.right(), card.top())),
        QRectF(QPointF(area.left(), card.bottom()), QPointF(area.right(), area.bottom())),
        QRectF(QPointF(area.left(), card.top()), QPointF(card.left(), card.bottom())),
        QRectF(QPointF(card.right(), card.top()), QPointF(area.right(), card.bottom())),
    };
    for (const QRectF& piece : pieces)
        fillCardRect(p, piece.intersected(area), fill);
    const double e = radius > 0 ? cardCornerReach(p, card, radius) : 0.0;
    if (e <= 0)
        return;
    for (const CardCorner& c : cardCornersOf(card, radius, e)) {
        QPainterPath beside;
        beside.addRect(c.square);
        beside.addPath(c.shape);
        beside.setFillRule(Qt::OddEvenFill);
        fillCardCorner(p, c.square.intersected(area), beside, fill);
    }
}

void paintSoftShadow(QPainter& p, const QRectF& card, double radius, double alpha, double spread, double drop)
{
    if (alpha <= 0 || spread <= 0)
        return;
    // Stacked passes drawn in place of a blur; passes further apart than a pixel read as hard rings.
    const int passes = std::max(1, static_cast<int>(std::ceil(spread)));
    const QColor color = QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha / passes));
    for (int i = passes; i >= 1; --i) {
        const double grow = i * spread / passes;
        const QRectF ring = alignedToDevicePixels(p, card.adjusted(-grow, -grow, grow, grow).translated(0, i * drop / passes));
        paintInsideCard(p, ring, radius + grow, ring, CardFill::of(color).withHardCorners());
    }
}

} // namespace vantor_ui
