#pragma once

#include "platform/runtime/coalesced_call.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/runtime/simulation.h"
#include "vantor_ui/runtime/ticker.h"
#include "vantor_ui/sheets/sheet_navigator.h"

#include <QObject>
#include <QPointer>

#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vantor_ui {

class Animation;

// The natural frequency of every sheet spring: sqrt(1000 / 3) per second.
[[nodiscard]] double sheetSpringOmega();

// A damped spring of the sheet's own: displacement from `end` in closed form, critically damped
// at a ratio of 1 or more.
class SheetSpring final : public Simulation {
public:
    SheetSpring(double end, double damping, double startDisplacement, double startVelocity, Tolerance tolerance);
    [[nodiscard]] double displacement(double t) const;
    [[nodiscard]] double velocity(double t) const;
    double x(double t) const override;
    double dx(double t) const override { return velocity(t); }
    bool isDone(double t) const override;
    std::optional<double> finalValue() const override { return m_end; }

private:
    double m_end;
    double m_damping;
    double m_x0;
    double m_v0;
    double m_omegaD = 0.0;
};

// (damping, start velocity) of a spring that must cover distance when released with velocity:
// motionless and critical when the two disagree; with bounce, down to 0.8 for fast flicks.
[[nodiscard]] std::pair<double, double> sheetLaunch(bool bounce, double distance, double velocity);

// What a sheet model needs of the route that presents it. p is the entrance value: 0 off screen,
// 1 fully presented.
class SheetPresentation {
public:
    virtual ~SheetPresentation() = default;
    [[nodiscard]] virtual double presentationValue() const = 0;
    [[nodiscard]] virtual bool isClosing() const = 0;
    // Sets the value directly (stopping any motion) and returns it.
    virtual double dragPresentation(double value) = 0;
    virtual void restorePresentation(double velocity) = 0;
    virtual void closePresentation(double velocity) = 0;
};

struct SheetRest {
    int index = 0;
    bool operator==(const SheetRest&) const = default;
};
struct SheetSettle {
    int index = 0;
    double offset = 0.0;
    double velocity = 0.0;
    double damping = 1.0;
    bool operator==(const SheetSettle&) const = default;
};
struct SheetHold {
    double extent = 0.0;
    double stretch = 0.0;
    bool dragging = false;
    bool operator==(const SheetHold&) const = default;
};
using SheetActivity = std::variant<SheetRest, SheetSettle, SheetHold>;

// The state machine of one bottom snap sheet: its stops (from the detents, the viewport, the
// keyboard and the measured content), its height, drags with a rubber band above the top stop and
// a hand-over to the route's presentation below the lowest one, the release decision and the
// settle springs on a frame ticker. Heights are measured upwards from the viewport's bottom edge,
// velocities are positive upwards. UI thread only.
class SheetModel final : public QObject {
    Q_OBJECT
public:
    struct Config {
        std::vector<double> detents{0.5625, 0.9};
        bool fitsContent = false;
        bool resizeContentForKeyboard = false;
        bool initiallyExpanded = false;
    };
    // presentation is not owned; animation (the route's entrance) is listened to for the lift.
    SheetModel(Config config, SheetPresentation* presentation, Animation* animation = nullptr,
               QObject* parent = nullptr);
    ~SheetModel() override;
    void dispose();

    // -- geometry --
    [[nodiscard]] const std::vector<double>& detents() const { return m_config.detents; }
    [[nodiscard]] bool fitsContent() const { return m_config.fitsContent; }
    [[nodiscard]] bool resizeContentForKeyboard() const { return m_config.resizeContentForKeyboard; }
    [[nodiscard]] double viewHeight() const { return m_viewHeight; }
    [[nodiscard]] double viewWidth() const { return m_viewWidth; }
    [[nodiscard]] double keyboard() const { return m_keyboard; }
    [[nodiscard]] double top() const;
    [[nodiscard]] std::vector<double> stops() const;
    [[nodiscard]] double minHeight() const;
    [[nodiscard]] double stretchExtent(double topStop) const;
    [[nodiscard]] double height() const;
    [[nodiscard]] double reach() const;
    [[nodiscard]] double floatDegree() const;
    [[nodiscard]] double currentDragScale() const;
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] double tallestRoom() const;
    [[nodiscard]] const SheetActivity& activity() const { return m_activity; }
    [[nodiscard]] bool isSettling() const { return std::holds_alternative<SheetSettle>(m_activity); }
    [[nodiscard]] bool pulledBelow() const { return m_pulledBelow; }

    // -- layout protocol (one pass: begin, slack, release, fit, end) --
    double beginLayout(double h, double w, double keyboard);
    [[nodiscard]] double slackFor(double limit) const;
    bool releaseLimit();
    bool fitContent();
    void endLayout(const std::optional<SheetCorners>& displayRadii);
    void measured(double childHeight, double room);
    [[nodiscard]] double layoutLimit() const { return m_layoutLimit; }
    [[nodiscard]] double requestedLimit() const { return m_requestedLimit; }
    [[nodiscard]] double contentCap() const { return m_contentCap; }
    void setContentHeight(double h) { m_contentHeight = h; }
    [[nodiscard]] double contentHeight() const { return m_contentHeight; }
    [[nodiscard]] std::optional<double> takePendingMeasure() { return std::exchange(m_pendingMeasure, std::nullopt); }
    [[nodiscard]] bool hasPendingMeasure() const { return m_pendingMeasure.has_value(); }
    // The content that lays itself out at the model's limit, when one is attached.
    void setContent(QObject* content) { m_content = content; }
    [[nodiscard]] QObject* content() const { return m_content; }

    // -- gestures --
    double fingerDown();
    // The part of delta (positive upwards) the sheet took, in the caller's units.
    double dragBy(double delta, bool stretches = false);
    void dragEnd(double velocity);
    [[nodiscard]] double toContent(double delta) const;
    void settleTowards(double direction);
    void settleTo(int index, double velocity);
    void stop();

    // -- published values --
    [[nodiscard]] bool moving() const { return m_moving; }
    [[nodiscard]] bool opened() const { return m_opened; }
    [[nodiscard]] double lift() const { return m_lift; }
    [[nodiscard]] SheetOverhang* liftValue() const { return m_liftValue; }
    [[nodiscard]] const SheetCorners& corners() const { return m_corners; }

    // The route's animation ticked (the model listens itself when given the animation).
    void syncLift();

signals:
    void changed();
    void movingChanged(bool moving);
    void openedChanged(bool opened);
    void cornersChanged();

private:
    [[nodiscard]] double targetHeight() const;
    [[nodiscard]] double rubber(double stretch) const;
    void tick();
    void stopTicker();
    void rest(int index);
    void notifyChanged();
    void hold(bool dragging);
    void closeAt(double v, double b);
    bool refit(double cap);
    void keepSettlingFrom(double y);
    void measureBeforeMoving();
    void syncOpen();
    void publishOpen();
    void publishCorners();
    void syncCorners(const std::optional<SheetCorners>& displayRadii);
    void setMoving(bool moving);
    [[nodiscard]] double presentation() const;
    [[nodiscard]] bool closing() const;
    [[nodiscard]] double frameTime() const;

    Config m_config;
    SheetPresentation* m_presentation;
    QPointer<Animation> m_animation;
    std::unique_ptr<Ticker> m_ticker;
    std::optional<double> m_lastTick;
    bool m_disposed = false;
    bool m_moving = false;
    bool m_opened = false;
    double m_lift = 0.0;
    SheetOverhang* m_liftValue;
    bool m_pulledBelow = false;
    double m_viewHeight = 0.0;
    double m_viewWidth = 0.0;
    double m_keyboard = 0.0;
    SheetCorners m_corners;
    std::optional<SheetCorners> m_displayRadii;
    double m_contentCap = std::numeric_limits<double>::infinity();
    double m_measuredRoom = 0.0;
    std::optional<double> m_pendingMeasure;
    double m_requestedLimit = 0.0;
    double m_layoutLimit = 0.0;
    double m_contentHeight = 0.0;
    QPointer<QObject> m_content;
    SheetActivity m_activity;
    std::optional<double> m_dragScale;
    // Opened and corner changes made mid-frame are published once, after it.
    kolven::runtime::CoalescedCall m_openSync{[this] { publishOpen(); }, postAfterFrame};
    kolven::runtime::CoalescedCall m_cornersSync{[this] { publishCorners(); }, postAfterFrame};
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace vantor_ui
