/*
 * Draws a row of joined toggle buttons whose fill, corner radii and glyph colour follow one
 * animated value, m_t, from 0 to 1. setSelected picks the target, animateTo moves m_t, and at each
 * step the surface gets new arguments from build and the face repaints, so shape and colours stay
 * together. The face keeps no state of its own and reads label, glyph and selection from its
 * button. Presses come in through the kit surface and end in press, while the group keeps the
 * pressed button on top.
 */
#include "views/dashboard/dashboard_connected_buttons.h"

#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/context.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kolven::views::dashboard {

using vantor_ui::AppShape;

namespace {

constexpr double kMinHeight = 52;
constexpr double kGlyphSize = 18;
constexpr double kGlyphGap = 2;
constexpr double kVerticalPadding = 6;
constexpr double kLabelPadding = 4;
constexpr auto kSelectionDuration = std::chrono::milliseconds(240);

TextStyle labelStyleOf(QWidget* context)
{
    return vantor_ui::textStyleOf(AppTextStyle::footnote, context, true);
}

// The glyph over the label, in a colour between on-surface-variant and on-primary as the button
// turns selected; presses go through to the button.
class ConnectedButtonFace final : public vantor_ui::KitWidget {
public:
    explicit ConnectedButtonFace(const DashboardConnectedButton* button) : m_button(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // At least 52 high; a label line taller than 20 makes the button grow, since padding, glyph
    // and gap take 12 + 18 + 2 = 32. The cast is needed because this method is const while the
    // text helpers are handed a plain widget pointer.
    QSize sizeHint() const override
    {
        auto* self = const_cast<ConnectedButtonFace*>(this);
        const TextStyle s = labelStyleOf(self);
        const double h = std::max(kMinHeight, 2 * kVerticalPadding + kGlyphSize + kGlyphGap + lineHeightOf(self, s));
        return {int(std::ceil(textWidthOf(self, s, m_button->label()) + 4 * kLabelPadding)), int(std::ceil(h))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto sch = scheme();
        const double t = std::clamp(m_button->selection(), 0.0, 1.0);
        const Color fg = Color::lerp(sch.onSurfaceVariant, sch.onPrimary, t);
        const TextStyle s = labelStyleOf(this);
        const double lh = lineHeightOf(this, s);
        const double top = (height() - (kGlyphSize + kGlyphGap + lh)) / 2.0;
        if (const vantor_ui::Glyph* glyph = m_button->glyph())
            vantor_ui::paintGlyph(p, *glyph, QRectF(width() / 2.0 - kGlyphSize / 2, top, kGlyphSize, kGlyphSize), fg, 0.0);
        // A label a little too long for a narrow button ("По правилам") shrinks before it is cut.
        paintFitLine(p, this, s, QRectF(kLabelPadding, top + kGlyphSize + kGlyphGap, width() - 2 * kLabelPadding, lh),
                     m_button->label(), &fg, Qt::AlignHCenter | Qt::AlignVCenter);
    }

private:
    const DashboardConnectedButton* m_button;
};

} // namespace

DashboardConnectedGroup::DashboardConnectedGroup(QWidget* parent) : KitWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
}

void DashboardConnectedGroup::addButton(DashboardConnectedButton* button)
{
    m_buttons.push_back(button);
    static_cast<QHBoxLayout*>(layout())->addWidget(button, 1);
}

// Remembers the topmost button so that repeated presses don't restack it. The QPointer turns null
// if that button is destroyed; a null argument only forgets the current one.
void DashboardConnectedGroup::raise(DashboardConnectedButton* button)
{
    if (m_raised == button)
        return;
    m_raised = button;
    if (button)
        button->QWidget::raise();
}

DashboardConnectedButton::DashboardConnectedButton(Args args, QWidget* parent)
    : PressSurface(PressSurface::Args {}, nullptr, parent), m_args(std::move(args)),
      m_states(new vantor_ui::WidgetStatesController(this))
{
    // Set directly, so a button built as selected starts in its end state without animating; an
    // unset selection counts as unselected.
    m_t = m_args.selected.value_or(false) ? 1.0 : 0.0;
    setAccessibleName(m_args.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The pressed button paints above its neighbours.
    connect(m_states, &vantor_ui::WidgetStatesController::changed, this, [this] {
        if (m_states->contains(vantor_ui::WidgetState::pressed))
            if (auto* group = qobject_cast<DashboardConnectedGroup*>(parentWidget()))
                group->raise(this);
    });
    setChild(new ConnectedButtonFace(this));
    setArgs(build());
}

vantor_ui::PressSurface::Args DashboardConnectedButton::build()
{
    PressSurface::Args a;
    // The fill is painted here, following the selection; the surface adds hover, ink and focus.
    a.color = Color {};
    a.shape = shapeAt(m_t);
    a.onPressed = [this] { press(); };
    a.statesController = m_states;
    a.childFills = true;
    a.foregroundColor = std::nullopt;
    return a;
}

void DashboardConnectedButton::contextChanged()
{
    update();
}

// At rest the row's outer sides have outerRadius and the joined sides innerRadius; at t = 1 both
// have outerRadius. With the default radii a first button at t = 0.5 has start 26 and end 12 + 14
// * 0.5 = 19. Start and end swap sides in a right-to-left layout.
AppShape DashboardConnectedButton::shapeAt(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double startBase = m_args.isFirst ? m_args.outerRadius : m_args.innerRadius;
    const double endBase = m_args.isLast ? m_args.outerRadius : m_args.innerRadius;
    const double start = startBase + (m_args.outerRadius - startBase) * t;
    const double end = endBase + (m_args.outerRadius - endBase) * t;
    const double left = rtl ? end : start;
    const double right = rtl ? start : end;
    return AppShape::of({left, right, right, left});
}

void DashboardConnectedButton::setSelected(std::optional<bool> selected)
{
    if (selected == m_args.selected)
        return;
    m_args.selected = selected;
    animateTo(selected.value_or(false) ? 1.0 : 0.0);
}

void DashboardConnectedButton::animateTo(double target)
{
    const auto duration = vantor_ui::BuildContextExtension::motionDuration(this, kSelectionDuration);
    auto apply = [this] {
        setArgs(build());
        if (child())
            child()->update();
    };
    // Without motion, or while hidden, the value jumps. A running animation is stopped first, or
    // its next step would overwrite m_t.
    if (duration.count() == 0 || !isVisible()) {
        m_anim.stop();
        m_t = target;
        apply();
        return;
    }
    m_anim.start([this, apply] {
        m_t = m_anim.value();
        apply();
    }, m_t, target, duration, vantor_ui::Curves::easeOutCubic());
}

void DashboardConnectedButton::press()
{
    if (m_args.onPressed) {
        // The local copy keeps the callable alive while it runs, even if the handler replaces it
        // or destroys this button.
        auto onPressed = m_args.onPressed;
        onPressed();
    }
}

// Activation from code doesn't pass through the pressed state, so the button is raised here.
void DashboardConnectedButton::click()
{
    if (auto* group = qobject_cast<DashboardConnectedGroup*>(parentWidget()))
        group->raise(this);
    press();
}

void DashboardConnectedButton::paintEvent(QPaintEvent* e)
{
    {
        // This painter must end before the base class paints, as Qt allows one active painter per
        // widget; the block closes it. Painting first also puts hover and ink over the fill.
        vantor_ui::SmoothPainter p(this);
        const Color fill = Color::lerp(DashboardColors::of(this).block, scheme().primary, std::clamp(m_t, 0.0, 1.0));
        shapeAt(m_t).fill(p, surfaceRect(), fill.toQColor());
    }
    PressSurface::paintEvent(e);
}

} // namespace kolven::views::dashboard
