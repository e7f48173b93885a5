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
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_glyphs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::dashboard {

namespace {

constexpr double kSpeedChartMinPeak = 8192;
constexpr double kSpeedChartBand = 40;

double amountOf(TrafficDirection d, const models::Traffic& t)
{
    return d == TrafficDirection::upload ? t.up : t.down;
}

} // namespace

constexpr double kTileRadius = 22.0;

QString speedUnit(const util::TrafficShow& speed)
{
    return util::perSecond(speed.unit);
}

// One direction: arrow, label, figure and total over the chart, clipped to its rounded tile.
class NetworkSpeedCard::Tile final : public vantor_ui::KitWidget {
public:
    Tile(reactive::ProviderContainer& container, TrafficDirection direction, bool showTotal, QWidget* parent)
        : KitWidget(parent), m_direction(direction), m_showTotal(showTotal)
    {
        m_chart = new vantor_ui::LineChart(this);
        m_chart->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        container.listen(this, providers::trafficsProvider, [this](const util::FixedList<models::Traffic>& list) {
            std::vector<double> values;
            values.reserve(list.size());
            for (std::size_t i = 0; i < list.size(); ++i)
                values.push_back(amountOf(m_direction, list[i]));
            m_chart->setData(values, list.version(), int(list.capacity()), kSpeedChartMinPeak, lineColor());
            const models::Traffic last = list.size() ? list[list.size() - 1] : models::Traffic {};
            const auto speed = util::traffic(amountOf(m_direction, last));
            if (!(speed == m_speed)) {
                m_speed = speed;
                update();
            }
        }, true);
        if (showTotal)
            container.listen(this, providers::totalTrafficProvider, [this](const models::Traffic& total) {
                m_total = amountOf(m_direction, total);
                update();
            }, true);
    }

    [[nodiscard]] QString speedText() const { return m_speed.value + QLatin1Char(' ') + speedUnit(m_speed); }
    [[nodiscard]] QString totalText() const
    {
        return m_showTotal ? l10n::currentAppLocalizations().trafficTotal(util::traffic(m_total).spaced()) : QString();
    }
    [[nodiscard]] vantor_ui::LineChart* chart() const { return m_chart; }

    bool hasHeightForWidth() const override { return m_showTotal; }
    int heightForWidth(int w) const override { return std::max(int(std::round(w / 1.45)), textHeight()); }
    QSize sizeHint() const override
    {
        return {160, m_showTotal ? heightForWidth(160) : std::max(100, textHeight())};
    }
    QSize minimumSizeHint() const override { return {120, m_showTotal ? textHeight() : std::max(100, textHeight())}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The chart keeps below the figures' band, so its line never crosses the digits.
        const int top = int(std::ceil(readoutBand().bottom())) + 4;
        m_chart->setGeometry(-2, top, width() + 4, std::max(0, height() - top + 2));
        // The fill follows the tile's rounded bottom corners instead of squaring them off.
        m_chart->setClipShape(vantor_ui::AppShape::all(kTileRadius).path(QRectF(rect())).translated(2, -top));
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const auto sch = scheme();
        const auto palette = DashboardColors::of(this);
        vantor_ui::AppShape::all(kTileRadius).fill(p, rect(), palette.block.toQColor());
        const auto t = l10n::currentAppLocalizations();
        const double x = 16;
        double y = 14;
        const TextStyle labelStyle =
            vantor_ui::textStyleOf(AppTextStyle::footnote, this, true).withColor(sch.onSurfaceVariant);
        const double lh = lineHeightOf(this, labelStyle);
        const bool up = m_direction == TrafficDirection::upload;
        vantor_ui::paintGlyph(p, up ? DashboardGlyphs::arrowUp() : DashboardGlyphs::arrowDown(),
                              QRectF(x, y + (lh - 16) / 2, 16, 16), up ? sch.onSurfaceVariant : sch.primary, 0.0);
        paintLine(p, this, labelStyle, QRectF(x + 20, y, width() - x - 36, lh), up ? t.upload() : t.download());
        TextStyle value = DashboardText::figure(this, AppTextStyle::title1);
        const TextStyle unit = DashboardText::unit(this, AppTextStyle::footnote);
        const double vh = lineHeightOf(this, value);
        y = readoutBand().top();
        const double vw = textWidthOf(this, value, m_speed.value);
        const QFontMetricsF vfm(value.toFont(dashboardTextScale(this)));
        const QFontMetricsF ufm(unit.toFont(dashboardTextScale(this)));
        // A figure without its unit says nothing: on a narrow tile the figure shrinks first.
        const double uw = std::ceil(ufm.horizontalAdvance(speedUnit(m_speed)));
        const double valueRoom = std::max(0.0, width() - 2 * x - 4 - uw);
        const QRectF valueBox(x, y, std::min(vw + 1, valueRoom), vh);
        if (vw + 1 > valueRoom)
            paintFitLine(p, this, value, valueBox, m_speed.value);
        else
            paintLine(p, this, value, valueBox, m_speed.value);
        const double baseline = y + (vh + vfm.ascent() - vfm.descent()) / 2;
        p.setFont(unit.toFont(dashboardTextScale(this)));
        p.setPen(unit.color->toQColor());
        p.drawText(QPointF(valueBox.right() + 4, baseline), vantor_ui::elidedText(ufm, speedUnit(m_speed), std::max(0.0, width() - valueBox.right() - 4 - x)));
        if (m_showTotal)
            paintLine(p, this, DashboardText::label(this),
                      QRectF(x, y + vh, width() - 2 * x, lineHeightOf(this, DashboardText::label(this))), totalText());
    }

public:
    // Where the figure and its total line stand; fixed by the texts' line heights, not by the figures.
    [[nodiscard]] QRectF readoutBand() const
    {
        auto* self = const_cast<Tile*>(this);
        const double lh = lineHeightOf(self, vantor_ui::textStyleOf(AppTextStyle::footnote, self, true));
        double y = 14 + lh + 4;
        const double h = lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title1)) +
                         (m_showTotal ? lineHeightOf(self, DashboardText::label(self)) : 0);
        if (!m_showTotal) {
            const double box = std::max(0.0, 100 * DashboardDensityScope::scaleOf(self) - (lh + 18) - 12);
            y += std::max(0.0, (box - h) / 2);
        }
        return {16, y, std::max(0.0, width() - 32.0), h};
    }

private:
    [[nodiscard]] Color lineColor()
    {
        return m_direction == TrafficDirection::upload ? DashboardColors::of(this).accent : scheme().primary;
    }
    [[nodiscard]] int textHeight() const
    {
        auto* self = const_cast<Tile*>(this);
        const double lh = lineHeightOf(self, vantor_ui::textStyleOf(AppTextStyle::footnote, self, true));
        double h = 14 + lh + 4 + lineHeightOf(self, DashboardText::figure(self, AppTextStyle::title1));
        if (m_showTotal)
            h += lineHeightOf(self, DashboardText::label(self));
        // Below the figures the chart keeps a band of its own.
        return int(std::ceil(h + 4 + kSpeedChartBand));
    }

    TrafficDirection m_direction;
    bool m_showTotal;
    vantor_ui::LineChart* m_chart;
    util::TrafficShow m_speed = util::traffic(0);
    double m_total = 0;
};

NetworkSpeedCard::NetworkSpeedCard(reactive::ProviderContainer& container, bool showTotal, QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new DashboardCardHeader(DashboardGlyphs::gauge(), l10n::currentAppLocalizations().networkSpeed()));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_tiles[0] = new Tile(container, TrafficDirection::upload, showTotal, body);
    m_tiles[1] = new Tile(container, TrafficDirection::download, showTotal, body);
    row->addWidget(m_tiles[0], 1);
    row->addWidget(m_tiles[1], 1);
    column->addLayout(row);
    m_card = new DashboardCard({.semanticLabel = l10n::currentAppLocalizations().networkSpeed()}, body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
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

QRectF NetworkSpeedCard::readoutBand(TrafficDirection direction) const
{
    return m_tiles[int(direction)]->readoutBand();
}

} // namespace kolven::views::dashboard
