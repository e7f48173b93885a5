#pragma once

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <memory>
#include <optional>

namespace vantor_ui {

// How far the slot that holds a large activity indicator is faded in (0 absent, 1 present).
// A switcher installs it around each slot; dependants hear of a different animation object.
struct ActivityPresenceTag {};
class ActivityPresence final {
public:
    using ScopeType = Scope<Animation*, ActivityPresenceTag>;
    static ScopeType* install(QWidget* host, Animation* animation);
    [[nodiscard]] static Animation* maybeOf(QWidget* context);
};

// The pure drawing of the busy signals, shared by the widgets and any delegate.
namespace ActivityPaint {
// Phase 0..1 of a loop of that length on the process-wide activity clock.
[[nodiscard]] double clockPhase(Duration loop);
struct Arc {
    double stroke;
    double radius;
    double startTurns;
    double sweepTurns;
};
// The spinner's ring at loop value t for a shorter side s.
[[nodiscard]] Arc arcOf(double side, double t);
void paintArc(QPainter& p, const QRectF& area, double t, const Color& color, bool reduceMotion);
// The relay's rise: 240 ms of ease-out cubic from when the indicator first appeared.
[[nodiscard]] double riseOf(double parentValue, double start, Duration loop);
void paintRelay(QPainter& p, const QRectF& area, double t, double rise, std::optional<double> presence,
                const Color& color, bool reduceMotion);
// The relay's hop height (0..30 units) of shape i at loop value t.
[[nodiscard]] double relayLift(double t, int shape);
// The two segments of the loading bar as fractions of the width, at loop value t.
struct Segment {
    double from;
    double to;
};
[[nodiscard]] std::pair<Segment, Segment> loadingBarSegments(double t);
void paintLoadingBar(QPainter& p, const QSizeF& size, double height, double t, const Color& color, bool reduceMotion);
} // namespace ActivityPaint

// The spinner: a ring with a breathing, turning arc, or when large the relay of three shapes
// hopping on plates (the loading state of whole panes). Every indicator of a kind turns in step;
// it ticks the frame clock only while shown. With animations off it pulses instead of moving.
class ActivityIndicator final : public KitWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(std::optional<double> size = std::nullopt, std::optional<Color> color = std::nullopt,
                               bool large = false, QWidget* parent = nullptr);
    ~ActivityIndicator() override;

    [[nodiscard]] double side();
    [[nodiscard]] bool ticking() const;
    [[nodiscard]] double progress() const;
    [[nodiscard]] double rise() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    [[nodiscard]] Duration loop() const;
    void start();
    std::optional<double> m_size;
    std::optional<Color> m_color;
    bool m_large;
    std::unique_ptr<AnimationController> m_progress;
    std::optional<double> m_riseStart;
    bool m_riseDone = false;
    QPointer<Animation> m_presence;
    // Read once per change of scope, not on every frame.
    struct Resolved {
        Color color;
        bool reduceMotion;
        double side;
    };
    std::optional<Resolved> m_resolved;
};

// The thin indeterminate bar under a page's top bar: grows to 3 high in 240 ms when loading
// starts, shrinks in 200 ms when it ends, and then takes no space and stops its loop.
class LoadingBar final : public KitWidget {
    Q_OBJECT
public:
    explicit LoadingBar(bool loading = false, QWidget* parent = nullptr);
    ~LoadingBar() override;
    void setLoading(bool loading);
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] double presence() const;
    [[nodiscard]] bool looping() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void applyHeight();
    bool m_loading;
    std::unique_ptr<AnimationController> m_presence;
    std::unique_ptr<CurvedAnimation> m_height;
    std::unique_ptr<AnimationController> m_loop;
};

} // namespace vantor_ui
