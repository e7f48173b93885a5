#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/surfaces/border_side.h"
#include "vantor_ui/surfaces/card_surface.h"
#include "vantor_ui/surfaces/press_sparkles.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vantor_ui {

enum class WidgetState { disabled, pressed, hovered, focused, selected };
// Adds or removes s; true when the set changed.
bool updateStates(std::set<WidgetState>& states, WidgetState s, bool on);

// Receives the interaction states of a pressable; notifies when the set changes. UI thread only.
class WidgetStatesController final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] bool contains(WidgetState s) const { return m_states.count(s) != 0; }
    [[nodiscard]] const std::set<WidgetState>& states() const { return m_states; }
    void update(WidgetState s, bool on);

signals:
    void changed();

private:
    std::set<WidgetState> m_states;
};

// What a pressable shows at rest: fill, content colour and side.
struct PressLookRecord {
    Color fill;
    std::optional<Color> foreground;
    BorderSide side;
    [[nodiscard]] static PressLookRecord lerp(const PressLookRecord& a, const PressLookRecord& b, double t);
    bool operator==(const PressLookRecord&) const = default;
};

// The toolkit's plain tap: tap down at the deadline (100 ms) or at the latest at release, a tap
// at release, a rejection when the pointer moves past the slop (18 pixels) or is cancelled.
// Only the primary button counts. UI thread only.
class TapRecognizer final {
public:
    static constexpr double kSlop = 18.0;
    static constexpr kolven::runtime::Millis kDeadline{100};

    std::function<void(QPointF)> onTapDown;
    std::function<void()> onTap;
    std::function<void()> onReject;

    [[nodiscard]] bool allows(bool primaryButton) const { return primaryButton; }
    void addPointer(int pointer, QPointF position);
    void move(int pointer, QPointF position);
    void up(int pointer, QPointF position);
    void cancel(int pointer);
    [[nodiscard]] bool tracking() const { return m_pointer.has_value(); }

private:
    void fireTapDown();
    void reset();
    std::optional<int> m_pointer;
    QPointF m_down;
    bool m_tapDownSent = false;
    kolven::runtime::Timer m_deadline;
};

// The timing of a pressable surface, free of widgets: the press value of the ink, tint and
// none looks, the 200 ms look cross-fade, the delayed press in scroll views, activation by key
// and the states it reports. The widget feeds it pointer, key, hover and focus input and paints
// from its two animations. UI thread only.
class PressMachine final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Effective duration of a kit duration (zero while animations are off).
        std::function<Duration(Duration)> motion;
        // Whether the surface stands in a scrollable view (non-ink presses wait 150 ms there).
        std::function<bool()> inScrollView;
        // Whether presses sparkle (the Android target platform).
        std::function<bool()> sparkling;
        // The platform's feedback for a tap.
        std::function<void()> tapFeedback;
    };

    explicit PressMachine(Environment env, QObject* parent = nullptr);
    ~PressMachine() override;

    // Configuration.
    void setLook(PressLook look);
    [[nodiscard]] PressLook look() const { return m_pressLook; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setStatesController(WidgetStatesController* controller);
    void setOnPressed(std::function<void()> fn) { m_onPressed = std::move(fn); }

    // The look cross-fade.
    void moveLook(const PressLookRecord& next);
    // Takes the look without a cross-fade (nothing was on screen yet).
    void jumpToLook(const PressLookRecord& look);
    [[nodiscard]] PressLookRecord currentLook() const { return m_look.value_or(PressLookRecord{}); }
    [[nodiscard]] PressLookRecord previousLook() const { return m_fromLook.value_or(currentLook()); }
    [[nodiscard]] double transitionValue() const;
    [[nodiscard]] PressLookRecord shownLook() const;
    [[nodiscard]] Animation* transition() const;

    // Press input.
    bool pointerDown(int pointer, QPointF position, bool isMouse, bool primaryButton);
    void pointerMove(int pointer, QPointF position);
    void pointerUp(int pointer, QPointF position);
    void pointerCancel(int pointer);
    void activate();
    void hover(bool hovered);
    void focusChanged(bool focused);

    [[nodiscard]] double pressValue() const { return m_press ? m_press->value() : 0.0; }
    [[nodiscard]] Animation* pressAnimation() const;
    [[nodiscard]] bool pressTimerPending() const { return m_pressTimer.isActive(); }
    [[nodiscard]] PressSparkles& sparkles() { return m_sparkles; }
    [[nodiscard]] bool inkPress() const { return m_inkPress; }
    // Drops the sparkles when the subtree stops ticking.
    void tickingChanged(bool ticking);

signals:
    // Something the widget paints from changed (either animation ticked or a controller appeared).
    void repaint();

private:
    void handleTapDown(QPointF position);
    void handleTap();
    void fadeInInk();
    void showPress();
    void releasePress();
    void cancelPress();
    void invoke();
    void tellPressed(bool on);
    AnimationController& pressController(double initial);
    [[nodiscard]] Duration motion(Duration d) const { return m_env.motion ? m_env.motion(d) : motionDuration(d); }

    Environment m_env;
    PressLook m_pressLook = PressLook::ink;
    bool m_enabled = true;
    QPointer<WidgetStatesController> m_states;
    std::function<void()> m_onPressed;
    TapRecognizer m_tap;
    PressSparkles m_sparkles;
    bool m_inkPress = false;
    bool m_inkShown = false;
    std::unique_ptr<AnimationController> m_press;
    std::unique_ptr<AnimationController> m_lookController;
    std::unique_ptr<CurvedAnimation> m_lookCurve;
    std::optional<PressLookRecord> m_look;
    std::optional<PressLookRecord> m_fromLook;
    std::optional<int> m_pointer;
    kolven::runtime::Timer m_pressTimer;
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace vantor_ui
