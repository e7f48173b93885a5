#pragma once

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/lists/item_position.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QWidget;

namespace vantor_ui {

// The identity of a row across updates (a proxy name, a connection id, a line number).
using RowKey = QString;

// What the list tells a painted row about its look at paint time.
struct RowPaintContext {
    const ColorScheme* scheme = nullptr;
    double devicePixelRatio = 1.0;
    // The row's bottom edge in window coordinates, for pixel-aligned separators.
    double globalBottom = 0.0;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    // The next row is highlighted (pressed, focused by key, emphasised): no separator under this one.
    bool nextHighlighted = false;
    // 0..1 while entering or leaving.
    double presence = 1.0;
    // The floating copy of a reorder drag: 0..1 lift progress, none otherwise.
    std::optional<double> lift;
    bool focusMovedByKey = false;
};

// What a VirtualList shows: a count, a key per row, estimates for rows never built, and either a
// painter (feeds, record lists: no widget per row) or a widget per row from a small pool that
// the list recycles by kind (interactive rows). The list owns no data; it asks. UI thread only.
class ListDelegate {
public:
    virtual ~ListDelegate() = default;

    [[nodiscard]] virtual int count() const = 0;
    [[nodiscard]] virtual RowKey keyOf(int index) const = 0;
    // The extent of a row never built; asked first without an index, and per row only when that
    // answer is not positive.
    [[nodiscard]] virtual double estimateExtent(std::optional<int> index, double width) const;
    // 0: a painted row; another number: a widget row of that kind.
    [[nodiscard]] virtual int kindOf(int index) const;

    // Painted rows: the height at a width (called only for built rows), and the paint.
    [[nodiscard]] virtual double measure(int index, double width);
    virtual void paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& context);
    // Whether the painted row is emphasised (selected, error), which hides separators beside it.
    [[nodiscard]] virtual bool isEmphasized(int index) const;

    // Widget rows: created once per pooled slot and bound to the row they show. A bound widget
    // that stays on screen is bound again only when its row changed.
    [[nodiscard]] virtual QWidget* createRow(int kind);
    virtual void bindRow(QWidget* row, int index);
    // heightForWidth when the widget has one, else its size hint.
    [[nodiscard]] virtual double measureWidget(QWidget* row, int index, double width);

    // 0..1 while a row enters or leaves (its height and opacity follow); 1 at rest.
    [[nodiscard]] virtual double presenceOf(int index) const;

    // A painted row was activated (click, Enter).
    virtual void activate(int index);
    // Empty room under the row that belongs to it (a separator box): part of its extent, not of
    // what it paints or of its widget's height.
    [[nodiscard]] virtual double trailingGap(int index) const;
    // Whether Tab stops at the painted row, so Enter or Space activates it (group headers).
    [[nodiscard]] virtual bool isFocusable(int index) const;
    // The texts a painted row shows, for tools that read the screen (see VirtualList); none
    // keeps the list silent.
    [[nodiscard]] virtual QStringList shownTexts(int index) const;
};

} // namespace vantor_ui
