#pragma once

#include "views/records/record_table.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/lists/list_delegate.h"

#include <QFont>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace kolven::views::records {

enum class CardLineStyle { title, body, caption };

// What the card of one record shows: a header line of labels with an optional trailing text at
// the far end, and body lines under it.
struct RecordCard {
    RecordCell header;
    QString trailing;
    std::vector<std::pair<CardLineStyle, RecordCell>> lines;
    bool operator==(const RecordCard&) const = default;
};

// One laid-out part of a cell: where it is drawn and which part it is.
struct PartBox {
    QRectF rect;
    int part = 0;
};

// Paints the record screens' table rows and cards without a widget per row, in the kit's type
// scale and colour roles, and finds the label under a point. UI thread only.
class RecordRowPainter final {
public:
    static constexpr double kCardInset = 16.0;
    static constexpr double kCardRadius = 24.0;
    static constexpr double kCardGap = 8.0;
    static constexpr double kChipGap = 6.0;

    explicit RecordRowPainter(QWidget* context);
    // Reads fonts and colours again (theme or text scale changed).
    void refresh();

    [[nodiscard]] double textScale() const { return m_scale; }
    [[nodiscard]] double rowHeight() const { return recordRowHeight(m_scale); }

    void paintTableRow(QPainter& p, const QRectF& rect, const std::vector<vantor_ui::TableColumn>& columns,
                       const std::vector<double>& widths, const std::vector<RecordCell>& cells, bool raised,
                       const vantor_ui::RowPaintContext& ctx);
    // The filter of the label under a point of a table row, if any.
    [[nodiscard]] std::optional<RecordFilter> tableFilterAt(const QRectF& rect, const std::vector<vantor_ui::TableColumn>& columns,
                                                            const std::vector<double>& widths,
                                                            const std::vector<RecordCell>& cells, const QPointF& at);

    [[nodiscard]] double cardHeight(const RecordCard& card) const;
    void paintCard(QPainter& p, const QRectF& rect, const RecordCard& card, const vantor_ui::RowPaintContext& ctx);
    [[nodiscard]] std::optional<RecordFilter> cardFilterAt(const QRectF& rect, const RecordCard& card, const QPointF& at);

    // The width a table cell's parts take laid side by side, without the cell's padding.
    [[nodiscard]] double tableCellWidth(const RecordCell& cell) const;
    // The parts of a cell laid from the start (or end) of a box.
    [[nodiscard]] std::vector<PartBox> layoutCell(const RecordCell& cell, const QRectF& box, const QFont& font,
                                                  bool alignEnd) const;

private:
    void paintCell(QPainter& p, const RecordCell& cell, const QRectF& box, const QFont& font, const vantor_ui::Color& color,
                   bool alignEnd, const vantor_ui::ColorScheme& s);
    [[nodiscard]] QFont fontOfLine(CardLineStyle style) const;
    [[nodiscard]] double lineHeightOf(CardLineStyle style) const;
    [[nodiscard]] std::vector<QRectF> cardLineBoxes(const QRectF& rect, const RecordCard& card) const;

    QWidget* m_context;
    double m_scale = 1.0;
    QFont m_rowFont;
    QFont m_titleFont;
    QFont m_captionFont;
    QFont m_headerFont;
    QFont m_chipFont;
    double m_rowLine = 20;
    double m_titleLine = 20;
    double m_captionLine = 18;
    double m_headerLine = 16;
    double m_chipHeight = 20;
};

// The time column's width: 80, widened where the row face sets a time of day wider than the
// cell's text room (8 on each side), so the time is never cut.
[[nodiscard]] double recordTimeColumnWidth(QWidget* context);

} // namespace kolven::views::records
