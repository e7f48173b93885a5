#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kolven::ui {

struct SearchFrame;

// Where the search pill grows from, in the bar stack's coordinates: the path of the pill's start
// box (from the bar's search control toward the field), the leading button's square in compact
// bars, and the pill's last rectangle once it closed.
struct SearchOrigin {
    static constexpr double kExtent = 44;

    QRectF from;
    QRectF to;
    std::optional<QRectF> leadingSquare;
    bool single = true;
    std::optional<QRectF> field;

    [[nodiscard]] QRectF at(double t) const;
    [[nodiscard]] SearchOrigin withField(const QRectF& rect) const;
    // Horizontal distance from the centre of from to the centre of the field (0 without one).
    [[nodiscard]] double toField() const;
    // first: the first bar control (the search button, or the joined group holding it); lead: the
    // search button inside that group; leading: the bar's leading button.
    [[nodiscard]] static SearchOrigin of(const QRectF& first, const std::optional<QRectF>& lead,
                                         const std::optional<QRectF>& leading);
    bool operator==(const SearchOrigin&) const = default;
};

// The static layout of the bar search layer for a bar of a size.
struct BarSearchLayout {
    static constexpr double kExtent = 44;
    static constexpr double kDesktopFieldWidth = 280;

    double width = 0;
    double gap = 20;
    double top = 0;
    double endLimit = 0;
    bool rightToLeft = false;
    QRectF field;
    QRectF flank;
    std::optional<QRectF> cancel;

    // hasCancel: the compact bar's Cancel control; flankWidth: the controls beside the field.
    [[nodiscard]] static BarSearchLayout of(QSizeF size, double startInset, double endInset, double flankWidth,
                                            bool hasCancel, bool rightToLeft);
    // The E-high box from a to b at the layer's top, mirrored in right-to-left text.
    [[nodiscard]] QRectF place(double a, double b) const;
};

// The total width of flank controls with 8 between neighbours.
[[nodiscard]] double barSearchFlankWidth(int controls);

[[nodiscard]] QRectF lerpRect(const QRectF& a, const QRectF& b, double t);
// The rectangle scaled about its centre by 1 + x * min(0.25, 16 / longest side).
[[nodiscard]] QRectF searchLifted(const QRectF& r, double x);

// The pill's rectangle for a frame: from its start box (on the origin's path, or a button-sized
// box at the field's end without one) toward the field by the growth.
[[nodiscard]] QRectF searchPillRect(const BarSearchLayout& layout, const std::optional<SearchOrigin>& origin,
                                    const SearchFrame& frame);

// Where a flank row of nominal rectangle r sits beside the pill: half a button inside the pill's
// edge at size 0 when the growth is 0, 12 outside it at full size at growth 1. onLeft: it grows
// out of the pill's left edge.
[[nodiscard]] QRectF searchFlankRect(const QRectF& pill, const QRectF& r, bool onLeft, const std::optional<QRectF>& home,
                                     const SearchFrame& frame);

} // namespace kolven::ui
