/*
 * Serves repeated drawings from a bounded image cache. A call works out the device rectangle and
 * its quantised phase, looks the piece up or renders it through the callback, then copies it to
 * the painter in device pixels. The list holds the images in order of use and the hash holds
 * iterators into it, so both must change together.
 */
#include "views/proxies/painted_pieces.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kolven::views::proxies {

// At least one piece is needed: with a limit of 0, eviction would read the back of an empty list.
PaintedPieces::PaintedPieces(int limit) : m_limit(std::max(1, limit)) {}

// On a hit neither draw nor solid is consulted, so whatever they depend on, the solid's colour and
// insets included, must be part of look.
bool PaintedPieces::paint(QPainter& p, const QRectF& rect, const Look& look, const std::function<void(QPainter&)>& draw,
                          const std::optional<Solid>& solid)
{
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0)
        return false;
    const double sx = t.m11();
    const double sy = t.m22();
    // A logical pixel of slack takes antialiased edges and strokes that reach past the rect.
    const QRectF device = t.mapRect(rect.adjusted(-1, -1, 1, 1));
    // Quarter-pixel phases: scrolling reuses a handful of images instead of one per offset.
    const double qx = std::floor(device.left() * 4) / 4;
    const double qy = std::floor(device.top() * 4) / 4;
    // A left edge at 10.6 becomes 10.5: origin 10, phase 0.5, key value 2. Using floor keeps the
    // phase within 0 to 0.75 for negative positions too.
    const QPoint origin(int(std::floor(qx)), int(std::floor(qy)));
    const QPointF phase(qx - origin.x(), qy - origin.y());
    const QSize size(int(std::ceil(device.width() + phase.x())) + 1, int(std::ceil(device.height() + phase.y())) + 1);
    if (size.width() <= 0 || size.height() <= 0 || qint64(size.width()) * size.height() > 4'000'000)
        return false;
    const Key key{look, sx, sy, rect.size(), int(phase.x() * 4), int(phase.y() * 4)};
    auto found = m_index.constFind(key);
    std::list<Piece>::iterator it;
    if (found != m_index.constEnd()) {
        it = *found;
        // Splicing relinks the node without moving it, so the iterators stored in the index stay
        // valid.
        m_pieces.splice(m_pieces.begin(), m_pieces, it);
    } else {
        if (int(m_pieces.size()) >= m_limit) {
            // The index entry goes first, since its key is read from the node about to be
            // destroyed.
            m_index.remove(m_pieces.back().key);
            m_pieces.pop_back();
        }
        Piece piece;
        piece.key = key;
        piece.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        piece.image.fill(Qt::transparent);
        {
            QPainter ip(&piece.image);
            ip.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            // The piece's own place, moved to the cached phase.
            ip.setTransform(t * QTransform::fromTranslate(phase.x() - device.left(), phase.y() - device.top()));
            draw(ip);
        }
        if (solid) {
            // The rect in image pixels, and the part of it the solid colour covers whole.
            const double left = phase.x() + sx;
            const double top = phase.y() + sy;
            const double right = left + rect.width() * sx;
            const double bottom = top + rect.height() * sy;
            // Bounds round inwards so that partly covered edge pixels stay in the rim. At scale 2,
            // phase 0.5, width 100 and bend 12, left is 2.5 and right 202.5, giving columns 27 to
            // 178. A rect too small for its insets leaves inside empty, and the whole image is
            // blended.
            const int l = std::clamp(int(std::ceil(left + solid->bend * sx)), 0, size.width());
            const int r = std::clamp(int(std::floor(right - solid->bend * sx)), l, size.width());
            const int tp = std::clamp(int(std::ceil(top + solid->rim * sy)), 0, size.height());
            const int b = std::clamp(int(std::floor(bottom - solid->rim * sy)), tp, size.height());
            if (r > l && b > tp) {
                piece.inside = QRect(l, tp, r - l, b - tp);
                piece.insideColor = solid->color;
                // Full-height strips left and right, with top and bottom strips between them, so
                // no pixel is blended twice.
                piece.rim = {QRect(0, 0, l, size.height()), QRect(r, 0, size.width() - r, size.height()),
                             QRect(l, 0, r - l, tp), QRect(l, b, r - l, size.height() - b)};
            }
        }
        m_pieces.push_front(std::move(piece));
        it = m_pieces.begin();
        m_index.insert(key, it);
    }
    // Taking the world transform out of t leaves the device's own part; its inverse then cancels
    // that part, making one unit one device pixel.
    p.save();
    // Device pixels without dropping the device's own scale (resetTransform would).
    p.setWorldTransform((p.worldTransform().inverted() * t).inverted());
    if (it->inside.isEmpty()) {
        p.drawImage(origin, it->image);
    } else {
        for (const QRect& piece : it->rim)
            if (!piece.isEmpty())
                p.drawImage(origin + piece.topLeft(), it->image, piece);
        p.fillRect(it->inside.translated(origin), it->insideColor);
    }
    p.restore();
    return true;
}

} // namespace kolven::views::proxies
