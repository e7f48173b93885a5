#pragma once

#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/list_row_layout.h"
#include "vantor_ui/lists/text_layout_cache.h"
#include "vantor_ui/theme/theme_data.h"

#include <functional>
#include <optional>

class QWidget;

namespace vantor_ui {

// What a painted grouped row shows.
struct PaintedRow {
    QString title;
    QString subtitle;
    // A short value at the far end (a delay, a count, a time).
    QString trailing;
    std::optional<Color> trailingColor;
    // A leading mark of that size, drawn by the callback into its box.
    QSizeF leadingSize;
    std::function<void(QPainter&, const QRectF&)> leading;
    bool selected = false;
    bool hasError = false;
    // Off: the row stands on the page without a card fill (log feeds); hover, press and error
    // still tint it.
    bool card = true;
};

// Paints the kit's grouped row without a widget, exactly as a DecorationListItem looks: the card
// fill with the corners of its place, hover and press tints, title and subtitle in the list
// styles with text layouts cached by text and width, a trailing value, and the separator on
// whole device pixels. For long lists of rows that only take taps. UI thread only.
class DecorationRowPainter final {
public:
    explicit DecorationRowPainter(QWidget* context, ListRowMetrics metrics = ListRowMetrics::grouped());

    // Reads styles and colours again (after a theme or text-scale change).
    void refresh();
    void setMetrics(const ListRowMetrics& metrics) { m_metrics = metrics; }
    // The trailing value's style; none: caption2, emphasised, tabular (a short figure). Detail
    // rows set their own for values that read as text.
    void setTrailingStyle(std::optional<TextStyle> style);
    [[nodiscard]] const ListRowMetrics& metrics() const { return m_metrics; }

    [[nodiscard]] double measure(const PaintedRow& row, double width);
    void paint(QPainter& p, const QRectF& rect, const PaintedRow& row, std::optional<ItemPosition> position,
               const RowPaintContext& context);
    // The layout a row gets at a width (for hit tests of its parts).
    [[nodiscard]] ListRowGeometry geometryOf(const PaintedRow& row, double width);

    [[nodiscard]] TextLayoutCache& titleCache() { return m_title; }

private:
    [[nodiscard]] ListRowChildren childrenOf(const PaintedRow& row);

    QWidget* m_context;
    ListRowMetrics m_metrics;
    TextLayoutCache m_title;
    TextLayoutCache m_subtitle;
    TextLayoutCache m_trailing;
    Color m_titleColor;
    Color m_subtitleColor;
    Color m_trailingColor;
    std::optional<TextStyle> m_trailingStyle;
};

} // namespace vantor_ui
