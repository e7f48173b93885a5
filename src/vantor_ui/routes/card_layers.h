#pragma once

#include <QColor>
#include <QRectF>

class QImage;
class QPainter;
class QPixmap;

namespace vantor_ui {

// Painting of large moving cards (a page's picture, its fill, its shadow) in pieces the raster
// engine fills on the painting thread. It hands any fill of more than about a hundred spans to
// its thread pool, and on a busy machine those wake-ups cost more than the pixels: a card split
// into device-aligned rectangles cut into short bands, plus its four rounded corners through
// small clipped fills, keeps every fill below that while drawing the same pixels. UI thread only.

// Device pixels per logical pixel of what the painter draws into.
[[nodiscard]] double devicePixelScaleOf(const QPainter& p);
// The rectangle with its edges moved to the nearest whole device pixels.
[[nodiscard]] QRectF alignedToDevicePixels(const QPainter& p, const QRectF& rect);

// What fills a card: a colour, or a picture stretched over a target (the picture's pixels
// whatever their device pixel ratio). Nothing outside the target is filled.
struct CardFill {
    QColor color;
    const QPixmap* pixmap = nullptr;
    const QImage* image = nullptr;
    QRectF target;
    // Antialiased corners; a faint shadow does without (a third of the fills).
    bool smoothCorners = true;

    [[nodiscard]] static CardFill of(const QColor& color) { return {color, nullptr, nullptr, {}}; }
    [[nodiscard]] static CardFill of(const QPixmap& picture, const QRectF& target) { return {{}, &picture, nullptr, target}; }
    [[nodiscard]] static CardFill of(const QImage& picture, const QRectF& target) { return {{}, nullptr, &picture, target}; }
    [[nodiscard]] CardFill withHardCorners() const
    {
        CardFill f = *this;
        f.smoothCorners = false;
        return f;
    }
};

// Fills the part of the rounded card (circular radius, continuous corners) that lies inside
// within. The card should be device-aligned (alignedToDevicePixels).
void paintInsideCard(QPainter& p, const QRectF& card, double radius, const QRectF& within, const CardFill& fill);
// Fills what lies outside the card and inside area (a shadow that must not fall under the card).
void paintOutsideCard(QPainter& p, const QRectF& card, double radius, const QRectF& area, const CardFill& fill);
// A soft black shadow under a rounded card: the outline grown by up to spread and moved down by
// up to drop, in passes about one pixel apart, alpha at its darkest.
void paintSoftShadow(QPainter& p, const QRectF& card, double radius, double alpha, double spread, double drop);

} // namespace vantor_ui
