/*
 * Draws a row of labelled press surfaces with one pill-shaped indicator behind the selected
 * segment. A press only reports its index through the callback; the highlight moves once
 * setSelectedIndex is called, which rewires every segment and starts two animations. One animates
 * the indicator's alignment and repaints, the other animates label colours through restyle.
 * Painting and layout split the same inset area into equal slots, so indicator and segments line
 * up in both layout directions.
 */
#include "vantor_ui/controls/segmented_control.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QPainter>

namespace vantor_ui {

namespace {
constexpr auto kIndicatorGlide = std::chrono::milliseconds(250);
constexpr auto kLabelFade = std::chrono::milliseconds(200);
} // namespace

// Maps index k of n to -1 for the first segment through 1 for the last: with n = 3 the results are
// -1, 0 and 1. A single segment gets 0, which also avoids dividing by n - 1 = 0.
double segmentAlignment(int k, int n)
{
    if (n <= 1)
        return 0.0;
    return 2.0 * k / (n - 1) - 1.0;
}

SegmentedControlBase::SegmentedControlBase(std::vector<QString> labels, int selectedIndex,
                                           std::function<void(int)> onChanged, QWidget* parent)
    : KitWidget(parent), m_labels(std::move(labels)), m_selected(selectedIndex), m_onChanged(std::move(onChanged))
{
    if (m_selected >= count())
        m_selected = -1;
    const double a = m_selected >= 0 ? segmentAlignment(m_selected, count()) : 0.0;
    m_align.start([this] { update(); }, a, a, Duration(0));
    // Resting at 1 makes restyle give the labels their final colours at once, without an opening
    // fade.
    m_style.start([this] { restyle(); }, 1.0, 1.0, Duration(0));
    for (int i = 0; i < count(); ++i) {
        auto* text = new TextLabel(m_labels[i], TextStyle{});
        text->setAlignment(Qt::AlignCenter);
        m_texts.push_back(text);
        PressSurface::Args args;
        args.color = Color{};
        args.shape = AppShape::all(1000);
        args.childFills = true;
        args.hoverTint = true;
        m_segments.push_back(new PressSurface(args, text, this));
        m_segments.back()->setAccessibleName(m_labels[i]);
    }
    // The index equals m_selected here, so this wires up the press handlers without starting an
    // animation.
    setSelectedIndex(m_selected);
    restyle();
}

SegmentedControlBase::~SegmentedControlBase() = default;

void SegmentedControlBase::setSelectedIndex(int index)
{
    // An index past the end means no selection. Negative values pass through, and the code tests
    // for them with >= 0 or < 0.
    if (index >= count())
        index = -1;
    const bool changed = index != m_selected;
    m_selected = index;
    for (int i = 0; i < count(); ++i) {
        PressSurface::Args a = m_segments[i]->args();
        const bool selected = i == index;
        a.look = selected ? PressLook::none : PressLook::ink;
        a.standsOff = selected;
        a.selected = selected;
        // The selected segment stays pressable without effect.
        a.onPressed = selected ? std::function<void()>([] {}) : std::function<void()>([this, i] {
            if (m_onChanged)
                m_onChanged(i);
        });
        m_segments[i]->setArgs(std::move(a));
    }
    // Clearing the selection starts no animation; the indicator simply stops being painted.
    if (changed && index >= 0) {
        m_align.change(segmentAlignment(index, count()), BuildContextExtension::motionDuration(this, Duration(kIndicatorGlide)),
                       Curves::easeOutCubic());
        m_style.start([this] { restyle(); }, 0.0, 1.0, BuildContextExtension::motionDuration(this, Duration(kLabelFade)));
    }
    restyle();
    update();
}

void SegmentedControlBase::restyle()
{
    // The constructor starts m_style before the labels exist, so an early call must not index
    // m_texts.
    if (int(m_texts.size()) != count())
        return;
    const ColorScheme s = scheme();
    const double t = m_style.value();
    for (int i = 0; i < count(); ++i) {
        const bool selected = i == m_selected;
        // Colour and weight ease towards the new selection.
        const Color from = selected ? s.onSurfaceVariant : s.onPrimary;
        const Color to = selected ? s.onPrimary : s.onSurfaceVariant;
        const bool wasSelected = !selected && t < 1.0;
        TextStyle st = textStyleOf(AppTextStyle::subheadline, this, selected || (wasSelected && t < 0.5));
        st.color = t >= 1.0 ? to : Color::lerp(from, to, t);
        m_texts[i]->setStyle(st);
    }
}

double SegmentedControlBase::indicatorAlignment() const
{
    return m_align.value();
}

// Turns the alignment into a place within the 4-pixel inset. At width 308 with three segments,
// inner is 300 and w is 100, so alignments -1, 0 and 1 give x = 4, 104 and 204. Right to left
// negates the alignment, matching the mirrored slots in resizeEvent.
QRectF SegmentedControlBase::indicatorRect() const
{
    if (m_selected < 0 || count() == 0)
        return {};
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const double w = inner.width() / count();
    double a = m_align.value();
    if (layoutDirection() == Qt::RightToLeft)
        a = -a;
    const double x = inner.left() + (inner.width() - w) * (a + 1.0) / 2.0;
    return QRectF(x, inner.top(), w, inner.height());
}

// The starting 8 covers the inset on both sides, and each label gets 24 of extra width. Two labels
// 50 wide give 156, which is raised to the minimum of 160.
QSize SegmentedControlBase::sizeHint() const
{
    int w = 8;
    for (auto* t : m_texts)
        w += t->sizeHint().width() + 24;
    return QSize(std::max(w, 160), 44);
}

void SegmentedControlBase::resizeEvent(QResizeEvent*)
{
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const int n = count();
    if (n == 0)
        return;
    const double w = inner.width() / n;
    for (int i = 0; i < n; ++i) {
        // Right to left, segment 0 takes the last slot.
        const int slot = layoutDirection() == Qt::RightToLeft ? n - 1 - i : i;
        m_segments[i]->setGeometry(QRectF(inner.left() + slot * w, inner.top(), w, inner.height()).toRect());
    }
}

void SegmentedControlBase::scopeChanged(const QByteArray& key)
{
    restyle();
    KitWidget::scopeChanged(key);
}

bool SegmentedControlBase::event(QEvent* e)
{
    // Labels coloured before the control stood under its theme take the scheme of their place.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
        restyle();
    return KitWidget::event(e);
}

void SegmentedControlBase::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const ColorScheme s = scheme();
    const AppShape pill = AppShape::all(1000);
    // Child widgets paint after their parent, so the labels appear over both the track and the
    // indicator.
    pill.fill(p, rect(), colorOf(SurfaceScope::raisedOf(this), s).toQColor());
    if (m_selected >= 0)
        pill.fill(p, indicatorRect(), s.primary.toQColor());
}
} // namespace vantor_ui
