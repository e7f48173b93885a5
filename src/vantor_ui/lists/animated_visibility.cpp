/*
 * Reveals or hides one child by changing its own size hint and sliding the child inside itself.
 * setShown sets the target and starts m_value, whose ticks reach ticked, which announces the new
 * size and calls place. m_visible is the target, while m_included says whether the child still
 * takes up space; the two differ only while hiding runs.
 */
#include "vantor_ui/lists/animated_visibility.h"

#include "vantor_ui/lists/opacity_effect.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/assign.h"


#include <cmath>

namespace vantor_ui {

namespace {

const CurveRef& visibilityAccelerate()
{
    static const CurveRef c = std::make_shared<Cubic>(0.3, 0.0, 1.0, 1.0);
    return c;
}
} // namespace

AnimatedVisibility::AnimatedVisibility(QWidget* child, bool visible, VisibilityMotion motion, QWidget* parent)
    : KitWidget(parent), m_child(child), m_motion(motion), m_visible(visible), m_included(visible)
{
    m_child->setParent(this);
    // Equal ends and no duration set the starting value without a motion.
    m_value.start({}, visible ? 1.0 : 0.0, visible ? 1.0 : 0.0, Duration::zero());
    m_child->setVisible(m_included);
    place();
}

double AnimatedVisibility::value() const
{
    const double v = m_value.value();
    // Forward along the decelerating curve; backwards along the flipped accelerating one.
    return m_visible ? Curves::steepDecelerate()->transform(v) : 1.0 - visibilityAccelerate()->transform(1.0 - v);
}

void AnimatedVisibility::setChild(QWidget* child)
{
    if (child == m_child || !m_visible)
        return;
    // The old child is deleted at once, so callers must not keep using it.
    delete m_child;
    m_child = child;
    m_child->setParent(this);
    m_child->setVisible(m_included);
    place();
}

void AnimatedVisibility::setShown(bool visible)
{
    if (!assignIfChanged(m_visible, visible))
        return;
    const double from = m_value.value();
    if (visible) {
        // This must come before the motion: while m_included is false, sizeHint gives zero and
        // place returns early.
        m_included = true;
        m_child->show();
    } else if (from <= 0.0) {
        // Nothing has come into view yet, so there is no way back to animate and the end state is
        // set directly.
        m_included = false;
        m_child->hide();
        updateGeometry();
        return;
    }
    const double to = visible ? 1.0 : 0.0;
    // The time shrinks with the distance left: hiding from 0.4 takes 0.4 * 300 = 120 ms.
    const Duration d(static_cast<Duration::rep>(kDuration.count() * std::abs(to - from)));
    m_child->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    m_child->setFocusPolicy(visible ? Qt::StrongFocus : Qt::NoFocus);
    m_value.start([this] { ticked(); }, from, to, d);
}

void AnimatedVisibility::ticked()
{
    if (!m_value.animating() && !m_visible && m_included) {
        // Cleared before updateGeometry below, so that the layout reads the final size of zero.
        m_included = false;
        m_child->hide();
    }
    updateGeometry();
    place();
}

QSize AnimatedVisibility::sizeHint() const
{
    if (!m_included)
        return {0, 0};
    const QSize s = m_child->sizeHint();
    const double f = std::max(0.0, value());
    if (m_motion == VisibilityMotion::sidebar)
        return {static_cast<int>(std::ceil(s.width() * f)), s.height()};
    return {s.width(), static_cast<int>(std::ceil(s.height() * f))};
}

void AnimatedVisibility::resizeEvent(QResizeEvent*) { place(); }

void AnimatedVisibility::place()
{
    if (!m_included)
        return;
    const double v = value();
    const QSize natural = m_child->sizeHint();
    QRect r;
    if (m_motion == VisibilityMotion::sidebar) {
        // A child 200 wide at a value of 0.25 sits at x = -150, leaving its last 50 pixels in
        // view.
        const int w = natural.width();
        // Aligned to the start edge and slid towards it by the hidden share of its width.
        r = QRect(static_cast<int>(std::lround(-(1.0 - v) * w)), 0, w, height());
    } else {
        const int h = natural.height();
        // With a child 80 high, a value of 0.25 and the hinted height of 20, the top is 20 - 80 +
        // 60 = 0: the child's upper part stays in view while the rest is cut off below.
        r = QRect(0, height() - h + static_cast<int>(std::lround((1.0 - v) * h)), width(), h);
    }
    m_child->setGeometry(r);
    setOpacityEffect(m_child, v);
}
} // namespace vantor_ui
