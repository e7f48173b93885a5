/*
 * Lays out a form row: a label and an optional control share the title slot of a decorated list
 * item, while the error look, the tap handler and the title gap reach that item as options.
 * Content places its children by hand, without a QLayout. Measuring and placing both go through
 * split(), which feeds the label's natural width and the control's wish into splitWidth(), so the
 * height asked for a width rests on the same label width that is used when placing. Theme changes
 * and showing restyle both sides.
 */
#include "ui/forms/form_row.h"

#include "vantor_ui/controls/tooltip_text.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/measure.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace kolven::ui {

namespace {
constexpr double kTrailingIconSize = 16;
constexpr double kTrailingIconOpacity = 0.6;
} // namespace

// The label gets its natural width up to half of what the gap leaves; the control gets the rest,
// or its own width if that is smaller. At width 320 a label of 200 is cut to (320 - 16) / 2 = 152,
// which leaves 320 - 152 - 16 = 152 free: a control of 51 keeps its 51, one with no width of its
// own takes all 152. A width below the gap gives 0 for both, not a negative size.
FormRow::Split FormRow::splitWidth(double width, double labelWidth, bool hasTrailing, std::optional<double> trailingWidth)
{
    if (!hasTrailing)
        return {std::max(0.0, width), 0};
    const double labelMax = std::max(0.0, (width - kGap) * 0.5);
    const double label = std::min(labelWidth, labelMax);
    const double free = std::max(0.0, width - label - kGap);
    return {label, trailingWidth ? std::min(*trailingWidth, free) : free};
}

// The label and the control, as the row's title slot.
class FormRow::Content final : public vantor_ui::KitWidget {
public:
    Content(const QString& title, const std::optional<vantor_ui::TextStyle>& style, QWidget* trailing, QWidget* parent)
        : KitWidget(parent)
        , m_style(style)
    {
        m_label = new vantor_ui::TooltipText(title, labelStyle(), 2, this);
        if (trailing) {
            m_box = new QWidget(this);
            m_box->setObjectName(QStringLiteral("FormRowTrailing"));
            m_trailing = trailing;
            trailing->setParent(m_box);
            restyleTrailing();
        }
    }

    [[nodiscard]] vantor_ui::TooltipText* label() const { return m_label; }
    [[nodiscard]] QWidget* trailing() const { return m_trailing; }

    bool hasHeightForWidth() const override { return true; }
    // Asks for the taller of the wrapped label and, with a control, one list row's height. The
    // control's own height does not count: place() cuts a taller one down to the height the row
    // has.
    int heightForWidth(int width) const override
    {
        const Split s = split(width);
        const double label = labelHeight(s.label);
        return int(std::ceil(std::max(label, m_trailing ? boxHeight() : 0.0)));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    // Width 0 lets the row be squeezed below the 320 of its size hint; the height is still the one
    // measured at 320.
    QSize minimumSizeHint() const override { return {0, heightForWidth(320)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void scopeChanged(const QByteArray& key) override
    {
        KitWidget::scopeChanged(key);
        m_label->label()->setStyle(labelStyle());
        if (m_trailing)
            restyleTrailing();
        // A new style can change the height needed, so the parent is asked to measure again.
        // place() follows at once, because a size that stays the same brings no resizeEvent().
        updateGeometry();
        place();
    }
    bool event(QEvent* e) override
    {
        // No layout moves the children, so when the label's size hint changes while this widget
        // keeps its size, they are placed again here.
        if (e->type() == QEvent::LayoutRequest)
            place();
        // Made before it had its place, the label took the default scheme's colours; the
        // theme around it is known once it is shown.
        if (e->type() == QEvent::Show) {
            m_label->label()->setStyle(labelStyle());
            if (m_trailing)
                restyleTrailing();
        }
        return KitWidget::event(e);
    }

private:
    [[nodiscard]] vantor_ui::TextStyle labelStyle()
    {
        const auto base = vantor_ui::BuildContextExtension::listTitleStyle(this);
        return m_style ? vantor_ui::mergeTextStyle(base, *m_style) : base;
    }
    // Needs m_box, so callers test m_trailing first; the constructor sets both before its call.
    void restyleTrailing()
    {
        // The control's own text keeps to one line; its icons are small and muted.
        vantor_ui::DefaultTextStyle::install(m_box, vantor_ui::BuildContextExtension::listTitleStyle(this));
        vantor_ui::IconTheme::install(
            m_box, {.color = scheme().onSurface.withAlpha(kTrailingIconOpacity),
                    .size = kTrailingIconSize * vantor_ui::adaptiveScaleOf(this)});
    }
    [[nodiscard]] double boxHeight() const
    {
        auto* self = const_cast<Content*>(this);
        return vantor_ui::MeasureScope::of(self)->listRowHeight();
    }
    [[nodiscard]] double labelHeight(double width) const
    {
        vantor_ui::TextLabel* text = m_label->label();
        return text->hasHeightForWidth() ? text->heightForWidth(int(width)) : text->sizeHint().height();
    }
    // No value means "all the free width", which is how splitWidth() reads it. The two text fields
    // for form rows set an Expanding policy and end up there; a control without the expand flag
    // keeps the width of its size hint.
    [[nodiscard]] std::optional<double> trailingNatural() const
    {
        if (!m_trailing)
            return std::nullopt;
        // Fields and other expanding controls take all the room they are given.
        if (m_trailing->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag)
            return std::nullopt;
        return double(m_trailing->sizeHint().width());
    }
    [[nodiscard]] Split split(double width) const
    {
        const double natural = m_label->sizeHint().width();
        return splitWidth(width, natural, m_trailing != nullptr, trailingNatural());
    }
    // Centres label and control vertically and mirrors them for right-to-left. With width 320, a
    // label of 80 and a control of 51, free is 224: the box starts at 96 and the control at 224 -
    // 51 = 173 inside it, flush with the row's end. Right to left, box and control start at 0 and
    // the label at 240. toAlignedRect() rounds outwards, so a fractional size loses nothing.
    void place()
    {
        const Split s = split(width());
        const double h = height();
        const double labelH = labelHeight(s.label);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double labelLeft = rtl ? width() - s.label : 0;
        m_label->setGeometry(QRectF(labelLeft, (h - labelH) / 2, s.label, labelH).toAlignedRect());
        if (!m_trailing)
            return;
        // The control's box spans the free width; the control sits at its centre right.
        const double free = std::max(0.0, width() - s.label - kGap);
        const double boxLeft = rtl ? 0 : width() - free;
        m_box->setGeometry(QRectF(boxLeft, 0, free, h).toAlignedRect());
        const double tw = s.trailing;
        const double th = std::min(h, double(m_trailing->hasHeightForWidth() ? m_trailing->heightForWidth(int(tw))
                                                                                : m_trailing->sizeHint().height()));
        const double tx = rtl ? 0 : free - tw;
        m_trailing->setGeometry(QRectF(tx, (h - th) / 2, tw, th).toAlignedRect());
    }

    std::optional<vantor_ui::TextStyle> m_style;
    vantor_ui::TooltipText* m_label = nullptr;
    QWidget* m_box = nullptr;
    QWidget* m_trailing = nullptr;
};

FormRow::FormRow(Args args, QWidget* parent)
    : DecorationListItem(parent)
    , m_title(std::move(args.title))
    , m_invalid(args.invalid)
    , m_hasTrailing(args.trailing != nullptr)
    , m_onPressed(std::move(args.onPressed))
{
    setObjectName(QStringLiteral("FormRow"));
    setAccessibleName(m_title);
    if (args.leading)
        row()->setLeading(args.leading);
    // Takes the title from m_title, since args.title was moved from in the initialiser list.
    m_content = new Content(m_title, args.titleStyle, args.trailing, nullptr);
    row()->setTitle(m_content);
    applyOptions();
}

vantor_ui::TooltipText* FormRow::label() const
{
    return m_content->label();
}

QWidget* FormRow::trailing() const
{
    return m_content->trailing();
}

void FormRow::setInvalid(bool invalid)
{
    if (invalid == m_invalid)
        return;
    m_invalid = invalid;
    applyOptions();
}

// Builds the options afresh from the members on each call, so a setting that must outlast
// setInvalid() has to live in a member. m_onPressed is copied and not moved for the same reason:
// the next call needs it again.
void FormRow::applyOptions()
{
    Options o;
    o.hasError = m_invalid;
    o.onTap = m_onPressed;
    // The control reaches to the row's own content edge.
    if (m_hasTrailing)
        o.horizontalTitleGap = 0;
    o.minVerticalPadding = 0;
    setOptions(std::move(o));
}

} // namespace kolven::ui
