/*
 * Turns pointer, key, hover and focus input into a press animation, reported widget states and
 * calls of the press action. Pointer events go through the tap recognizer, whose callbacks start
 * the ink, release the press and invoke the action, or cancel it. The other looks don't wait for
 * its tap down: pointerDown shows their press at once or after a timer. A separate animation
 * cross-fades between look records. Moves, releases and cancels count only for the pointer that
 * pointerDown accepted.
 */
#include "vantor_ui/surfaces/press_machine.h"

#include <cmath>

namespace vantor_ui {

using namespace std::chrono_literals;

// Setting a state that is already set returns false, which keeps update from emitting changed for
// nothing.
bool updateStates(std::set<WidgetState>& states, WidgetState s, bool on)
{
    return on ? states.insert(s).second : states.erase(s) != 0;
}

void WidgetStatesController::update(WidgetState s, bool on)
{
    if (updateStates(m_states, s, on))
        emit changed();
}

PressLookRecord PressLookRecord::lerp(const PressLookRecord& a, const PressLookRecord& b, double t)
{
    PressLookRecord out;
    out.fill = Color::lerp(a.fill, b.fill, t);
    if (a.foreground || b.foreground) {
        // A missing content colour fades from or to the transparent form of the other.
        const Color from = a.foreground.value_or(b.foreground->withAlpha(0.0));
        const Color to = b.foreground.value_or(a.foreground->withAlpha(0.0));
        out.foreground = Color::lerp(from, to, t);
    }
    out.side = BorderSide::lerp(a.side, b.side, t);
    return out;
}

// A pointer still tracked is dropped silently here, without onReject.
void TapRecognizer::addPointer(int pointer, QPointF position)
{
    reset();
    m_pointer = pointer;
    m_down = position;
    m_deadline.start(kDeadline, [this] { fireTapDown(); });
}

// Reached from the deadline and from up; the flag lets onTapDown run once per pointer.
void TapRecognizer::fireTapDown()
{
    if (m_tapDownSent || !m_pointer)
        return;
    m_tapDownSent = true;
    m_deadline.cancel();
    if (onTapDown)
        onTapDown(m_down);
}

void TapRecognizer::move(int pointer, QPointF position)
{
    if (m_pointer != pointer)
        return;
    const QPointF d = position - m_down;
    // Straight-line distance from the down point: a move by (10, 15) is about 18.03 and cancels,
    // exactly 18 does not.
    if (std::hypot(d.x(), d.y()) > kSlop)
        cancel(pointer);
}

void TapRecognizer::up(int pointer, QPointF position)
{
    if (m_pointer != pointer)
        return;
    // A release before the deadline still gets its tap down first: lifting after 40 ms fires
    // onTapDown and then onTap.
    fireTapDown();
    reset();
    if (onTap)
        onTap();
    (void)position;
}

void TapRecognizer::cancel(int pointer)
{
    if (m_pointer != pointer)
        return;
    // With the pointer forgotten, a later up for it no longer matches, so a rejected press cannot
    // turn into a tap.
    reset();
    if (onReject)
        onReject();
}

void TapRecognizer::reset()
{
    m_deadline.cancel();
    m_pointer.reset();
    m_tapDownSent = false;
}

PressMachine::PressMachine(Environment env, QObject* parent) : QObject(parent), m_env(std::move(env))
{
    m_tap.onTapDown = [this](QPointF p) { handleTapDown(p); };
    m_tap.onTap = [this] { handleTap(); };
    m_tap.onReject = [this] { cancelPress(); };
    connect(&m_sparkles, &PressSparkles::changed, this, &PressMachine::repaint);
}

// The bound completion and the tap callbacks capture this, so they are dropped before any member
// goes.
PressMachine::~PressMachine()
{
    m_scope.dropAll();
    m_pressTimer.cancel();
    m_tap.onReject = nullptr;
    m_tap.onTap = nullptr;
    m_tap.onTapDown = nullptr;
}

void PressMachine::setLook(PressLook look)
{
    m_pressLook = look;
}

void PressMachine::setEnabled(bool enabled)
{
    const bool was = m_enabled;
    m_enabled = enabled;
    if (was && !enabled && (m_pressTimer.isActive() || pressValue() > 0))
        cancelPress();
    if (m_states)
        m_states->update(WidgetState::disabled, !enabled);
}

// A new controller learns pressed and disabled at once, but hovered and focused only with the next
// hover or focusChanged call. It is held by QPointer, so one deleted elsewhere reads as null.
void PressMachine::setStatesController(WidgetStatesController* controller)
{
    if (controller && controller != m_states) {
        controller->update(WidgetState::pressed, pressValue() > 0);
    }
    m_states = controller;
    if (m_states)
        m_states->update(WidgetState::disabled, !m_enabled);
}

double PressMachine::transitionValue() const
{
    return m_lookCurve ? m_lookCurve->value() : 1.0;
}

PressLookRecord PressMachine::shownLook() const
{
    return PressLookRecord::lerp(previousLook(), currentLook(), transitionValue());
}

Animation* PressMachine::transition() const
{
    return m_lookCurve ? static_cast<Animation*>(m_lookCurve.get()) : ConstantAnimation::alwaysComplete();
}

Animation* PressMachine::pressAnimation() const
{
    return m_press ? static_cast<Animation*>(m_press.get()) : ConstantAnimation::alwaysDismissed();
}

// The first look is taken without a fade, and an equal one changes nothing.
void PressMachine::moveLook(const PressLookRecord& next)
{
    const std::optional<PressLookRecord> previous = m_look;
    m_look = next;
    if (!previous || *previous == next)
        return;
    // If C arrives while A fades to B at 0.4, the new start is the mix of A and B at 0.4. The
    // value must be read before forward(0.0) below sets it back.
    const PressLookRecord from = m_fromLook.value_or(*previous);
    const double t = m_lookCurve ? m_lookCurve->value() : 1.0;
    // Continue from what is on screen now, so a change mid-fade never jumps.
    m_fromLook = PressLookRecord::lerp(from, *previous, t);
    if (!m_lookController) {
        m_lookController = std::make_unique<AnimationController>();
        m_lookCurve = std::make_unique<CurvedAnimation>(m_lookController.get(), Curves::fastOutSlowIn());
        connect(m_lookController.get(), &Animation::valueChanged, this, &PressMachine::repaint);
    }
    m_lookController->setDuration(motion(200ms));
    m_lookController->forward(0.0);
    emit repaint();
}

void PressMachine::jumpToLook(const PressLookRecord& look)
{
    m_look = look;
    m_fromLook.reset();
    if (m_lookController)
        m_lookController->setValue(1.0);
    emit repaint();
}

// The initial value counts only for the call that creates the controller; later calls get it at
// whatever value it has, which is why showPress also sets 1.0 itself.
AnimationController& PressMachine::pressController(double initial)
{
    if (!m_press) {
        m_press = std::make_unique<AnimationController>(Duration::zero(), nullptr, 0.0, 1.0, initial);
        connect(m_press.get(), &Animation::valueChanged, this, &PressMachine::repaint);
        emit repaint();
    }
    return *m_press;
}

void PressMachine::tellPressed(bool on)
{
    if (m_states)
        m_states->update(WidgetState::pressed, on);
}

bool PressMachine::pointerDown(int pointer, QPointF position, bool isMouse, bool primaryButton)
{
    if (!m_enabled || m_pointer || !m_tap.allows(primaryButton))
        return false;
    m_pointer = pointer;
    m_tap.addPointer(pointer, position);
    // Fixed for the whole press, so a setLook before the tap down cannot start ink on a press that
    // began without it.
    m_inkPress = m_pressLook == PressLook::ink;
    if (!m_inkPress) {
        // In a scroll view, a drag past the slop within the 150 ms cancels this timer before any
        // press has shown.
        if (m_env.inScrollView && m_env.inScrollView())
            m_pressTimer.start(150ms, [this] { showPress(); });
        else
            showPress();
    } else if (isMouse) {
        // A mouse shows ink at once, touch only at the tap down. For the mouse that later tap down
        // finds m_inkShown set and adds at most sparkles.
        fadeInInk();
    }
    return true;
}

// Past the slop the tap is rejected, yet m_pointer stays set until up or cancel, so a second
// pointer is refused until then.
void PressMachine::pointerMove(int pointer, QPointF position)
{
    m_tap.move(pointer, position);
}

void PressMachine::pointerUp(int pointer, QPointF position)
{
    // The tap is the last thing done here: its action may delete the widget this machine serves
    // (a card that makes its profile current is rebuilt).
    if (m_pointer == pointer)
        m_pointer.reset();
    m_tap.up(pointer, position);
}

void PressMachine::pointerCancel(int pointer)
{
    m_tap.cancel(pointer);
    if (m_pointer == pointer)
        m_pointer.reset();
}

void PressMachine::handleTapDown(QPointF position)
{
    if (!m_inkPress)
        return;
    if (m_env.sparkling && m_env.sparkling())
        m_sparkles.start(position, [this](Duration d) { return motion(d); });
    fadeInInk();
}

void PressMachine::fadeInInk()
{
    if (m_inkShown)
        return;
    m_inkShown = true;
    pressController(0.0).animateTo(1.0, motion(200ms), Curves::linear());
    tellPressed(true);
}

void PressMachine::showPress()
{
    m_pressTimer.cancel();
    pressController(1.0).setValue(1.0);
    tellPressed(true);
}

void PressMachine::handleTap()
{
    releasePress();
    invoke();
}

void PressMachine::releasePress()
{
    m_inkShown = false;
    m_pressTimer.cancel();
    // Nothing is visible yet, for example when a tint press in a scroll view ends after 90 ms. The
    // stop ends an ink fade-in that has started but is still at 0, which would otherwise run on to
    // 1 after the release.
    if (!m_press || m_press->value() == 0.0) {
        if (m_press)
            m_press->stop();
        tellPressed(false);
        return;
    }
    TickerFuture run;
    switch (m_pressLook) {
    case PressLook::none:
        // No endless loop: releasePress calls cancelPress only for none, and cancelPress calls
        // back only for ink.
        cancelPress();
        return;
    case PressLook::ink:
        run = m_press->animateTo(0.0, motion(200ms), Curves::linear());
        break;
    case PressLook::tint:
        run = m_press->animateTo(0.0, motion(250ms), Curves::easeInOut());
        break;
    }
    // A new press may have begun during the fade-out, so pressed is cleared only if the value
    // really is 0.
    run.whenDone(this, m_scope.bind([this](bool) {
        if (m_press && m_press->value() == 0.0)
            tellPressed(false);
    }));
}

void PressMachine::cancelPress()
{
    if (m_pressLook == PressLook::ink) {
        releasePress();
        return;
    }
    m_pressTimer.cancel();
    if (m_press)
        m_press->setValue(0.0);
    tellPressed(false);
}

// Activation without a pointer. With sparkles on, ink shows a sparkle without a press point and
// leaves the pressed state alone; otherwise the press jumps to 1 and is released at once, so tint
// fades out over 250 ms.
void PressMachine::activate()
{
    if (!m_enabled)
        return;
    if (m_pressLook == PressLook::ink && m_env.sparkling && m_env.sparkling()) {
        m_sparkles.start(std::nullopt, [this](Duration d) { return motion(d); });
    } else {
        showPress();
        releasePress();
    }
    invoke();
}

void PressMachine::invoke()
{
    // Checked again because the machine may have been disabled between down and up.
    if (!m_enabled)
        return;
    if (m_env.tapFeedback)
        m_env.tapFeedback();
    if (m_onPressed)
        m_onPressed();
}

void PressMachine::hover(bool hovered)
{
    if (m_states)
        m_states->update(WidgetState::hovered, hovered && m_enabled);
}

// Unlike hover, focus is reported while disabled too.
void PressMachine::focusChanged(bool focused)
{
    if (m_states)
        m_states->update(WidgetState::focused, focused);
}

void PressMachine::tickingChanged(bool ticking)
{
    if (!ticking)
        m_sparkles.clear();
}

} // namespace vantor_ui
