#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vantor_ui {

// Where an anchored popup goes relative to its anchor.
enum class PopupPlacement {
    overAnchorEnd,   // right edges together, top 8 above the anchor's top
    overAnchorStart, // left edges together, top 8 above the anchor's top
    belowPoint,      // top-left at the anchor's bottom-left, flipped above without room
};

class PopupLayoutDelegate;

// One per route: keeps the popup's top-right corner while its content changes size, as long as
// the inputs of the placement stay the same.
class PopupPin final {
public:
    void hold(const PopupLayoutDelegate& delegate, QSizeF box, QPointF topRight);
    [[nodiscard]] std::optional<QPointF> topRightFor(const PopupLayoutDelegate& delegate, QSizeF box) const;

private:
    std::optional<QRectF> m_anchor;
    QMarginsF m_insets;
    int m_placement = -1;
    std::optional<QRectF> m_avoid;
    QSizeF m_box;
    QPointF m_topRight;
    bool m_held = false;
};

// Places an anchored popup inside the route's area, in the safe area with a 16 margin.
class PopupLayoutDelegate final {
public:
    PopupLayoutDelegate(QRectF anchor, QMarginsF viewInsets, PopupPlacement placement,
                        std::optional<QRectF> avoid, PopupPin* pin);

    // The largest size the popup may take in a box of that size.
    [[nodiscard]] QSizeF maxChildSize(QSizeF box) const;
    // The popup's top-left corner; holds the pin when not pinned.
    [[nodiscard]] QPointF childOffset(QSizeF box, QSizeF child) const;
    [[nodiscard]] bool placesLike(const PopupLayoutDelegate& other) const;

    [[nodiscard]] QRectF anchor() const { return m_anchor; }
    [[nodiscard]] QMarginsF viewInsets() const { return m_insets; }
    [[nodiscard]] PopupPlacement placement() const { return m_placement; }
    [[nodiscard]] std::optional<QRectF> avoid() const { return m_avoid; }
    [[nodiscard]] QMarginsF margins() const;

private:
    QRectF m_anchor;
    QMarginsF m_insets;
    PopupPlacement m_placement;
    std::optional<QRectF> m_avoid;
    PopupPin* m_pin;
};

// A small popup below (or above) a text caret: the code editor's completion list.
class CaretPopupLayout final {
public:
    CaretPopupLayout(QRectF caret, QMarginsF insets) : m_caret(caret), m_insets(insets) {}
    [[nodiscard]] QSizeF maxChildSize(QSizeF box) const;
    [[nodiscard]] QPointF childOffset(QSizeF box, QSizeF child) const;

private:
    QRectF m_caret;
    QMarginsF m_insets;
};

// The app bar's toolbar: a fixed height at the bottom of a taller bar.
class ToolbarLayout final {
public:
    explicit ToolbarLayout(double toolbarHeight = 72.0) : m_height(toolbarHeight) {}
    [[nodiscard]] QSizeF childSize(QSizeF box) const { return {box.width(), m_height}; }
    [[nodiscard]] QPointF childOffset(QSizeF box, QSizeF child) const { return {0.0, box.height() - child.height()}; }

private:
    double m_height;
};

} // namespace vantor_ui
