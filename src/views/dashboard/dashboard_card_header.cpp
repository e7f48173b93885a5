/*
 * Lays out a card's header as one row of glyph, title, title followers, a stretch, the trailing
 * part and an optional chevron, and makes small icon buttons. The constructor builds the row once;
 * later calls change the title text, the chevron's visibility or the contents of the two nested
 * rows that the header hands out. The marks get their colour from paintEvent, with m_markColor
 * remembering the last one applied.
 */
#include "views/dashboard/dashboard_card_header.h"

#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/button_style.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/dashboard/dashboard_density.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/dashboard_text.h"

#include <QHBoxLayout>

#include <cmath>

namespace kolven::views::dashboard {

namespace {

constexpr double kIconButtonSize = 32;
constexpr double kIconButtonGlyph = 18;

} // namespace

DashboardCardHeader::DashboardCardHeader(const vantor_ui::Glyph& glyph, QString title,
                                         std::vector<QWidget*> titleTrailing, std::vector<QWidget*> trailing,
                                         bool chevron, QWidget* parent)
    : KitWidget(parent), m_chevron(chevron)
{
    const double scale = DashboardDensityScope::scaleOf(this);
    // The height is fixed from the scale in force at construction: a scale of 1.5 turns 26 into
    // 39.
    setFixedHeight(int(std::round(kHeight * scale)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    // The marks' colour is set on paint: built before it has a parent, the header sees no theme yet.
    m_glyph = new vantor_ui::GlyphMark(glyph, kMarkSize, std::nullopt, 0.0);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    m_title = new vantor_ui::TextLabel(std::move(title));
    m_title->setRole(AppTextStyle::subheadline, true);
    m_title->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurface; });
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // No stretch: a stretch share could cut the title below its width while room is left.
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_titleTrailing = new QHBoxLayout;
    m_titleTrailing->setSpacing(kGap);
    for (QWidget* w : titleTrailing)
        m_titleTrailing->addWidget(w, 0, Qt::AlignVCenter);
    row->addLayout(m_titleTrailing);
    // The stretch takes the spare width, which keeps the title group at the start and the trailing
    // part and chevron at the end.
    row->addStretch(1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(kGap);
    for (QWidget* w : trailing)
        m_trailing->addWidget(w, 0, Qt::AlignVCenter);
    row->addLayout(m_trailing);
    if (chevron) {
        m_chevronMark = new vantor_ui::GlyphMark(DashboardGlyphs::chevron(), kMarkSize, std::nullopt, 0.0);
        row->addWidget(m_chevronMark, 0, Qt::AlignVCenter);
    }
}

void DashboardCardHeader::paintEvent(QPaintEvent*)
{
    // Reading the scheme here makes a theme change repaint the header, which recolours the marks.
    const vantor_ui::Color variant = scheme().onSurfaceVariant;
    // m_markColor starts empty, so the first paint colours the marks; after that only a different
    // colour does.
    if (m_markColor == variant)
        return;
    m_markColor = variant;
    m_glyph->setColor(variant);
    if (m_chevronMark)
        m_chevronMark->setColor(variant);
}

// Decides from measured text alone, without building a header. A title 100 wide with a trailing
// part of 60 and a chevron needs 26 + 100 + 1 + 8 + 60 + 26 = 221.
bool DashboardCardHeader::fitsBeside(QWidget* context, const QString& title, double trailingWidth, bool chevron,
                                     double width)
{
    // Glyph and gap, the title, a gap before the trailing part, and the chevron with its gap.
    const double need = kTitleStart + textWidthOf(context, DashboardText::mobileCardTitle(context), title) + 1 + kGap +
                        trailingWidth + (chevron ? kGap + kMarkSize : 0);
    return need <= width;
}

void DashboardCardHeader::setChevronShown(bool shown)
{
    if (!m_chevronMark || shown == m_chevron)
        return;
    m_chevron = shown;
    m_chevronMark->setVisible(shown);
    updateGeometry();
}

QString DashboardCardHeader::title() const
{
    return m_title->text();
}

void DashboardCardHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

QSize DashboardCardHeader::sizeHint() const
{
    // The scope lookup takes a non-const widget, hence the cast in this const method.
    return {KitWidget::sizeHint().width(),
            int(std::round(kHeight * DashboardDensityScope::scaleOf(const_cast<DashboardCardHeader*>(this))))};
}

vantor_ui::IconButton* makeDashboardIconButton(const vantor_ui::Glyph& glyph, const QString& tooltip,
                                              std::function<void()> onPressed, QWidget* parent)
{
    vantor_ui::IconButton::Args args;
    // The arguments carry the address of the caller's glyph, not a copy.
    args.glyph = &glyph;
    args.tooltip = tooltip;
    args.onPressed = std::move(onPressed);
    args.iconSize = kIconButtonGlyph;
    args.padding = QMarginsF();
    vantor_ui::ButtonStyle::FromArgs style;
    // The style's minimum and fixed sizes and the widget's own fixed size must agree; the
    // shrink-wrapped tap target adds no margin around them.
    style.minimumSize = QSizeF(kIconButtonSize, kIconButtonSize);
    style.fixedSize = QSizeF(kIconButtonSize, kIconButtonSize);
    style.tapTargetSize = vantor_ui::TapTargetSize::shrinkWrap;
    args.style = vantor_ui::ButtonStyle::from(style);
    auto* button = new vantor_ui::IconButton(std::move(args), parent);
    button->setFixedSize(int(kIconButtonSize), int(kIconButtonSize));
    return button;
}

} // namespace kolven::views::dashboard
