/*
 * Shows upload and download speed in two tiles, each drawing its texts above a chart. Provider
 * listeners feed the chart and store the formatted speed and the total; relayout() turns these
 * into a View of boxes, styles and texts, which paintEvent() draws. readoutBand() fixes where the
 * figures stand, and both relayout() and resizeEvent() rely on it, so text and chart cannot drift
 * apart. The card itself builds the tiles and passes queries on by direction.
 */
#include "views/dashboard/network_speed_card.h"

#include "l10n/app_localizations.h"
#include "providers/runtime_state.h"
#include "util/format.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/line_chart.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/elision.h"
#include "views/dashboard/dashboard_density.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/laid_out_widget.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::dashboard {

namespace {

constexpr double kSpeedChartMinPeak = 8192;
// The room textHeight() reserves for the chart, so that it keeps a usable height even when the
// texts decide the tile's size.
constexpr double kSpeedChartBand = 40;

// A speed tile's measures.
struct TileStyle {
    double radius = 22;
    double insetX = 16;
    double insetTop = 14;
    double arrowSize = 16;
    // From the arrow's start to the label's, and the room kept after the label.
    double labelStart = 20;
    double labelEnd = 36;
    double bandGap = 4;
    double unitGap = 4;
    // The plain tile's height before the density's scale, and what stays below its figures.
    double plainHeight = 100;
    double plainBelow = 12;
    double plainHeaderRoom = 18;
    // How far the chart reaches past the tile's left, right and bottom edges.
    double chartBleed = 2;
    // Width divided by height, used just for tiles with a total line.
    double chartAspect = 1.45;
    double minWidth = 120;
    double preferredWidth = 160;
};
constexpr TileStyle kTile;

// Serves current speeds and running totals alike, as both arrive as a Traffic pair.
double amountOf(TrafficDirection d, const models::Traffic& t)
{
    return d == TrafficDirection::upload ? t.up : t.down;
}

} // namespace

// Only the speed takes the per-second form; totals use the plain unit from util::traffic().
QString speedUnit(const util::TrafficShow& speed)
{
    return util::perSecond(speed.unit);
}

// One direction: arrow, label, figure and total over the chart, clipped to its rounded tile.
class NetworkSpeedCard::Tile final : public LaidOutWidget {
public:
    Tile(reactive::ProviderContainer& container, TrafficDirection direction, bool showTotal, QWidget* parent)
        : LaidOutWidget(parent), m_direction(direction), m_showTotal(showTotal)
    {
        m_chart = new vantor_ui::LineChart(this);
        // The chart covers the lower part of the tile, so mouse events have to pass through it to
        // the tile.
        m_chart->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        container.listen(this, providers::trafficsProvider, [this](const util::FixedList<models::Traffic>& list) {
            std::vector<double> values;
            values.reserve(list.size());
            for (std::size_t i = 0; i < list.size(); ++i)
                values.push_back(amountOf(m_direction, list[i]));
            m_chart->setData(values, list.version(), int(list.capacity()), kSpeedChartMinPeak, lineColor());
            // An empty list counts as zero traffic, so the tile shows a zero speed instead of
            // reading past the end.
            const models::Traffic last = list.size() ? list[list.size() - 1] : models::Traffic {};
            const auto speed = util::traffic(amountOf(m_direction, last));
            // The formatted speeds are compared, not the raw amounts: a change too small to alter
            // the shown text still reaches the chart but costs no new layout.
            if (!(speed == m_speed)) {
                m_speed = speed;
                relayout();
            }
        }, true);
        // Without the total line nothing listens to the totals; m_total stays 0 and totalText() is
        // empty.
        if (showTotal)
            container.listen(this, providers::totalTrafficProvider, [this](const models::Traffic& total) {
                m_total = amountOf(m_direction, total);
                relayout();
            }, true);
    }

    [[nodiscard]] QString speedText() const { return m_speed.value + QLatin1Char(' ') + speedUnit(m_speed); }
    [[nodiscard]] QString totalText() const
    {
        return m_showTotal ? l10n::currentAppLocalizations().trafficTotal(util::traffic(m_total).spaced()) : QString();
    }
    [[nodiscard]] vantor_ui::LineChart* chart() const { return m_chart; }

    bool hasHeightForWidth() const override { return m_showTotal; }
    // Width 290 gives 290 / 1.45 = 200. At width 160 the ratio gives 110, but if the texts need
    // 124 the tile becomes 124 high.
    int heightForWidth(int w) const override { return std::max(int(std::round(w / kTile.chartAspect)), textHeight()); }
    QSize sizeHint() const override
    {
        const int w = int(kTile.preferredWidth);
        return {w, m_showTotal ? heightForWidth(w) : std::max(int(kTile.plainHeight), textHeight())};
    }
    QSize minimumSizeHint() const override
    {
        return {int(kTile.minWidth), m_showTotal ? textHeight() : std::max(int(kTile.plainHeight), textHeight())};
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        // The chart keeps below the figures' band, so its line never crosses the digits.
        const int top = int(std::ceil(readoutBand().bottom())) + int(kTile.bandGap);
        const int bleed = int(kTile.chartBleed);
        // With a size of 160 by 110 and top at 70, the chart gets x -2, y 70, width 164 and height
        // 110 - 70 + 2 = 42. The clip path set next is the tile's outline moved by (2, -70), which
        // turns tile coordinates into the chart's own. A tile too short for the figures gives
        // height 0, not a negative one.
        m_chart->setGeometry(-bleed, top, width() + 2 * bleed, std::max(0, height() - top + bleed));
        // The fill follows the tile's rounded bottom corners instead of squaring them off.
        m_chart->setClipShape(vantor_ui::AppShape::all(kTile.radius).path(QRectF(rect())).translated(bleed, -top));
        LaidOutWidget::resizeEvent(e);
    }


    // Boxes and styles come from m_view, but the figure's digits come straight from m_speed. A
    // change of m_speed therefore has to be followed by relayout(), or new digits would be drawn
    // in a box measured for the old ones.
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto sch = scheme();
        vantor_ui::AppShape::all(kTile.radius).fill(p, rect(), DashboardColors::of(this).block.toQColor());
        const View& v = m_view;
        const bool up = m_direction == TrafficDirection::upload;
        vantor_ui::paintGlyph(p, up ? DashboardGlyphs::arrowUp() : DashboardGlyphs::arrowDown(), v.arrow,
                              up ? sch.onSurfaceVariant : sch.primary, 0.0);
        paintLine(p, this, v.labelStyle, v.labelBox, v.label);
        if (v.valueFits)
            paintLine(p, this, v.value, v.valueBox, m_speed.value);
        else
            paintFitLine(p, this, v.value, v.valueBox, m_speed.value);
        p.setFont(v.unit.toFont(dashboardTextScale(this)));
        p.setPen(v.unit.color->toQColor());
        // Drawing at a point makes Qt take its y as the text's baseline, which is how relayout()
        // computes unitAt.
        p.drawText(v.unitAt, v.unitText);
        if (m_showTotal)
            paintLine(p, this, v.totalStyle, v.totalBox, v.totalText);
    }

public:
    // Where the figure and its total line stand; fixed by the texts' line heights, not by the figures.
    [[nodiscard]] QRectF readoutBand() const
    {
        // The cast only satisfies helpers that are called with a non-const widget; the tile is
        // measured here, not changed.
        auto* self = const_cast<Tile*>(this);
        const double lh = lineHeightOf(self, vantor_ui::textStyleOf(AppTextStyle::footnote, self, true));
        double y = kTile.insetTop + lh + kTile.bandGap;
        const double h = lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title1)) +
                         (m_showTotal ? lineHeightOf(self, DashboardText::label(self)) : 0);
        // Without a total the figure is centred in the room of the plain height, not of the actual
        // height, so extra height goes to the chart. With scale 1, a label line of 18 and a figure
        // of 28, the box is 100 - 36 - 12 = 52 and y moves from 36 to 36 + 12 = 48. A figure
        // taller than the box stays at 36.
        if (!m_showTotal) {
            const double box = std::max(0.0, kTile.plainHeight * DashboardDensityScope::scaleOf(self) - (lh + kTile.plainHeaderRoom) -
                                                 kTile.plainBelow);
            y += std::max(0.0, (box - h) / 2);
        }
        return {kTile.insetX, y, std::max(0.0, width() - 2 * kTile.insetX), h};
    }

private:
    // What the tile paints, made again when its figures, size or theme change.
    struct View {
        QRectF arrow;
        QString label;
        TextStyle labelStyle;
        QRectF labelBox;
        TextStyle value;
        QRectF valueBox;
        bool valueFits = true;
        TextStyle unit;
        QPointF unitAt;
        QString unitText;
        TextStyle totalStyle;
        QRectF totalBox;
        QString totalText;
    };

    // Has to run after any change of m_speed or m_total. The new View is built aside and moved
    // into place at the end, followed by a repaint request.
    void relayout() override
    {
        const auto t = l10n::currentAppLocalizations();
        View v;
        const double x = kTile.insetX;
        const double y = kTile.insetTop;
        v.labelStyle = vantor_ui::textStyleOf(AppTextStyle::footnote, this, true).withColor(scheme().onSurfaceVariant);
        const double lh = lineHeightOf(this, v.labelStyle);
        // Centres the arrow on the label's line: a line height of 18 puts its top at 14 + (18 -
        // 16) / 2 = 15.
        v.arrow = QRectF(x, y + (lh - kTile.arrowSize) / 2, kTile.arrowSize, kTile.arrowSize);
        v.label = m_direction == TrafficDirection::upload ? t.upload() : t.download();
        // At width 160 the label runs from 36 for 160 - 16 - 36 = 108, ending at 144, which leaves
        // the same 16 on the right as on the left.
        v.labelBox = QRectF(x + kTile.labelStart, y, width() - x - kTile.labelEnd, lh);
        v.value = DashboardText::figure(this, AppTextStyle::title1);
        v.unit = DashboardText::unit(this, AppTextStyle::footnote);
        const double vh = lineHeightOf(this, v.value);
        const double top = readoutBand().top();
        const double vw = textWidthOf(this, v.value, m_speed.value);
        const QFontMetricsF vfm(v.value.toFont(dashboardTextScale(this)));
        const QFontMetricsF ufm(v.unit.toFont(dashboardTextScale(this)));
        // A figure without its unit says nothing: on a narrow tile the figure shrinks first.
        const QString unit = speedUnit(m_speed);
        const double uw = std::ceil(ufm.horizontalAdvance(unit));
        // The unit's width is set aside first and the figure gets the rest. At width 160 with a
        // unit of 30 that is 160 - 32 - 4 - 30 = 94: a figure 60 wide gets a box of 61, while one
        // 100 wide is cut to 94 and marked as not fitting.
        const double valueRoom = std::max(0.0, width() - 2 * x - kTile.unitGap - uw);
        v.valueBox = QRectF(x, top, std::min(vw + 1, valueRoom), vh);
        v.valueFits = vw + 1 <= valueRoom;
        // Centres the figure's font in its line and takes the baseline from it, so the smaller
        // unit stands on the same baseline. Top 48, height 28, ascent 20 and descent 6 give 48 +
        // 42 / 2 = 69.
        const double baseline = top + (vh + vfm.ascent() - vfm.descent()) / 2;
        v.unitAt = QPointF(v.valueBox.right() + kTile.unitGap, baseline);
        // The unit is shortened only when it is too wide for the tile by itself, with valueRoom
        // already down to 0; otherwise its full width was reserved above.
        v.unitText = vantor_ui::elidedText(ufm, unit, std::max(0.0, width() - v.valueBox.right() - kTile.unitGap - x));
        if (m_showTotal) {
            v.totalStyle = DashboardText::label(this);
            v.totalBox = QRectF(x, top + vh, width() - 2 * x, lineHeightOf(this, v.totalStyle));
            v.totalText = totalText();
        }
        m_view = std::move(v);
        update();
    }

    [[nodiscard]] Color lineColor()
    {
        return m_direction == TrafficDirection::upload ? DashboardColors::of(this).accent : scheme().primary;
    }
    // Adds up the same parts as readoutBand(), without the centring, so a change to the spacing
    // there belongs here too. Lines of 18, 28 and 16 give 14 + 18 + 4 + 28 + 16 = 80, and the gap
    // and the chart's band make it 124.
    [[nodiscard]] int textHeight() const
    {
        auto* self = const_cast<Tile*>(this);
        const double lh = lineHeightOf(self, vantor_ui::textStyleOf(AppTextStyle::footnote, self, true));
        double h = kTile.insetTop + lh + kTile.bandGap + lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title1));
        if (m_showTotal)
            h += lineHeightOf(self, DashboardText::label(self));
        // Below the figures the chart keeps a band of its own.
        return int(std::ceil(h + kTile.bandGap + kSpeedChartBand));
    }

    TrafficDirection m_direction;
    bool m_showTotal;
    vantor_ui::LineChart* m_chart;
    util::TrafficShow m_speed = util::traffic(0);
    double m_total = 0;
    View m_view;
};

NetworkSpeedCard::NetworkSpeedCard(reactive::ProviderContainer& container, bool showTotal, QWidget* parent)
    : KitWidget(parent)
{
    auto* body = new QWidget;
    auto* column = dashboardCardColumn(body);
    column->addWidget(new DashboardCardHeader(DashboardGlyphs::gauge(), l10n::currentAppLocalizations().networkSpeed()));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // The accessors below index this array with int(direction), so each tile's slot must equal its
    // direction's enum value.
    m_tiles[0] = new Tile(container, TrafficDirection::upload, showTotal, body);
    m_tiles[1] = new Tile(container, TrafficDirection::download, showTotal, body);
    row->addWidget(m_tiles[0], 1);
    row->addWidget(m_tiles[1], 1);
    column->addLayout(row);
    m_card = fillWithCard(this, new DashboardCard({.semanticLabel = l10n::currentAppLocalizations().networkSpeed()}, body));
}

QString NetworkSpeedCard::speedText(TrafficDirection direction) const
{
    return m_tiles[int(direction)]->speedText();
}

QString NetworkSpeedCard::totalText(TrafficDirection direction) const
{
    return m_tiles[int(direction)]->totalText();
}

vantor_ui::LineChart* NetworkSpeedCard::chart(TrafficDirection direction) const
{
    return m_tiles[int(direction)]->chart();
}

// The rectangle is in the tile's coordinates, not the card's.
QRectF NetworkSpeedCard::readoutBand(TrafficDirection direction) const
{
    return m_tiles[int(direction)]->readoutBand();
}

} // namespace kolven::views::dashboard
