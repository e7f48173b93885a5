/*
 * Supplies the dashboard's shared look and its small painted controls. Density, colours and text
 * styles are looked up from the scopes around a widget, mostly while it measures or paints, so a
 * theme change needs no stored colours to be refreshed. Text controls take their size hints from
 * the same font helpers that paint them, which keeps hint and drawing in agreement. Cards, blocks
 * and connected buttons set a flag on press and run their action on a release inside their bounds;
 * the switch row acts on the release alone.
 */
#include "views/dashboard/dashboard_chrome.h"

#include "l10n/shown_count.h"
#include "util/format.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/button_style.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/shapes/rounded_polygon.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/elision.h"
#include "views/dashboard/dashboard_glyphs.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace kolven::views::dashboard {

using vantor_ui::AppShape;
namespace CSX = vantor_ui::ColorSchemeExtension;

namespace {

// An empty tag that makes the density scope a type of its own, apart from another Scope over the
// same value type.
struct DensityTag {};
using DensityScopeType = vantor_ui::Scope<DashboardDensityScope::Value, DensityTag>;

TextStyle chromeStyle(QWidget* context, AppTextStyle s, bool emphasized)
{
    return vantor_ui::textStyleOf(s, context, emphasized);
}

// The text scale goes in when the font is made, so measuring and painting through this helper
// agree on the size.
QFont fontOf(QWidget* context, const TextStyle& style)
{
    return style.toFont(dashboardTextScale(context));
}

} // namespace

// The density is ignored: the radius is one constant for them all.
double dashboardCardRadius(DashboardDensity)
{
    return kDashboardCardRadius;
}

QMarginsF dashboardCardInsets(DashboardDensity)
{
    return {20, 18, 20, 18};
}

// Installing again on the same host updates its scope in place instead of stacking a second one. A
// scope found on an ancestor does not count: the host then gets its own, which hides the outer one
// from the widgets below it.
void DashboardDensityScope::install(QWidget* host, Value value)
{
    if (auto* existing = DensityScopeType::nearestOf(host); existing && existing->host() == host) {
        existing->setValue(value);
        return;
    }
    new DensityScopeType(host, value);
}

// The default Value answers when no density scope surrounds the widget.
DashboardDensity DashboardDensityScope::of(QWidget* context)
{
    return DensityScopeType::of(context, Value {}).density;
}

double DashboardDensityScope::scaleOf(QWidget* context)
{
    return DensityScopeType::of(context, Value {}).scale;
}

DashboardColors DashboardColors::of(QWidget* context)
{
    const auto scheme = vantor_ui::BuildContextExtension::colorScheme(context);
    DashboardColors c;
    c.page = vantor_ui::colorOf(vantor_ui::SurfaceLevel::page, scheme);
    c.card = vantor_ui::colorOf(vantor_ui::SurfaceLevel::card, scheme);
    c.block = vantor_ui::colorOf(vantor_ui::SurfaceLevel::block, scheme);
    c.inset = vantor_ui::colorOf(vantor_ui::SurfaceLevel::inset, scheme);
    // The primary colour is made opaque first and then mixed 45% into the card colour, so the
    // accent stays a tint of the card and doesn't let the page show through.
    c.accent = Color::lerp(c.card, scheme.primary.withAlpha(1.0), 0.45);
    c.successContainer = CSX::successContainer(scheme);
    c.onSuccessContainer = CSX::onSuccessContainer(scheme);
    c.warning = CSX::warning(scheme);
    c.warningContainer = CSX::warningContainer(scheme);
    c.onWarningContainer = CSX::onWarningContainer(scheme);
    return c;
}

namespace DashboardText {

TextStyle label(QWidget* context)
{
    // Tabular digits share one width, so a changing number doesn't make the text beside it jump.
    auto s = vantor_ui::toTabular(chromeStyle(context, AppTextStyle::caption1, false));
    return s.withColor(vantor_ui::BuildContextExtension::colorScheme(context).onSurfaceVariant);
}

TextStyle figure(QWidget* context, AppTextStyle style, std::optional<Color> color)
{
    auto s = vantor_ui::toTabular(chromeStyle(context, style, true));
    if (color)
        s.color = *color;
    else
        s.color = vantor_ui::BuildContextExtension::colorScheme(context).onSurface;
    // Tightens the letters by 2% of the font size, so size 20 gives -0.4. A style without a font
    // size gets no change in spacing.
    s.letterSpacing = -0.02 * s.fontSize.value_or(0.0);
    return s;
}

TextStyle cardTitle(QWidget* context)
{
    return chromeStyle(context, AppTextStyle::footnote, true)
        .withColor(vantor_ui::BuildContextExtension::colorScheme(context).onSurfaceVariant);
}

// Headers and switch rows paint their titles in this style, and fitsBeside() and iconFits()
// measure with it. Changing it therefore moves the point at which those two report that a title no
// longer fits.
TextStyle mobileCardTitle(QWidget* context)
{
    return chromeStyle(context, AppTextStyle::subheadline, true)
        .withColor(vantor_ui::BuildContextExtension::colorScheme(context).onSurface);
}

TextStyle unit(QWidget* context, AppTextStyle style)
{
    return chromeStyle(context, style, true)
        .withColor(vantor_ui::BuildContextExtension::colorScheme(context).onSurfaceVariant);
}

} // namespace DashboardText

QString dashboardCount(qint64 n)
{
    // Counts from 100000 on are shortened; smaller ones are written out in the locale's digits, so
    // 99999 reads 99,999 in US English.
    if (n >= 100000)
        return l10n::compactCount(n).text;
    QLocale locale;
    // Resets the options of this copy, so digit grouping stays on even when the application's
    // default locale leaves it out.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(n);
}

double dashboardTrafficShare(qint64 part, qint64 total)
{
    // A zero or negative total gives 0 instead of a division by zero. Otherwise 30 of 120 gives
    // 0.25, and a part larger than its total is held at 1.
    if (total <= 0)
        return 0;
    return std::clamp(double(part) / double(total), 0.0, 1.0);
}

QString dashboardTrafficPercent(double share)
{
    // Rounds to the nearest whole percent: 0.256 becomes 26%, and a share of 0.004 reads 0%
    // although it is not zero.
    return QString::number(std::lround(share * 100)) + QLatin1Char('%');
}

double dashboardTextScale(QWidget* context)
{
    return vantor_ui::textScaleOf(context);
}

double textWidthOf(QWidget* context, const TextStyle& style, const QString& text)
{
    const QFontMetricsF fm(fontOf(context, style));
    return fm.horizontalAdvance(text);
}

double lineHeightOf(QWidget* context, const TextStyle& style)
{
    return style.lineHeight(dashboardTextScale(context));
}

// The scroll area comes back without a parent, so the caller must place it in a layout or delete
// it.
QScrollArea* makeDashboardScrollArea()
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport, and with the horizontal bar off it has to fit the
    // width by itself.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An unfilled viewport lets the background behind the scroll area show through.
    scroll->viewport()->setAutoFillBackground(false);
    styleDashboardScrollBars(scroll);
    return scroll;
}

namespace {

// The arrow buttons are given zero size, which leaves only the handle, and its minimum length of
// 32px keeps it easy to grab in long content.
QString dashboardScrollBarStyle()
{
    // A neutral grey reads on light and dark pages alike.
    return QStringLiteral(
        "QScrollBar:vertical { width: 10px; background: transparent; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 120); border-radius: 3px; min-height: 32px; margin: 0 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"
        "QScrollBar:horizontal { height: 10px; background: transparent; margin: 0 4px 2px 4px; }"
        "QScrollBar::handle:horizontal { background: rgba(128, 128, 128, 120); border-radius: 3px; min-width: 32px; margin: 2px 0; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }");
}

} // namespace

void styleDashboardScrollBars(QAbstractScrollArea* area)
{
    // The sheet is set on the bars and not on the area, so the widgets inside the area don't
    // inherit it.
    area->verticalScrollBar()->setStyleSheet(dashboardScrollBarStyle());
    area->horizontalScrollBar()->setStyleSheet(dashboardScrollBarStyle());
}

void paintLine(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text,
               Qt::Alignment align, const Color* color)
{
    const QFont font = fontOf(context, style);
    p.setFont(font);
    // An explicit colour wins over the style's own, and the scheme's onSurface is used when
    // neither is given.
    const Color c = color ? *color : style.color.value_or(vantor_ui::BuildContextExtension::colorScheme(context).onSurface);
    p.setPen(c.toQColor());
    const QFontMetricsF fm(font);
    // A box can come out with negative width when its caller subtracts more padding than there is
    // room; elision then gets 0.
    const QString shown = vantor_ui::elidedText(fm, text, std::max(0.0, box.width()));
    p.drawText(box, int(align) | Qt::TextSingleLine, shown);
}

// Shrinks a line to no less than three quarters of its size. In a box 100 wide, a line of 90 is
// painted as it is, one of 120 is scaled by 0.83 because 120 * 0.75 = 90 still fits, and one of
// 140 is painted at full size and elided because 105 does not.
void paintFitLine(QPainter& p, QWidget* context, const TextStyle& style, const QRectF& box, const QString& text,
                  const Color* color)
{
    const double natural = textWidthOf(context, style, text);
    if (natural <= box.width() || natural * 0.75 > box.width()) {
        paintLine(p, context, style, box, text, Qt::AlignLeft | Qt::AlignVCenter, color);
        return;
    }
    const double k = box.width() / natural;
    p.save();
    // The origin moves to the middle of the left edge, so the text shrinks around its own centre
    // line. The inner box is in unscaled units, and its extra 1 keeps rounding from eliding a line
    // that has just been made to fit.
    p.translate(box.left(), box.center().y());
    p.scale(k, k);
    paintLine(p, context, style, QRectF(0, -box.height() / 2, natural + 1, box.height()), text,
              Qt::AlignLeft | Qt::AlignVCenter, color);
    p.restore();
}

// ---------------------------------------------------------------------------------------------

DashboardLabel::DashboardLabel(QString text, StyleFn style, QWidget* parent)
    : KitWidget(parent), m_text(std::move(text)), m_style(std::move(style))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DashboardLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

// The function is kept and called again for each measurement and paint, which lets its result
// follow the theme. It must not be empty, since calling an empty std::function throws.
void DashboardLabel::setStyleFn(StyleFn style)
{
    m_style = std::move(style);
    updateGeometry();
    update();
}

void DashboardLabel::setFit(bool fit)
{
    m_fit = fit;
    update();
}

void DashboardLabel::setAlignment(Qt::Alignment align)
{
    m_align = align;
    update();
}

QSize DashboardLabel::sizeHint() const
{
    auto* self = const_cast<DashboardLabel*>(this);
    const TextStyle s = m_style(self);
    // The 1 added after rounding up is a spare pixel, so a label given exactly its hint doesn't
    // elide its text.
    return {int(std::ceil(textWidthOf(self, s, m_text))) + 1, int(std::ceil(lineHeightOf(self, s)))};
}

QSize DashboardLabel::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the label, which then elides or shrinks its text;
    // the line's height is kept.
    return {0, sizeHint().height()};
}

void DashboardLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle s = m_style(this);
    // A fitted label ignores m_align, because paintFitLine draws from the left edge.
    if (m_fit)
        paintFitLine(p, this, s, rect(), m_text);
    else
        paintLine(p, this, s, rect(), m_text, m_align);
}

// The text's width follows its theme's fonts (a Korean face is wider than the first one seen):
// the layout asks again.
void DashboardLabel::scopeChanged(const QByteArray& key)
{
    updateGeometry();
    KitWidget::scopeChanged(key);
}

// ---------------------------------------------------------------------------------------------

DashboardCard::DashboardCard(Args args, QWidget* content, QWidget* parent)
    : KitWidget(parent), m_args(std::move(args)), m_content(content)
{
    const QMarginsF in = m_args.insets.value_or(dashboardCardInsets(DashboardDensityScope::of(this)));
    auto* layout = new QVBoxLayout(this);
    const double m = kShadowMargin;
    // The layout margins hold both the shadow room and the insets. With the default insets the
    // content starts 6 + 20 = 26 from the sides and 6 + 18 = 24 from the top and bottom.
    layout->setContentsMargins(int(std::round(m + in.left())), int(std::round(m + in.top())),
                               int(std::round(m + in.right())), int(std::round(m + in.bottom())));
    layout->setSpacing(0);
    if (m_content)
        layout->addWidget(m_content);
    setAccessibleName(m_args.semanticLabel);
    // Goes through the setter so that the cursor and focus policy match the tap from the start.
    setOnTap(m_args.onTap);
}

// An empty function turns pressing off: the cursor, the tab focus and the state tint depend on
// whether a tap is set.
void DashboardCard::setOnTap(std::function<void()> onTap)
{
    m_args.onTap = std::move(onTap);
    setCursor(m_args.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_args.onTap ? Qt::TabFocus : Qt::NoFocus);
    update();
}

// The visible card is the widget less 6 on each side. Presses and releases are tested against this
// rectangle, so one that lands on the shadow outside it does not run the tap.
QRectF DashboardCard::outline() const
{
    const double m = kShadowMargin;
    return QRectF(rect()).adjusted(m, m, -m, -m);
}

void DashboardCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto palette = DashboardColors::of(this);
    const auto sch = scheme();
    const AppShape shape = AppShape::all(dashboardCardRadius(DashboardDensityScope::of(this)));
    const QRectF box = outline();
    const QPainterPath path = shape.path(box);
    const double elevation = 1.5;
    // The alpha is about 40% on dark and 12% on light, since a shadow needs more strength to show
    // against a dark page.
    const Color shadow = sch.brightness == vantor_ui::Brightness::dark ? Color::fromArgb32(0x66000000)
                                                                        : Color::fromArgb32(0x1F1A1C2A);
    // Paints from back to front: the fill covers the part of the shadow beneath the card, the
    // state tint lies over the fill, and the border comes last so that neither dulls it.
    m_shadow.paint(p, path, box, elevation, shadow, devicePixelRatioF());
    p.fillPath(path, palette.card.toQColor());
    if (m_args.onTap && (m_pressed || m_hovered || hasFocus())) {
        // A press outranks hover and focus, which share the fainter tint.
        const double a = m_pressed ? 0.10 : 0.04;
        p.fillPath(path, sch.onSurface.withAlpha(a).toQColor());
    }
    if (m_args.side) {
        QPen pen(m_args.side->toQColor(), 1.0);
        shape.stroke(p, box, pen);
    }
}

void DashboardCard::mousePressEvent(QMouseEvent* e)
{
    // Returning without the base call leaves the event accepted, so it doesn't travel on to the
    // parent; a press that can't start a tap goes to the base class.
    if (m_args.onTap && e->button() == Qt::LeftButton && outline().contains(e->position())) {
        m_pressed = true;
        update();
        return;
    }
    KitWidget::mousePressEvent(e);
}

void DashboardCard::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed) {
        KitWidget::mouseReleaseEvent(e);
        return;
    }
    // Cleared before the tap runs, because the tap may delete the card and no member may be
    // touched after it.
    m_pressed = false;
    update();
    if (m_args.onTap && outline().contains(e->position())) {
        // The tap may call setOnTap() and replace the stored function while it is running; the
        // copy keeps the running one alive.
        auto tap = m_args.onTap;
        tap();
    }
}

void DashboardCard::enterEvent(QEnterEvent*)
{
    // Tracked even without a tap, so a tap set while the pointer is inside shows the hover tint at
    // once.
    m_hovered = true;
    if (m_args.onTap)
        update();
}

void DashboardCard::leaveEvent(QEvent*)
{
    m_hovered = false;
    // Leaving drops the press, so a later release doesn't run the tap.
    m_pressed = false;
    if (m_args.onTap)
        update();
}

void DashboardCard::keyPressEvent(QKeyEvent* e)
{
    // The keys run the tap on key down and never set m_pressed, so they show no pressed tint.
    if (m_args.onTap && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        auto tap = m_args.onTap;
        tap();
        return;
    }
    KitWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

DashboardCardHeader::DashboardCardHeader(const vantor_ui::Glyph& glyph, QString title,
                                         std::vector<QWidget*> titleTrailing, std::vector<QWidget*> trailing,
                                         bool chevron, QWidget* parent)
    : KitWidget(parent), m_chevron(chevron)
{
    const double scale = DashboardDensityScope::scaleOf(this);
    setFixedHeight(int(std::round(26 * scale)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The marks' colour is set on paint: built before it has a parent, the header sees no theme yet.
    m_glyph = new vantor_ui::GlyphMark(glyph, 18, std::nullopt, 0.0);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    // The title gets a style function instead of a finished style, so its font and colour are
    // looked up again once the header stands under a theme.
    m_title = new DashboardLabel(std::move(title), [](QWidget* c) { return DashboardText::mobileCardTitle(c); });
    // Maximum lets the title shrink below its hint but not grow past it, so its followers stand
    // right after the text.
    m_title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // No stretch: a stretch share could cut the title below its width while room is left.
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_titleTrailing = new QHBoxLayout;
    m_titleTrailing->setSpacing(8);
    for (QWidget* w : titleTrailing)
        m_titleTrailing->addWidget(w, 0, Qt::AlignVCenter);
    row->addLayout(m_titleTrailing);
    row->addStretch(1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(8);
    for (QWidget* w : trailing)
        m_trailing->addWidget(w, 0, Qt::AlignVCenter);
    row->addLayout(m_trailing);
    if (chevron) {
        m_chevronMark = new vantor_ui::GlyphMark(DashboardGlyphs::chevron(), 18, std::nullopt, 0.0);
        row->addWidget(m_chevronMark, 0, Qt::AlignVCenter);
    }
}

void DashboardCardHeader::paintEvent(QPaintEvent*)
{
    // Reading the scheme here makes a theme change repaint the header, which recolours the marks.
    const vantor_ui::Color variant = scheme().onSurfaceVariant;
    // The optional starts empty, which makes the first paint colour the marks; repaints in the
    // same colour stop here.
    if (m_markColor == variant)
        return;
    m_markColor = variant;
    m_glyph->setColor(variant);
    if (m_chevronMark)
        m_chevronMark->setColor(variant);
}

bool DashboardCardHeader::fitsBeside(QWidget* context, const QString& title, double trailingWidth, bool chevron,
                                     double width)
{
    // Glyph and gap, the title, a gap before the trailing part, and the chevron with its gap.
    const double need = kTitleStart + textWidthOf(context, DashboardText::mobileCardTitle(context), title) + 1 + 8 +
                        trailingWidth + (chevron ? 8 + 18 : 0);
    return need <= width;
}

void DashboardCardHeader::setChevronShown(bool shown)
{
    // A null mark means the header was made without a chevron; m_chevron then stays false whatever
    // is asked for.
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
    // The height repeats the constructor's formula and has to change with it: a scale of 1.25
    // gives 32.5, rounded to 33.
    return {KitWidget::sizeHint().width(), int(std::round(26 * DashboardDensityScope::scaleOf(const_cast<DashboardCardHeader*>(this))))};
}

vantor_ui::IconButton* makeDashboardIconButton(const vantor_ui::Glyph& glyph, const QString& tooltip,
                                              std::function<void()> onPressed, QWidget* parent)
{
    vantor_ui::IconButton::Args args;
    args.glyph = &glyph;
    args.tooltip = tooltip;
    args.onPressed = std::move(onPressed);
    args.iconSize = 18;
    args.padding = QMarginsF();
    vantor_ui::ButtonStyle::FromArgs style;
    style.minimumSize = QSizeF(32, 32);
    // Style and widget are both held to 32 by 32, and the shrink-wrapped tap target keeps the
    // style from asking for more around it.
    style.fixedSize = QSizeF(32, 32);
    style.tapTargetSize = vantor_ui::TapTargetSize::shrinkWrap;
    args.style = vantor_ui::ButtonStyle::from(style);
    auto* button = new vantor_ui::IconButton(std::move(args), parent);
    button->setFixedSize(32, 32);
    return button;
}

// ---------------------------------------------------------------------------------------------

DashboardChip::DashboardChip(QString label, DashboardChipTone tone, bool dot, bool large, QWidget* parent)
    : KitWidget(parent), m_label(std::move(label)), m_tone(tone), m_dot(dot), m_large(large)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Painted, so its words reach a screen reader through the name.
    setAccessibleName(m_label);
}

void DashboardChip::set(const QString& label, DashboardChipTone tone)
{
    if (label == m_label && tone == m_tone)
        return;
    m_label = label;
    m_tone = tone;
    // The accessible name has to be renewed with the label, or a screen reader would go on reading
    // the old words.
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

void DashboardChip::setDot(bool dot)
{
    if (dot == m_dot)
        return;
    m_dot = dot;
    updateGeometry();
    update();
}

// Measures a chip from its parts, so a caller needs no chip widget to plan a row. A small chip
// with a dot and a label 40 wide takes 40 + 2 * 10 + 12 = 72.
double DashboardChip::widthOf(QWidget* context, const QString& label, bool dot, bool large)
{
    const TextStyle s = vantor_ui::toTabular(chromeStyle(context, AppTextStyle::caption1, true));
    const double pad = large ? 12 : 10;
    return textWidthOf(context, s, label) + 2 * pad + (dot ? 12 : 0);
}

QSize DashboardChip::sizeHint() const
{
    auto* self = const_cast<DashboardChip*>(this);
    return {int(std::ceil(widthOf(self, m_label, m_dot, m_large))), m_large ? 28 : 24};
}

// Takes its look and words as arguments, so a widget can also draw a chip within its own area. The
// padding, dot and heights here must stay equal to those in widthOf() and sizeHint(), or labels
// would be cut or stand off centre.
void DashboardChip::paint(QPainter& p, QWidget* context, const QRectF& area, const QString& label, DashboardChipTone tone,
                          bool dot, bool large)
{
    const auto palette = DashboardColors::of(context);
    // The neutral colours stay for a tone that is neither ok nor warn.
    Color fill = palette.block;
    Color fg = vantor_ui::BuildContextExtension::colorScheme(context).onSurfaceVariant;
    if (tone == DashboardChipTone::ok) {
        fill = palette.successContainer;
        fg = palette.onSuccessContainer;
    } else if (tone == DashboardChipTone::warn) {
        fill = palette.warningContainer;
        fg = palette.onWarningContainer;
    }
    const double h = large ? 28 : 24;
    // The chip fills the area's width but keeps its own height, centred: in an area 40 high a
    // small chip starts 8 down.
    const QRectF box(area.left(), area.top() + (area.height() - h) / 2.0, area.width(), h);
    p.setPen(Qt::NoPen);
    p.setBrush(fill.toQColor());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const double pad = large ? 12 : 10;
    double x = box.left() + pad;
    if (dot) {
        p.setBrush(fg.toQColor());
        // The dot is 6 wide and the gap after it another 6, together the 12 that widthOf() adds.
        p.drawEllipse(QRectF(x, box.center().y() - 3, 6, 6));
        x += 12;
    }
    const TextStyle s = vantor_ui::toTabular(chromeStyle(context, AppTextStyle::caption1, true));
    // The extra 1 absorbs rounding, so a label in a chip of its hinted width isn't elided.
    paintLine(p, context, s, QRectF(x, box.top(), box.right() - x - pad + 1, box.height()), label,
              Qt::AlignLeft | Qt::AlignVCenter, &fg);
}

void DashboardChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, this, QRectF(rect()), m_label, m_tone, m_dot, m_large);
}

// ---------------------------------------------------------------------------------------------

DashboardBlock::DashboardBlock(double radius, QMarginsF insets, QWidget* child, std::function<void()> onTap,
                               std::optional<Color> color, QWidget* parent)
    : KitWidget(parent), m_radius(radius), m_onTap(std::move(onTap)), m_color(color)
{
    auto* layout = new QVBoxLayout(this);
    // toMargins() rounds the insets to whole pixels.
    layout->setContentsMargins(insets.toMargins());
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

void DashboardBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a colour of its own the block looks one up at each paint and so follows the theme; a
    // given colour stays as it is.
    const Color fill = m_color.value_or(DashboardColors::of(this).block);
    const AppShape shape = AppShape::all(m_radius);
    shape.fill(p, rect(), fill.toQColor());
    if (m_pressed)
        shape.fill(p, rect(), scheme().onSurface.withAlpha(0.08).toQColor());
}

void DashboardBlock::mousePressEvent(QMouseEvent* e)
{
    if (m_onTap && e->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        return;
    }
    KitWidget::mousePressEvent(e);
}

void DashboardBlock::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed) {
        KitWidget::mouseReleaseEvent(e);
        return;
    }
    m_pressed = false;
    update();
    if (m_onTap && rect().contains(e->position().toPoint())) {
        // The copy lets the tap delete the block without destroying the function that is still
        // running.
        auto tap = m_onTap;
        tap();
    }
}

// ---------------------------------------------------------------------------------------------

const QPainterPath& shapePathOf(const vantor_ui::shapes::RoundedPolygon& polygon)
{
    // The key is the polygon's address, so a polygon passed here must stay alive and unchanged
    // while the program runs: another one at the same address would get the old path. Entries are
    // never removed, and std::map doesn't move its nodes, so a returned reference stays valid as
    // the cache grows. There is no lock, so calls belong on one thread.
    static std::map<const vantor_ui::shapes::RoundedPolygon*, QPainterPath> cache;
    auto it = cache.find(&polygon);
    if (it == cache.end())
        it = cache.emplace(&polygon, polygon.toPath()).first;
    return it->second;
}

void paintShape(QPainter& p, const vantor_ui::shapes::RoundedPolygon& polygon, const QRectF& box, const Color& color,
                double rotation)
{
    p.save();
    // The transforms reach the path in reverse order: the unit square is centred on the origin,
    // scaled to the box, turned, and then moved to the box's centre. Scaling before turning keeps
    // the proportions of a box that isn't square.
    p.translate(box.center());
    // QPainter turns in degrees and the argument is in radians, so M_PI / 2 becomes 90.
    p.rotate(rotation * 180.0 / M_PI);
    p.scale(box.width(), box.height());
    p.translate(-0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color.toQColor());
    p.drawPath(shapePathOf(polygon));
    p.restore();
}

ShapeBadge::ShapeBadge(const vantor_ui::shapes::RoundedPolygon* shape, Color color, double size, const vantor_ui::Glyph* glyph,
                       Color glyphColor, double glyphSize, QWidget* parent)
    : KitWidget(parent), m_shape(shape), m_color(color), m_size(size), m_glyph(glyph), m_glyphColor(glyphColor),
      m_glyphSize(glyphSize)
{
    // The widget is rounded up to whole pixels while painting uses the exact size: a badge of 30.5
    // gets 31 by 31.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

// Only the pointer is kept, so the polygon must outlive its use by the badge. With a null shape
// just the glyph is painted, and a look set through setLook() overwrites these values at the next
// paint.
void ShapeBadge::set(const vantor_ui::shapes::RoundedPolygon* shape, Color color, Color glyphColor)
{
    m_shape = shape;
    m_color = color;
    m_glyphColor = glyphColor;
    update();
}

// The look is asked at each paint with the badge as context, which lets its colours follow the
// theme. An empty function leaves the last values in place.
void ShapeBadge::setLook(std::function<Look(QWidget*)> look)
{
    m_look = std::move(look);
    update();
}

void ShapeBadge::setRotation(double radians)
{
    m_rotation = radians;
    update();
}

QSize ShapeBadge::sizeHint() const
{
    return {int(std::ceil(m_size)), int(std::ceil(m_size))};
}

void ShapeBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    if (m_look) {
        const Look look = m_look(this);
        m_shape = look.shape;
        m_color = look.color;
        m_glyphColor = look.glyphColor;
    }
    if (m_shape)
        paintShape(p, *m_shape, box, m_color, m_rotation);
    if (m_glyph) {
        // A glyph size of 0 or less means half the badge, so a badge of 40 gets a glyph of 20.
        const double g = m_glyphSize > 0 ? m_glyphSize : m_size / 2;
        vantor_ui::paintGlyph(p, *m_glyph, QRectF(box.center().x() - g / 2, box.center().y() - g / 2, g, g),
                              m_glyphColor, 0.0);
    }
}

// ---------------------------------------------------------------------------------------------

DashboardSwitchRow::DashboardSwitchRow(const vantor_ui::Glyph& glyph, QString title, Metrics metrics,
                                       std::function<void(bool)> onChanged, QWidget* parent)
    : KitWidget(parent), m_glyph(glyph), m_title(std::move(title)), m_metrics(metrics), m_onChanged(std::move(onChanged))
{
    // The switch and the row share one callback. A click on the row doesn't change m_value; only
    // setValue() does, so the owner has to pass the accepted value back for the row to show it.
    m_switch = new vantor_ui::Switch(false, m_onChanged, this);
    m_switch->setLabel(m_title);
    setAccessibleName(m_title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DashboardSwitchRow::setValue(bool value, const QString& subtitle)
{
    m_value = value;
    m_subtitle = subtitle;
    // A row not on screen yet shows its value at once instead of sliding to it when it appears.
    if (isVisible())
        m_switch->setValue(value);
    else
        m_switch->jumpTo(value);
    update();
}

void DashboardSwitchRow::setShowIcon(bool show)
{
    if (show == m_showIcon)
        return;
    m_showIcon = show;
    update();
}

// Answers for a whole list of titles, so that rows shown together can keep or drop their icons
// alike. 52 is the switch's column and 24 the two gaps of 12. A width of 300 with side insets of
// 16 and an icon of 40 leaves 300 - 32 - 40 - 24 - 52 = 152. An empty list fits.
bool DashboardSwitchRow::iconFits(QWidget* context, const QMarginsF& insets, const QStringList& titles, double iconSize,
                                  double width)
{
    const double room = width - insets.left() - insets.right() - iconSize - 24 - 52;
    const TextStyle s = DashboardText::mobileCardTitle(context);
    return std::all_of(titles.begin(), titles.end(),
                       [&](const QString& t) { return textWidthOf(context, s, t) <= room; });
}

QSize DashboardSwitchRow::sizeHint() const
{
    auto* self = const_cast<DashboardSwitchRow*>(this);
    double text = lineHeightOf(self, DashboardText::mobileCardTitle(self));
    // The second line is counted whenever the metrics ask for one, even while the subtitle is
    // empty, so the row keeps its height when the text arrives.
    if (m_metrics.subtitle)
        text += lineHeightOf(self, DashboardText::label(self));
    // The tallest of text, icon and 32 sets the inner height.
    const double inner = std::max({text, m_metrics.iconSize, 32.0});
    return {200, int(std::ceil(inner + m_metrics.padding.top() + m_metrics.padding.bottom()))};
}

void DashboardSwitchRow::resizeEvent(QResizeEvent*)
{
    place();
}

void DashboardSwitchRow::place()
{
    const QSize s = m_switch->sizeHint();
    const double right = width() - m_metrics.padding.right();
    // Centres the switch in a column 52 wide at the right padding, whatever its own width: one of
    // 44 has 4 on either side.
    m_switch->setGeometry(int(std::round(right - 52 + (52 - s.width()) / 2.0)), (height() - s.height()) / 2,
                          s.width(), s.height());
}

void DashboardSwitchRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto palette = DashboardColors::of(this);
    const auto sch = scheme();
    AppShape::all(m_metrics.radius).fill(p, rect(), palette.block.toQColor());
    // Without the icon the title starts at its own metric, not at the left padding.
    double x = m_showIcon ? m_metrics.padding.left() : m_metrics.titleStart;
    if (m_showIcon) {
        const double size = m_metrics.iconSize;
        const QRectF badge(x, (height() - size) / 2.0, size, size);
        // The state shows in the badge's outline as well as in its colour.
        const auto& shape = m_value ? vantor_ui::shapes::MaterialShapes::cookie6Sided() : vantor_ui::shapes::MaterialShapes::circle();
        paintShape(p, shape, badge, m_value ? sch.primary : palette.card);
        const double g = size / 2;
        vantor_ui::paintGlyph(p, m_glyph, QRectF(badge.center().x() - g / 2, badge.center().y() - g / 2, g, g),
                              m_value ? sch.onPrimary : sch.onSurfaceVariant, 0.0);
        x += size + 12;
    }
    // The text stops 12 before the switch's column: at a width of 300 with a right padding of 16
    // that is 220.
    const double textRight = width() - m_metrics.padding.right() - 52 - 12;
    const TextStyle titleStyle = DashboardText::mobileCardTitle(this);
    const TextStyle subStyle = DashboardText::label(this);
    const double th = lineHeightOf(this, titleStyle);
    // An empty subtitle takes no height here, so the title alone is centred in the row.
    const double sh = (m_metrics.subtitle && !m_subtitle.isEmpty()) ? lineHeightOf(this, subStyle) : 0;
    double y = (height() - th - sh) / 2.0;
    paintLine(p, this, titleStyle, QRectF(x, y, textRight - x, th), m_title);
    if (sh > 0)
        paintLine(p, this, subStyle, QRectF(x, y + th, textRight - x, sh), m_subtitle);
}

void DashboardSwitchRow::mouseReleaseEvent(QMouseEvent* e)
{
    // A left release inside the row is enough, with no pressed flag kept. The callback gets the
    // opposite of the last value set.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onChanged) {
        auto change = m_onChanged;
        change(!m_value);
        return;
    }
    KitWidget::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------------------------------------

DashboardConnectedGroup::DashboardConnectedGroup(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
}

void DashboardConnectedGroup::addButton(DashboardConnectedButton* button)
{
    m_buttons.push_back(button);
    // The equal stretch makes the buttons share the width whatever the length of their labels. The
    // cast relies on the horizontal layout made in the constructor.
    static_cast<QHBoxLayout*>(layout())->addWidget(button, 1);
}

// Puts a button above its siblings in the stacking order. Null only forgets the current one, and a
// button already raised is left alone.
void DashboardConnectedGroup::raise(DashboardConnectedButton* button)
{
    if (m_raised == button)
        return;
    m_raised = button;
    // The qualified name reaches the QWidget function that this method's own name hides.
    if (button)
        button->QWidget::raise();
}

DashboardConnectedButton::DashboardConnectedButton(Args args, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    // An unset selection counts as not selected, and m_t starts at its end value, so a new button
    // doesn't animate.
    m_t = m_args.selected.value_or(false) ? 1.0 : 0.0;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_args.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DashboardConnectedButton::setSelected(std::optional<bool> selected)
{
    // Unset and false are different values here, though both lead to an m_t of 0.
    if (selected == m_args.selected)
        return;
    m_args.selected = selected;
    animateTo(selected.value_or(false) ? 1.0 : 0.0);
}

void DashboardConnectedButton::animateTo(double target)
{
    const auto duration = vantor_ui::BuildContextExtension::motionDuration(this, std::chrono::milliseconds(240));
    // With no motion allowed, or off screen, the value jumps. The running animation is stopped
    // first, or its next tick would overwrite m_t.
    if (duration.count() == 0 || !isVisible()) {
        m_anim.stop();
        m_t = target;
        update();
        return;
    }
    // Starts from the current m_t, so a selection reversed halfway turns back from where it stands
    // instead of jumping to an end.
    m_anim.start([this] {
        m_t = m_anim.value();
        update();
    }, m_t, target, duration, vantor_ui::Curves::easeOutCubic());
}

// Does in one call what a mouse press and release do together: raises the button in its group,
// then runs the action.
void DashboardConnectedButton::click()
{
    if (auto* group = qobject_cast<DashboardConnectedGroup*>(parentWidget()))
        group->raise(this);
    if (m_args.onPressed) {
        auto press = m_args.onPressed;
        press();
    }
}

QSize DashboardConnectedButton::sizeHint() const
{
    auto* self = const_cast<DashboardConnectedButton*>(this);
    const TextStyle s = chromeStyle(self, AppTextStyle::footnote, true);
    // Glyph, gap and text line with 6 above and below, but at least 52: a line of 16 adds up to 48
    // and gets 52, one of 24 gets 56.
    const double h = std::max(52.0, 6 + 18 + 2 + lineHeightOf(self, s) + 6);
    return {int(std::ceil(textWidthOf(self, s, m_args.label) + 16)), int(std::ceil(h))};
}

void DashboardConnectedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const auto sch = scheme();
    const auto palette = DashboardColors::of(this);
    // Holds the blend within its ends, so neither radii nor colours overshoot if m_t does.
    const double t = std::clamp(m_t, 0.0, 1.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At rest the group's outer corners take the outer radius and the corners between buttons the
    // inner one. Selection moves them all towards the outer radius: from 8 to 20 at a t of 0.5
    // gives 14.
    const double startBase = m_args.isFirst ? m_args.outerRadius : m_args.innerRadius;
    const double endBase = m_args.isLast ? m_args.outerRadius : m_args.innerRadius;
    const double start = startBase + (m_args.outerRadius - startBase) * t;
    const double end = endBase + (m_args.outerRadius - endBase) * t;
    // Start and end swap sides in a right-to-left layout, which keeps the first button's large
    // corners on the group's outside.
    const double left = rtl ? end : start;
    const double right = rtl ? start : end;
    const AppShape shape = AppShape::of({left, right, right, left});
    const QRectF box = rect();
    const Color fill = Color::lerp(palette.block, sch.primary, t);
    shape.fill(p, box, fill.toQColor());
    if (m_pressed || m_hovered || hasFocus())
        shape.fill(p, box, sch.onSurface.withAlpha(m_pressed ? 0.1 : 0.05).toQColor());
    const Color fg = Color::lerp(sch.onSurfaceVariant, sch.onPrimary, t);
    const TextStyle s = chromeStyle(this, AppTextStyle::footnote, true);
    const double lh = lineHeightOf(this, s);
    const double contentH = 18 + 2 + lh;
    const double top = (height() - contentH) / 2.0;
    if (m_args.glyph)
        vantor_ui::paintGlyph(p, *m_args.glyph, QRectF(box.center().x() - 9, top, 18, 18), fg, 0.0);
    // The label starts 20 below the top of the content, the glyph's 18 and the gap of 2. That room
    // is kept without a glyph too, so labels in a row stay level.
    paintLine(p, this, s, QRectF(4, top + 20, width() - 8, lh), m_args.label, Qt::AlignHCenter | Qt::AlignVCenter, &fg);
}

void DashboardConnectedButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        // Raised already on the press, so the button is on top while its pressed tint shows.
        if (auto* group = qobject_cast<DashboardConnectedGroup*>(parentWidget()))
            group->raise(this);
        update();
        return;
    }
    KitWidget::mousePressEvent(e);
}

void DashboardConnectedButton::mouseReleaseEvent(QMouseEvent* e)
{
    // A release without a press on this button, or after the pointer has left it, ends here.
    if (!m_pressed)
        return;
    m_pressed = false;
    update();
    if (rect().contains(e->position().toPoint()) && m_args.onPressed) {
        // Calls a copy, because the action may delete the button that holds the original.
        auto press = m_args.onPressed;
        press();
    }
}

void DashboardConnectedButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void DashboardConnectedButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_pressed = false;
    update();
}

} // namespace kolven::views::dashboard
