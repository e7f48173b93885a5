/*
 * Lays out and paints a row whose whole surface acts as a switch. The row holds the value, texts
 * and metrics; its face reads them back at each paint and places the real switch at the end. A
 * press on the row and a press on the switch reach the same callback. The row does not change its
 * own value on a press: the owner answers the callback with setValue, which updates the switch and
 * repaints the face.
 */
#include "views/dashboard/dashboard_switch_row.h"

#include "vantor_ui/controls/switch.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/shapes/rounded_polygon.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/shape_badge.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QPainterPath>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kolven::views::dashboard {

using vantor_ui::AppShape;

namespace {

// The switch's column at the row's end and the gap before it.
constexpr double kSwitchColumn = 52;
constexpr double kRowTextGap = 12;
// The least height of the content between the paddings, for rows with a small badge and short
// text.
constexpr double kMinInner = 32;

// The row's content: the badge, the texts and the switch at the end.
class SwitchRowFace final : public vantor_ui::KitWidget {
public:
    explicit SwitchRowFace(const DashboardSwitchRow* row) : m_row(row)
    {
        m_offShape = vantor_ui::shapes::MaterialShapes::circle().toPath();
        m_onShape = vantor_ui::shapes::MaterialShapes::cookie6Sided().toPath();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        auto* self = const_cast<SwitchRowFace*>(this);
        const auto& metrics = m_row->metrics();
        double text = lineHeightOf(self, DashboardText::mobileCardTitle(self));
        if (metrics.subtitle)
            text += lineHeightOf(self, DashboardText::label(self));
        // The badge counts even when it is hidden, and the second line even when it is empty, so
        // neither changes the row's height. With a 38 badge, 36 of text and paddings of 10, the
        // row is 38 + 20 = 58 high.
        const double inner = std::max({text, metrics.iconSize, kMinInner});
        return {200, int(std::ceil(inner + metrics.padding.top() + metrics.padding.bottom()))};
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        vantor_ui::Switch* control = m_row->switchControl();
        const QSize s = control->sizeHint();
        const double right = width() - m_row->metrics().padding.right();
        // Centres the switch in its column. In a row 300 wide with 12 of right padding the column
        // runs from 236 to 288, so a switch 44 wide starts at 240.
        control->setGeometry(int(std::round(right - kSwitchColumn + (kSwitchColumn - s.width()) / 2.0)),
                             (height() - s.height()) / 2, s.width(), s.height());
    }

    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto palette = DashboardColors::of(this);
        const auto sch = scheme();
        const auto& metrics = m_row->metrics();
        const bool on = m_row->value();
        // Without a badge the title starts at titleStart, not at the left padding.
        double x = m_row->showsIcon() ? metrics.padding.left() : metrics.titleStart;
        if (m_row->showsIcon()) {
            const double size = metrics.iconSize;
            const QRectF badge(x, (height() - size) / 2.0, size, size);
            vantor_ui::paintUnitShape(p, on ? m_onShape : m_offShape, badge, on ? sch.primary : palette.card);
            const double g = size / 2;
            vantor_ui::paintGlyph(p, m_row->glyph(), QRectF(badge.center().x() - g / 2, badge.center().y() - g / 2, g, g),
                                  on ? sch.onPrimary : sch.onSurfaceVariant, 0.0);
            x += size + kRowTextGap;
        }
        const double textRight = width() - metrics.padding.right() - kSwitchColumn - kRowTextGap;
        const TextStyle titleStyle = DashboardText::mobileCardTitle(this);
        const TextStyle subStyle = DashboardText::label(this);
        const double th = lineHeightOf(this, titleStyle);
        // An empty subtitle takes no height here, so the title is centred alone in the row.
        const double sh = (metrics.subtitle && !m_row->subtitle().isEmpty()) ? lineHeightOf(this, subStyle) : 0;
        const double y = (height() - th - sh) / 2.0;
        paintLine(p, this, titleStyle, QRectF(x, y, textRight - x, th), m_row->title());
        if (sh > 0)
            paintLine(p, this, subStyle, QRectF(x, y + th, textRight - x, sh), m_row->subtitle());
    }

private:
    const DashboardSwitchRow* m_row;
    // The badge's outlines in the unit square: off and on.
    QPainterPath m_offShape;
    QPainterPath m_onShape;
};

} // namespace

DashboardSwitchRow::DashboardSwitchRow(const vantor_ui::Glyph& glyph, QString title, Metrics metrics,
                                       std::function<void(bool)> onChanged, QWidget* parent)
    : PressSurface(PressSurface::Args {}, nullptr, parent), m_glyph(glyph), m_title(std::move(title)), m_metrics(metrics),
      m_onChanged(std::move(onChanged))
{
    auto* face = new SwitchRowFace(this);
    // The switch must exist before setChild, because the face's resizeEvent positions it through
    // the row.
    m_switch = new vantor_ui::Switch(false, m_onChanged, face);
    m_switch->setLabel(m_title);
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setChild(face);
    setArgs(build());
}

vantor_ui::PressSurface::Args DashboardSwitchRow::build()
{
    PressSurface::Args a;
    a.color = DashboardColors::of(this).block;
    a.shape = AppShape::all(m_metrics.radius);
    a.childFills = true;
    a.focusable = false;
    if (m_onChanged)
        a.onPressed = [this] {
            // The call may destroy this row and the stored callback with it; the local copy keeps
            // the function alive until it returns.
            auto change = m_onChanged;
            change(!m_value);
        };
    return a;
}

void DashboardSwitchRow::contextChanged()
{
    // The block colour is read when the arguments are built, so a changed context needs them built
    // again.
    setArgs(build());
}

void DashboardSwitchRow::setValue(bool value, const QString& subtitle)
{
    // Only takes over a state decided elsewhere; the row does not call its own callback here.
    m_value = value;
    m_subtitle = subtitle;
    // Read after the title, as the line under it.
    setAccessibleDescription(subtitle);
    // A row not on screen yet shows its value at once instead of sliding to it when it appears.
    if (isVisible())
        m_switch->setValue(value);
    else
        m_switch->jumpTo(value);
    // The face keeps no copy of the value or the subtitle, so it has to be repainted to show them.
    child()->update();
}

void DashboardSwitchRow::setShowIcon(bool show)
{
    if (show == m_showIcon)
        return;
    m_showIcon = show;
    child()->update();
}

bool DashboardSwitchRow::iconFits(QWidget* context, const QMarginsF& insets, const QStringList& titles, double iconSize,
                                  double width)
{
    // The same sum as in paintEvent: a width of 300, insets of 10 and 12, a badge of 38, two gaps
    // of 12 and the switch's 52 leave 164 for a title. Subtitles are not measured, and an empty
    // list of titles fits.
    const double room = width - insets.left() - insets.right() - iconSize - 2 * kRowTextGap - kSwitchColumn;
    const TextStyle s = DashboardText::mobileCardTitle(context);
    return std::all_of(titles.begin(), titles.end(),
                       [&](const QString& t) { return textWidthOf(context, s, t) <= room; });
}

} // namespace kolven::views::dashboard
