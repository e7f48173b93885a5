/*
 * Measures and places a card heading by hand: glyph, title and trailing actions, without a Qt
 * layout. metrics() gathers the insets, the action gap and the line height from the surroundings,
 * and both sizeHint and resizeEvent work from it, so the requested height matches the placement.
 * The actions are placed first, from the end, and the title gets the width left over. Colours and
 * the title style go through restyle, which runs at construction, on each show and on each scope
 * change.
 */
#include "vantor_ui/controls/info_header.h"

#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/measure.h"

#include <cmath>

namespace vantor_ui {

namespace {
constexpr double kInfoGlyphGap = 12.0;
constexpr double kInfoTitleGap = 8.0;
constexpr double kInfoActionSpacing = 4.0;
constexpr double kInfoGlyphSize = 24.0;
} // namespace

// The actions reach into the vertical insets instead of making the heading taller. With insets of
// 16, a gap of 8 and a line of 24, the insets become 8 and the strip 40: 8 + 40 + 8 = 56, the same
// as 16 + 24 + 16 without actions.
InfoHeaderMetrics infoHeaderMetricsOf(const QMarginsF& baseInsets, double actionGap, double lineHeight, bool hasGlyph,
                                      bool hasActions)
{
    InfoHeaderMetrics m;
    m.insets = baseInsets;
    m.lineHeight = hasGlyph ? std::max(lineHeight, kInfoGlyphSize) : lineHeight;
    if (hasActions) {
        m.insets.setTop(baseInsets.top() - actionGap);
        m.insets.setBottom(baseInsets.bottom() - actionGap);
        m.actionsHeight = m.lineHeight + 2 * actionGap;
    }
    return m;
}

InfoHeader::InfoHeader(Info info, std::vector<QWidget*> actions, QWidget* parent)
    : KitWidget(parent), m_info(std::move(info)), m_actions(std::move(actions))
{
    if (m_info.glyph) {
        m_glyph = new GlyphIcon(*m_info.glyph, this);
        m_glyph->setIconSize(kInfoGlyphSize);
    }
    m_title = new TooltipText(m_info.title, TextStyle{}, 1, this);
    for (QWidget* a : m_actions)
        a->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes last because it styles the title and the glyph made above.
    restyle();
}

InfoHeaderMetrics InfoHeader::metrics()
{
    const double a = mAp(8.0, this);
    const double h = MeasureScope::of(this, false)->cardHeaderHeight();
    return infoHeaderMetricsOf(baseInfoEdgeInsetsOf(this), a, h, m_glyph != nullptr, !m_actions.empty());
}

void InfoHeader::restyle()
{
    m_title->label()->setStyle(BuildContextExtension::cardHeaderStyle(this));
    if (m_glyph)
        m_glyph->setColor(scheme().onSurfaceVariant);
}

// A page builds its items before they stand under the window's theme, so the colours read while
// being built are the fallback's: read them again where it is shown, which also makes the theme
// above a dependency.
void InfoHeader::showEvent(QShowEvent* e)
{
    restyle();
    KitWidget::showEvent(e);
}

void InfoHeader::scopeChanged(const QByteArray& key)
{
    // The new style must be in place before the geometry is announced, since sizeHint reads the
    // title's own hint.
    restyle();
    updateGeometry();
    KitWidget::scopeChanged(key);
}

QSize InfoHeader::sizeHint() const
{
    auto* self = const_cast<InfoHeader*>(this);
    const InfoHeaderMetrics m = self->metrics();
    double w = m.insets.left() + m.insets.right() + m_title->sizeHint().width();
    if (m_glyph)
        w += kInfoGlyphSize + kInfoGlyphGap;
    for (QWidget* a : m_actions)
        w += std::max(0, a->sizeHint().expandedTo(a->minimumSize()).width()) + kInfoActionSpacing;
    if (!m_actions.empty())
        w += kInfoTitleGap;
    return QSize(int(std::ceil(w)), int(std::ceil(m.height())));
}

// The width may shrink to 0: the title gives way first, while the actions keep their widths.
QSize InfoHeader::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void InfoHeader::resizeEvent(QResizeEvent*)
{
    const InfoHeaderMetrics m = metrics();
    const QRectF inner = QRectF(rect()).marginsRemoved(m.insets);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Callers compute x as for left to right; here it is mirrored for right to left. In a header
    // 320 wide, a glyph at 16 with width 24 lands at 320 - 16 - 24 = 280. toAlignedRect rounds
    // outwards, so a fractional size is not cut.
    const auto place = [&](QWidget* w, double x, double y, double width, double height) {
        const double left = rtl ? rect().width() - x - width : x;
        w->setGeometry(QRectF(left, y, width, height).toAlignedRect());
    };
    // Actions from the end, each at its own width, centred in a strip of h + 2a.
    double end = inner.right();
    const double stripTop = inner.top() + (inner.height() - m.actionsHeight) / 2;
    // With inner.right() at 300 and two actions 40 wide, the last starts at 260 and the first at
    // 216. The spacing taken after the first is then exchanged for the title gap, so the title
    // ends at 208.
    for (auto it = m_actions.rbegin(); it != m_actions.rend(); ++it) {
        const QSize hint = (*it)->sizeHint().expandedTo((*it)->minimumSize()).expandedTo(QSize(0, 0));
        const double aw = hint.width();
        const double ah = std::min<double>(hint.height(), m.actionsHeight);
        end -= aw;
        place(*it, end, stripTop + (m.actionsHeight - ah) / 2, aw, ah);
        end -= kInfoActionSpacing;
    }
    if (!m_actions.empty())
        end += kInfoActionSpacing - kInfoTitleGap;
    double x = inner.left();
    // Centring in the inner height makes up for the reduced insets: a line of 24 in a strip of 40
    // starts 8 lower, where it would stand without actions.
    const double lineTop = inner.top() + (inner.height() - m.lineHeight) / 2;
    if (m_glyph) {
        place(m_glyph, x, lineTop + (m.lineHeight - kInfoGlyphSize) / 2, kInfoGlyphSize, kInfoGlyphSize);
        x += kInfoGlyphSize + kInfoGlyphGap;
    }
    // When the actions use up the width, end falls before x and the title gets width 0 instead of
    // a negative one.
    place(m_title, x, lineTop, std::max(0.0, end - x), m.lineHeight);
}

} // namespace vantor_ui
