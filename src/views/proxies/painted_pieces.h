#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <list>
#include <optional>

class QPainter;

namespace kolven::views::proxies {

// Small parts of the proxies list (card outlines, glyphs, monograms) drawn once into an image
// at the device-pixel phase they are blitted at (a quarter of a pixel away at most), so a
// scroll frame blits them instead of flattening curves and shaping text again. A piece with a
// solid inside blends only its rim from the image and fills the inside directly, which costs
// a fraction of blending the whole image. Least recently used pieces go first. UI thread only.
class PaintedPieces final {
public:
    // What the caller's drawing depends on besides the painter's scale, the rect's size and
    // the phase, which the cache adds itself.
    struct Look {
        int kind = 0;
        quint64 a = 0;
        quint64 b = 0;
        double extra = 0;
        QString text;
        bool operator==(const Look&) const = default;
    };
    // The inside of a piece filled with one colour: everything further than `rim` from the
    // straight sides and `bend` from the ends of each side.
    struct Solid {
        QColor color;
        double rim = 0;
        double bend = 0;
    };

    explicit PaintedPieces(int limit);

    // Paints through the cache; false (nothing drawn) when the painter is rotated or sheared,
    // or the piece is too large, so the caller draws directly.
    bool paint(QPainter& p, const QRectF& rect, const Look& look, const std::function<void(QPainter&)>& draw,
               const std::optional<Solid>& solid = std::nullopt);
    void clear()
    {
        m_index.clear();
        m_pieces.clear();
    }
    [[nodiscard]] int size() const { return int(m_pieces.size()); }

private:
    struct Key {
        Look look;
        double scaleX = 1;
        double scaleY = 1;
        QSizeF size;
        int phaseX = 0;
        int phaseY = 0;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed)
    {
        return qHashMulti(seed, k.look.kind, k.look.a, k.look.b, k.look.extra, k.look.text, k.scaleX, k.scaleY,
                          k.size.width(), k.size.height(), k.phaseX, k.phaseY);
    }
    struct Piece {
        Key key;
        QImage image;
        // In image pixels; the rim pieces are blended, the inside filled.
        std::array<QRect, 4> rim;
        QRect inside;
        QColor insideColor;
    };

    int m_limit;
    // Most recently used first.
    std::list<Piece> m_pieces;
    QHash<Key, std::list<Piece>::iterator> m_index;
};

} // namespace kolven::views::proxies
