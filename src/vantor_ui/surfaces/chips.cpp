/*
 * Small widgets that show labels, selection marks and rules. A chip that can be pressed leaves
 * painting and input to a child card or press surface and passes its geometry on in resizeEvent,
 * since no layout does that for it. The plain marks paint themselves and read the theme's colours
 * at paint time, so they hold no colours that could go stale. Where a widget shows text, the size
 * hint and the painting use the same style and scale, and the padding added in one must equal the
 * insets used in the other.
 */
#include "vantor_ui/surfaces/chips.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/theme/elision.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace vantor_ui {

namespace {
constexpr double kChipHeight = 36.0; // the section size of the kit's tonal buttons

// Text whose baseline-to-cap band sits in the middle of its box, padded 6 by 1.
class CapCenteredText final : public KitWidget {
public:
    CapCenteredText(QString text, Color color, QWidget* parent = nullptr)
        : KitWidget(parent), m_text(std::move(text)), m_color(color)
    {
    }
    [[nodiscard]] TextStyle style() { return textStyleOf(AppTextStyle::caption1, this, true); }
    QSize sizeHint() const override
    {
        // The scope lookups take a non-const widget while sizeHint is const, hence the cast.
        auto* self = const_cast<CapCenteredText*>(this);
        const double scale = textScaleOf(self);
        const TextStyle s = self->style();
        const QFontMetricsF fm(s.toFont(scale));
        // 12 and 2 are the padding of both sides together. Rounding up keeps the text from being
        // elided at its own hint: an advance of 40.2 gives a width of 53, which leaves 41 for the
        // text.
        return QSize(int(std::ceil(fm.horizontalAdvance(m_text) + 12)), int(std::ceil(s.lineHeight(scale) + 2)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double scale = textScaleOf(this);
        const TextStyle s = style();
        const QFont font = s.toFont(scale);
        const QFontMetricsF fm(font);
        const double inner = height() - 2.0;
        // Baseline of a line box of the style's height, as the text layout would place it.
        const double lh = s.lineHeight(scale);
        // Half of the spare line height goes above the ascent. A line height of 16 with ascent 11
        // and descent 3 puts the baseline at 12.
        const double baseline = (lh - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
        // With a widget 18 high, inner is 16; font size 12 at scale 1 has a cap height of 8.4, so
        // a baseline of 12 is shifted by 0.2. The band then runs from 4.8 to 13.2, centred on 9.
        const double shift = capCenteredOffset(inner, capHeightOf(s.fontSize.value_or(12), scale), baseline);
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(m_color.toQColor());
        // The 12 matches the padding in sizeHint. A widget narrower than that asks for text of
        // width 0, not of a negative width.
        const QString shown = vantor_ui::elidedText(fm, m_text, std::max(0, width() - 12));
        p.drawText(QPointF(6, 1 + shift + baseline), shown);
    }

private:
    QString m_text;
    Color m_color;
};

} // namespace

// The band is centred when the baseline lies at half of box plus cap height: a box of 20 and a cap
// height of 8 need it at 14, with the band from 6 to 14. The result is the distance from the given
// baseline to that place, negative when the text has to move up.
double capCenteredOffset(double boxHeight, double capHeight, double baseline)
{
    return (boxHeight + capHeight) / 2 - baseline;
}

Chip::Chip(QString label, std::function<void()> onDeleted, std::function<void()> onPressed, bool selected,
           QWidget* parent)
    : QWidget(parent)
{
    const bool hasDelete = bool(onDeleted);
    m_selectedLook = selected && !hasDelete;
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // The label starts with an empty style; recolour sets the real one before the constructor
    // ends.
    TextStyle labelStyle;
    auto* text = new TextLabel(std::move(label), labelStyle);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(text, 1);
    GlyphMark* cross = nullptr;
    if (hasDelete) {
        cross = new GlyphMark(Marks::cross(), 16);
        layout->addWidget(cross, 0, Qt::AlignVCenter);
    }
    Card::Options o;
    // A delete action replaces onPressed altogether, so an onPressed passed along with it is not
    // handed to the card.
    o.onPressed = hasDelete ? onDeleted : onPressed;
    o.padding = QMarginsF(16, 0, hasDelete ? 12 : 16, 0);
    o.shape = AppShape::all(1000);
    // The card is inert when there is neither a delete action nor a press action.
    o.inert = !hasDelete && !onPressed;
    o.filledWhenSelected = true;
    o.selected = m_selectedLook;
    m_card = new Card(std::move(o), row, this);
    // Label and mark colours: onPrimary on the selected fill, onSurface otherwise.
    const bool selectedLook = m_selectedLook;
    // Copies of this function outlive the constructor, so everything is captured by value. The
    // mark is null on a chip without a delete action and has to be tested.
    auto recolour = [this, text, cross, selectedLook] {
        const ColorScheme s = Theme::of(this)->colorScheme();
        TextStyle st = textStyleOf(AppTextStyle::subheadline, this, true);
        st.color = selectedLook ? s.onPrimary : s.onSurface;
        text->setStyle(st);
        if (cross)
            cross->setColor(s.onSurfaceVariant);
    };
    recolour();
    // The argument is ignored: whatever is reported, the text style and all colours are read
    // again.
    new ScopeWatcher(text, [recolour](const QByteArray&) { recolour(); });
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Kept for event(), which has to repeat the colouring when the chip changes its place in the
    // widget tree.
    m_recolour = recolour;
}

QSize Chip::sizeHint() const
{
    return QSize(m_card->sizeHint().width(), int(kChipHeight));
}

void Chip::resizeEvent(QResizeEvent*)
{
    // The card stays 36 high and is centred in whatever height the chip gets: at a height of 48 it
    // starts at 6, and below 36 its top becomes negative and both edges are cut.
    m_card->setGeometry(0, int((height() - kChipHeight) / 2), width(), int(kChipHeight));
}

bool Chip::event(QEvent* e)
{
    // A chip built without a parent finds its theme from itself alone, so the colours are read
    // again once it is placed or shown. m_recolour is empty until the end of the constructor, and
    // calling an empty std::function throws.
    if ((e->type() == QEvent::ParentChange || e->type() == QEvent::Show) && m_recolour)
        m_recolour();
    return QWidget::event(e);
}

double chipLabelWidth(QWidget* context, const QString& label)
{
    return MeasureScope::of(context)->computeTextSize(label, textStyleOf(AppTextStyle::caption1, context, true)).width();
}

double TonalChip::widthOf(QWidget* context, const QString& label)
{
    // The same 12 that CapCenteredText adds in its sizeHint; the two have to change together.
    return chipLabelWidth(context, label) + 12;
}

TonalChip::TonalChip(QString label, Color color, Color foregroundColor, std::function<void()> onPressed,
                     QWidget* parent)
    : KitWidget(parent), m_label(label), m_color(color), m_foreground(foregroundColor)
{
    // The initialiser list has already copied the label into m_label, so it can be moved from
    // here.
    m_text = new CapCenteredText(std::move(label), foregroundColor);
    if (onPressed) {
        PressSurface::Args a;
        a.color = color;
        a.shape = AppShape::all(8);
        a.look = PressLook::ink;
        a.inkColor = foregroundColor;
        a.onPressed = std::move(onPressed);
        a.hoverTint = true;
        // The text is to cover the whole surface, because it centres itself within its own height.
        a.childFills = true;
        m_press = new PressSurface(std::move(a), m_text, this);
    } else {
        // m_press stays null on a chip without an action. resizeEvent and paintEvent test it to
        // decide who gets the geometry and who paints the background.
        m_text->setParent(this);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TonalChip::sizeHint() const
{
    return m_text->sizeHint();
}

void TonalChip::resizeEvent(QResizeEvent*)
{
    if (m_press)
        m_press->setGeometry(rect());
    else
        m_text->setGeometry(rect());
}

void TonalChip::paintEvent(QPaintEvent*)
{
    // The press surface was given the same colour and corner radius. Filling here as well would
    // lay a translucent colour on twice.
    if (m_press)
        return;
    vantor_ui::SmoothPainter p(this);
    AppShape::all(8).fill(p, QRectF(rect()), m_color.toQColor());
}

MetaChip::MetaChip(QString label, QWidget* parent) : KitWidget(parent), m_label(std::move(label))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MetaChip::sizeHint() const
{
    auto* self = const_cast<MetaChip*>(this);
    const double scale = textScaleOf(self);
    const TextStyle s = textStyleOf(AppTextStyle::caption2, self, true);
    const QFontMetricsF fm(s.toFont(scale));
    // 8 and 4 are the insets of 4 at each side and 2 above and below that paintEvent takes off
    // again.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_label) + 8)), int(std::ceil(s.lineHeight(scale) + 4)));
}

void MetaChip::paintEvent(QPaintEvent*)
{
    const ColorScheme s = scheme();
    const double scale = textScaleOf(this);
    const TextStyle style = textStyleOf(AppTextStyle::caption2, this, true);
    vantor_ui::SmoothPainter p(this);
    AppShape::all(8).fill(p, QRectF(rect()), colorOf(SurfaceScope::raisedOf(this), s).toQColor());
    p.setFont(style.toFont(scale));
    p.setPen(s.onSurfaceVariant.toQColor());
    const QRectF inner = QRectF(rect()).adjusted(4, 2, -4, -2);
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
               vantor_ui::elidedText(QFontMetricsF(p.font()), m_label, inner.width()));
}

SelectionCheck::SelectionCheck(QWidget* parent) : KitWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SelectionCheck::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The glyph keeps its size of 24 and is centred when the widget is larger or smaller.
    paintGlyph(p, Marks::check(), QRectF((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24), scheme().primary, 1.0);
}

RadioMark::RadioMark(bool selected, QWidget* parent) : KitWidget(parent), m_selected(selected)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Set once, since m_selected does not change after construction; another state needs another
    // mark.
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
}

void RadioMark::paintEvent(QPaintEvent*)
{
    SmoothPainter p(this);
    const ColorScheme s = scheme();
    const Color color = m_selected ? s.primary : s.outline;
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color.toQColor(), 2.0));
    // The pen is centred on the outline, so radius 9 and width 2 reach out to 10 and just fill the
    // 20 of the size hint.
    p.drawEllipse(centre, 9.0, 9.0);
    if (m_selected) {
        // Without a pen the dot keeps its radius of 5, which leaves 3 clear up to the ring's inner
        // edge at 8.
        p.setPen(Qt::NoPen);
        p.setBrush(color.toQColor());
        p.drawEllipse(centre, 5.0, 5.0);
    }
}

AccentBar::AccentBar(QWidget* parent) : KitWidget(parent)
{
    // The same value as kWidth in the size hint; change both together.
    setFixedWidth(4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void AccentBar::paintEvent(QPaintEvent*)
{
    SmoothPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme().primary.toQColor());
    // The radius is half the width of 4, so the ends are fully round.
    p.drawRoundedRect(QRectF(rect()), 2.0, 2.0);
}

// The glyph is held by pointer and not copied, so it must outlive the badge; a temporary would
// leave the pointer dangling.
SelectionBadge::SelectionBadge(double size, const Glyph& glyph, bool subdued, QWidget* parent)
    : KitWidget(parent), m_size(size), m_glyph(&glyph), m_subdued(subdued)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SelectionBadge::sizeHint() const
{
    const int s = int(std::ceil(m_size));
    return {s, s};
}

void SelectionBadge::paintEvent(QPaintEvent*)
{
    const ColorScheme s = scheme();
    vantor_ui::SmoothPainter p(this);
    // The circle uses the exact size while the hint is rounded up: a badge of 18.5 in a widget of
    // 19 has a margin of 0.25 on each side.
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    p.setPen(Qt::NoPen);
    p.setBrush((m_subdued ? s.primary.withAlpha(0.14) : s.primary).toQColor());
    p.drawEllipse(box);
    // The glyph keeps 3 clear on each side, so a badge of 20 holds a glyph of 14. A size of 6 or
    // less leaves no room for one.
    const double g = m_size - 6;
    paintGlyph(p, *m_glyph, QRectF(box.center() - QPointF(g / 2, g / 2), QSizeF(g, g)),
               m_subdued ? s.primary : s.onPrimary, 1.0);
}

Divider::Divider(double height, double thickness, QWidget* parent)
    : KitWidget(parent), m_height(height), m_thickness(thickness)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

Color Divider::colorOf(QWidget* context)
{
    return Theme::of(context)->colorScheme().onSurface.withAlpha(0.14);
}

BorderSide Divider::createBorderSide(QWidget* context)
{
    return BorderSide::solid(colorOf(context), 0.0);
}

QSize Divider::sizeHint() const
{
    // The width of 0 claims nothing; the Preferred policy lets a layout stretch the line.
    return QSize(0, int(std::ceil(m_height)));
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Within this class colorOf means the static member that takes a widget, not the free function
    // used by MetaChip.
    const QColor c = colorOf(this).toQColor();
    const double y = height() / 2.0;
    if (m_thickness <= 0) {
        // A cosmetic pen is one device pixel wide at any pixel ratio.
        QPen pen(c, 0);
        p.setPen(pen);
        p.drawLine(QPointF(0, y), QPointF(width(), y));
        return;
    }
    // A thickness of 2 in a height of 16 covers 7 to 9.
    p.fillRect(QRectF(0, y - m_thickness / 2, width(), m_thickness), c);
}

} // namespace vantor_ui
