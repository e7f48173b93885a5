/*
 * Lays out and paints records as table rows or as cards, and finds the filter of the part under a
 * point. Painting and hit testing both go through layoutCell, with row boxes from tableCellRects
 * and card boxes from cardLineBoxes, so a change of insets, padding or fonts has to reach both
 * sides. Fonts and line heights are cached by refresh, which the constructor calls once; it must
 * be called again when the theme or text scale of the context changes, before widths or heights
 * are measured anew.
 */
#include "views/records/record_painter.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/lists/table_header.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/elision.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace kolven::views::records {

using vantor_ui::AppTextStyle;
using vantor_ui::Color;
using vantor_ui::ColorScheme;

namespace {

bool isChip(CellRole r)
{
    return r == CellRole::chip || r == CellRole::errorChip;
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, c);
}

// Space on either side of a chip's text: layoutCell adds it twice to the width and paintCell takes
// it off again.
constexpr double kChipPadding = 6.0;
// Stands in for an empty cell; tableCellWidth measures it too, so a column of empty cells has room
// for it.
const QString kDash = QStringLiteral("—");

} // namespace

RecordRowPainter::RecordRowPainter(QWidget* context) : m_context(context)
{
    refresh();
}

// Without a context the fallback theme is used at scale 1.
void RecordRowPainter::refresh()
{
    m_scale = m_context ? vantor_ui::textScaleOf(m_context) : 1.0;
    const auto style = [&](AppTextStyle s, bool emph) {
        return m_context ? vantor_ui::textStyleOf(s, m_context, emph)
                         : vantor_ui::textStyleOf(s, *vantor_ui::ThemeData::fallback(), emph);
    };
    // Tabular figures keep digits equally wide, so numbers line up down a column and don't jitter
    // as they change.
    const auto row = vantor_ui::toTabular(style(AppTextStyle::subheadline, false));
    m_rowFont = row.toFont(m_scale);
    // A fixed 20 times the scale, unlike the other lines, which take their height from the text
    // style.
    m_rowLine = 20 * m_scale;
    const auto title = style(AppTextStyle::subheadline, true);
    m_titleFont = title.toFont(m_scale);
    m_titleLine = title.lineHeight(m_scale);
    const auto caption = style(AppTextStyle::footnote, false);
    m_captionFont = caption.toFont(m_scale);
    m_captionLine = caption.lineHeight(m_scale);
    const auto header = vantor_ui::toTabular(style(AppTextStyle::caption1, false));
    m_headerFont = header.toFont(m_scale);
    m_headerLine = header.lineHeight(m_scale);
    const auto chip = style(AppTextStyle::caption1, true);
    m_chipFont = chip.toFont(m_scale);
    // Leaves 2 above and below the text; this margin does not grow with the text scale.
    m_chipHeight = chip.lineHeight(m_scale) + 4;
}

// Works in two passes: first each part gets its natural width from x 0 on, then the parts are
// moved into the box and cut. With text parts 60, 70 and 30 wide in a box of 100, the first stays
// whole, the second is cut to 40 and the third, starting at 130, is dropped. Each result keeps the
// index of its part, as callers need its role, text and filter.
std::vector<PartBox> RecordRowPainter::layoutCell(const RecordCell& cell, const QRectF& box, const QFont& font,
                                                  bool alignEnd) const
{
    std::vector<PartBox> out;
    const QFontMetricsF text(font);
    const QFontMetricsF chip(m_chipFont);
    double x = 0;
    for (int i = 0; i < int(cell.size()); ++i) {
        const CellPart& part = cell[i];
        const bool c = isChip(part.role);
        // A gap stands on either side of a chip but not at the cell's start. Neighbouring text
        // parts touch, so any space between them must be in their texts.
        if (c && i > 0)
            x += kChipGap;
        else if (!c && i > 0 && isChip(cell[i - 1].role))
            x += kChipGap;
        const double w = c ? chip.horizontalAdvance(part.text) + 2 * kChipPadding : text.horizontalAdvance(part.text);
        const double h = c ? m_chipHeight : box.height();
        // Chips are centred in the box's height; text takes the full height and is centred when
        // drawn.
        out.push_back({QRectF(x, (box.height() - h) / 2, w, h), i});
        x += w;
    }
    // Past the box the last text part that starts inside it is cut to fit; a chip or a joiner
    // shows whole or not at all (a cut chip reads as an empty stub); later parts are dropped, and
    // so is a joiner left with nothing after it to point to.
    const double shift = alignEnd && x < box.width() ? box.width() - x : 0;
    // Content at least as wide as the box is not shifted even when aligned to the end, so the
    // overflow falls on the right, where the cut is made.
    std::vector<PartBox> fitted;
    for (auto& b : out) {
        QRectF r = b.rect.translated(box.left() + shift, box.top());
        if (r.left() >= box.right())
            break;
        // The half unit lets a part that passes the edge by rounding alone stay whole: one ending
        // at 100.4 in a box ending at 100 is not cut.
        if (r.right() > box.right() + 0.5) {
            if (isChip(cell[b.part].role) || cell[b.part].role == CellRole::joiner)
                break;
            r.setRight(box.right());
        }
        fitted.push_back({r, b.part});
    }
    while (!fitted.empty() && cell[fitted.back().part].role == CellRole::joiner)
        fitted.pop_back();
    return fitted;
}

// The width of the content alone; the padding that tableCellContent takes off must be added by
// whoever sizes the column.
double RecordRowPainter::tableCellWidth(const RecordCell& cell) const
{
    const QFontMetricsF text(m_rowFont);
    if (cell.empty())
        return text.horizontalAdvance(kDash);
    // Laid in a box as wide as can be, the last part's right edge is the width taken.
    const auto boxes = layoutCell(cell, QRectF(0, 0, 1e6, m_rowLine), m_rowFont, false);
    // No boxes are left when the cell holds nothing but joiners.
    return boxes.empty() ? 0.0 : boxes.back().rect.right();
}

void RecordRowPainter::paintCell(QPainter& p, const RecordCell& cell, const QRectF& box, const QFont& font,
                                 const Color& color, bool alignEnd, const ColorScheme& s)
{
    if (cell.empty()) {
        p.setFont(font);
        p.setPen(s.onSurfaceVariant.toQColor());
        p.drawText(box, Qt::AlignVCenter | (alignEnd ? Qt::AlignRight : Qt::AlignLeft), kDash);
        return;
    }
    for (const PartBox& b : layoutCell(cell, box, font, alignEnd)) {
        const CellPart& part = cell[b.part];
        if (isChip(part.role)) {
            const bool err = part.role == CellRole::errorChip;
            // A tinted container: the neutral surface levels are the very colours of the stripes.
            const Color fill = err ? s.errorContainer : s.secondaryContainer;
            const Color fg = err ? s.onErrorContainer : s.onSecondaryContainer;
            fillRounded(p, b.rect, 8, fill.toQColor());
            p.setFont(m_chipFont);
            p.setPen(fg.toQColor());
            const QRectF inner = b.rect.adjusted(kChipPadding, 0, -kChipPadding, 0);
            // The spare unit keeps a label that fits exactly from being elided through rounding.
            p.drawText(inner, Qt::AlignCenter, vantor_ui::elidedText(QFontMetricsF(m_chipFont), part.text, inner.width() + 1));
            continue;
        }
        // A part's own role wins over the colour the caller chose for the line.
        Color c = color;
        if (part.role == CellRole::secondary || part.role == CellRole::joiner)
            c = s.onSurfaceVariant;
        else if (part.role == CellRole::error)
            c = s.error;
        p.setFont(font);
        p.setPen(c.toQColor());
        // layoutCell has only narrowed the rectangle; the text itself is shortened here.
        const QString text = vantor_ui::elidedText(QFontMetricsF(font), part.text, b.rect.width() + 0.5);
        p.drawText(b.rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }
}

void RecordRowPainter::paintTableRow(QPainter& p, const QRectF& rect, const std::vector<vantor_ui::TableColumn>& columns,
                                     const std::vector<double>& widths, const std::vector<RecordCell>& cells, bool raised,
                                     const vantor_ui::RowPaintContext& ctx)
{
    const ColorScheme& s = *ctx.scheme;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row = rect.adjusted(kRecordRowInset, 0, -kRecordRowInset, 0);
    // Half the height caps the radius: a row 16 high gets 8, one 40 high gets 10 at scale 1.
    const double radius = std::min(row.height() / 2, 10.0 * m_scale);
    if (raised)
        fillRounded(p, row, radius, vantor_ui::colorOf(vantor_ui::SurfaceLevel::card, s).toQColor());
    // Laid over the card fill and under the text; pressed wins when both are set.
    if (ctx.hovered || ctx.pressed)
        fillRounded(p, row, radius, s.onSurface.withAlpha(ctx.pressed ? 0.08 : 0.04).toQColor());
    const auto rects = vantor_ui::tableCellRects(widths, row.height(), row.width());
    // The shortest of the three lists sets the end, so a record with too few cells leaves its last
    // columns blank.
    for (std::size_t i = 0; i < columns.size() && i < rects.size() && i < cells.size(); ++i) {
        // At the header's padding, so cell text stands under its title.
        const QRectF box = vantor_ui::tableCellContent(rects[i].translated(row.topLeft()), vantor_ui::TableHeader::kCellPadding);
        paintCell(p, cells[i], box, m_rowFont, s.onSurface, columns[i].alignEnd, s);
    }
    p.restore();
}

// Needs the same rect, columns, widths and cells as paintTableRow was given, or the point is
// matched against other places than those drawn. Gaps, and parts without a filter, give no value.
std::optional<RecordFilter> RecordRowPainter::tableFilterAt(const QRectF& rect,
                                                            const std::vector<vantor_ui::TableColumn>& columns,
                                                            const std::vector<double>& widths,
                                                            const std::vector<RecordCell>& cells, const QPointF& at)
{
    const QRectF row = rect.adjusted(kRecordRowInset, 0, -kRecordRowInset, 0);
    const auto rects = vantor_ui::tableCellRects(widths, row.height(), row.width());
    for (std::size_t i = 0; i < columns.size() && i < rects.size() && i < cells.size(); ++i) {
        const QRectF box = vantor_ui::tableCellContent(rects[i].translated(row.topLeft()), vantor_ui::TableHeader::kCellPadding);
        if (!box.contains(at))
            continue;
        for (const PartBox& b : layoutCell(cells[i], box, m_rowFont, columns[i].alignEnd)) {
            if (b.rect.contains(at) && cells[i][b.part].filter)
                return cells[i][b.part].filter;
        }
    }
    return std::nullopt;
}

QFont RecordRowPainter::fontOfLine(CardLineStyle style) const
{
    switch (style) {
    case CardLineStyle::title: return m_titleFont;
    case CardLineStyle::body: return m_rowFont;
    case CardLineStyle::caption: return m_captionFont;
    }
    return m_rowFont;
}

// Every line is at least as high as a chip, whether or not it holds one, so lines of one style
// have the same height in every card.
double RecordRowPainter::lineHeightOf(CardLineStyle style) const
{
    const double text = style == CardLineStyle::caption ? m_captionLine : style == CardLineStyle::title ? m_titleLine : m_rowLine;
    return std::max(text, m_chipHeight);
}

std::vector<QRectF> RecordRowPainter::cardLineBoxes(const QRectF& rect, const RecordCard& card) const
{
    const QRectF inner = rect.adjusted(kCardInset + 16, 10, -(kCardInset + 16), 0);
    std::vector<QRectF> boxes;
    double y = inner.top();
    const double header = std::max(m_headerLine, m_chipHeight);
    boxes.push_back(QRectF(inner.left(), y, inner.width(), header));
    y += header + 10;
    for (const auto& line : card.lines) {
        const double h = lineHeightOf(line.first);
        boxes.push_back(QRectF(inner.left(), y, inner.width(), h));
        y += h + 4;
    }
    return boxes;
}

// Must add up the same steps as cardLineBoxes, plus 12 below the last line. A header and two lines
// of 20 give 10 + 20 + 10 + 12 + 2 * 24 - 4 = 96, to which the gap below the card is added. The 4
// taken off is the spacing after the last line.
double RecordRowPainter::cardHeight(const RecordCard& card) const
{
    double h = 10 + std::max(m_headerLine, m_chipHeight) + 10 + 12;
    for (const auto& line : card.lines)
        h += lineHeightOf(line.first) + 4;
    if (!card.lines.empty())
        h -= 4;
    return h + kCardGap;
}

void RecordRowPainter::paintCard(QPainter& p, const QRectF& rect, const RecordCard& card, const vantor_ui::RowPaintContext& ctx)
{
    const ColorScheme& s = *ctx.scheme;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The gap is part of the row's height but stays unpainted, which sets the cards apart.
    const QRectF body = rect.adjusted(kCardInset, 0, -kCardInset, -kCardGap);
    fillRounded(p, body, kCardRadius, vantor_ui::colorOf(vantor_ui::SurfaceLevel::card, s).toQColor());
    if (ctx.hovered || ctx.pressed)
        fillRounded(p, body, kCardRadius, s.onSurface.withAlpha(ctx.pressed ? 0.08 : 0.04).toQColor());
    const auto boxes = cardLineBoxes(rect, card);
    QRectF header = boxes[0];
    if (!card.trailing.isEmpty()) {
        const QFontMetricsF fm(m_headerFont);
        // The trailing text takes its natural width, up to half the header, so the header cell
        // keeps some room.
        const double w = std::min(header.width() / 2, fm.horizontalAdvance(card.trailing) + 1);
        p.setFont(m_headerFont);
        p.setPen(s.onSurfaceVariant.toQColor());
        const QRectF t(header.right() - w, header.top(), w, header.height());
        p.drawText(t, Qt::AlignVCenter | Qt::AlignRight, vantor_ui::elidedText(fm, card.trailing, w));
        // A header 300 wide with a trailing text of 60 leaves 300 - 61 - 12 = 227 for the header
        // cell.
        header.setRight(t.left() - 12);
    }
    paintCell(p, card.header, header, m_headerFont, s.onSurfaceVariant, false, s);
    for (std::size_t i = 0; i < card.lines.size(); ++i) {
        const auto& [style, cell] = card.lines[i];
        const Color base = style == CardLineStyle::caption ? s.onSurfaceVariant : s.onSurface;
        paintCell(p, cell, boxes[i + 1], fontOfLine(style), base, false, s);
    }
    p.restore();
}

// Tries the header and then the lines from the top. Each line is measured in the font of its
// style, as in paintCard; with another font the edges of its parts would lie elsewhere.
std::optional<RecordFilter> RecordRowPainter::cardFilterAt(const QRectF& rect, const RecordCard& card, const QPointF& at)
{
    const auto boxes = cardLineBoxes(rect, card);
    const auto find = [&](const RecordCell& cell, const QRectF& box, const QFont& font) -> std::optional<RecordFilter> {
        for (const PartBox& b : layoutCell(cell, box, font, false)) {
            if (b.rect.contains(at) && cell[b.part].filter)
                return cell[b.part].filter;
        }
        return std::nullopt;
    };
    if (auto f = find(card.header, boxes[0], m_headerFont))
        return f;
    for (std::size_t i = 0; i < card.lines.size(); ++i) {
        if (auto f = find(card.lines[i].second, boxes[i + 1], fontOfLine(card.lines[i].first)))
            return f;
    }
    return std::nullopt;
}

// Measures from the context's theme and scale at the time of the call, so the result has to be
// asked for again after either changes.
double recordTimeColumnWidth(QWidget* context)
{
    const auto style = context ? vantor_ui::textStyleOf(AppTextStyle::subheadline, context)
                               : vantor_ui::textStyleOf(AppTextStyle::subheadline, *vantor_ui::ThemeData::fallback());
    const QFont font = vantor_ui::toTabular(style).toFont(context ? vantor_ui::textScaleOf(context) : 1.0);
    // Tabular figures: every time of day is as wide as this one.
    const double text = QFontMetricsF(font).horizontalAdvance(QStringLiteral("00:00:00"));
    // Rounding up and the extra unit leave slack so that a time is not elided; 80 is the floor for
    // small text. A text 57.3 wide takes 58 plus both paddings plus 1.
    return std::max(80.0, std::ceil(text) + 2 * vantor_ui::TableHeader::kCellPadding + 1.0);
}

} // namespace kolven::views::records
