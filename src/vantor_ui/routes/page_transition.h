#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/spring.h"

#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

class DragBack;
class DeferredPush;
class RouteSizes;

// How the floating bar items present themselves while pages move.
struct BarItems {
    bool lifted = false;
    bool moving = false;
    bool shown = true;
    std::optional<double> tracking;
    bool operator==(const BarItems&) const = default;
};

// The push spring: 300 ms perceived, no bounce (critically damped).
[[nodiscard]] const SpringDescription& pushSpring();
// The settling tolerance of every card spring.
[[nodiscard]] Tolerance cardSpringTolerance();
// The first whole millisecond at which a spring from 0 to 1 with that initial velocity is within
// 0.001 of its end at a speed within 0.01.
[[nodiscard]] std::chrono::milliseconds settlingTimeOf(const SpringDescription& spring, double velocity);
// 449 ms: the nominal length of a card route's controller.
[[nodiscard]] Duration cardTransitionDuration();

// How much a receding page shrinks at full cover: 34.667 / width, at most just below 0.2.
[[nodiscard]] double recededShrinkOf(QSizeF size);
// The rectangle scaled about the centre of a box of that size by 1 - shrink * t, and back.
[[nodiscard]] QRectF recededRect(const QRectF& rect, QSizeF size, double t);
[[nodiscard]] QRectF unrecededRect(const QRectF& rect, QSizeF size, double t);
// The display's corner radius from the media data; zero on displays that report none.
[[nodiscard]] double displayRadiusOf(QWidget* context);

// A spring simulation that is done as soon as it reaches or crosses its target.
class ArrivingSimulation final : public Simulation {
public:
    ArrivingSimulation(std::shared_ptr<const Simulation> inner, double target);
    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double time) const override;
    std::optional<double> finalValue() const override { return m_target; }

private:
    std::shared_ptr<const Simulation> m_inner;
    double m_target;
    double m_start;
};

// Draws one card route's page in every phase of its motion, from the route's animations, at
// paint time: sliding in from the end edge with a shadow on its leading edge, sliding aside or
// receding when covered, dimmed by a scrim, clipped to the corner radius while it moves, plainly
// at rest. While a snapshot is allowed the page is drawn from one grab per transition; the live
// page is moved out of sight meanwhile (it keeps its focus and state). UI thread only.
class CardTransition final : public QWidget {
    Q_OBJECT
public:
    struct Args {
        Animation* animation = nullptr;          // 0 gone, 1 shown
        Animation* secondaryAnimation = nullptr; // 0 not covered, 1 covered
        Animation* overdrag = nullptr;           // none counts as 0
        Animation* coveringOverdrag = nullptr;   // none counts as 0
        double radius = 0.0;
        Color settledFill;
        std::function<bool()> recedes; // none counts as false
    };
    CardTransition(Args args, QWidget* child, QWidget* parent = nullptr);
    ~CardTransition() override;

    void setArgs(Args args);
    [[nodiscard]] QWidget* child() const { return m_child; }

    // Whether the page is drawn from a snapshot now; changing it drops the old one.
    void setSnapshotAllowed(bool allowed);
    [[nodiscard]] bool snapshotAllowed() const { return m_snapshotAllowed; }
    [[nodiscard]] bool showsSnapshot() const { return m_snapshotAllowed && !m_snapshot.isNull(); }
    [[nodiscard]] int snapshotCount() const { return m_snapshotCount; }
    void dropSnapshot();

    // Geometry now (for tests and hit mapping).
    [[nodiscard]] bool moving() const;
    [[nodiscard]] double covered() const;
    [[nodiscard]] QRectF cardRect() const;
    [[nodiscard]] double scrimAlpha() const;
    [[nodiscard]] bool drawsShadow() const;

    // Colours read from the scheme (surface, backdrop, light scheme); set by the transition
    // itself on scope changes, settable for benchmarks.
    void setColors(Color surface, Color backdrop, bool shadow);
    void setDevicePixelRatioForPainting(double dpr) { m_dpr = dpr; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void listen(Animation* a, bool statusToo);
    void onChanged();
    void placeChild();
    void takeSnapshot();
    void readScheme();

    Args m_args;
    QPointer<QWidget> m_child;
    QPixmap m_snapshot;
    bool m_snapshotAllowed = false;
    int m_snapshotCount = 0;
    Color m_surface;
    Color m_backdrop;
    bool m_shadow = true;
    double m_dpr = 0.0; // 0: the widget's own
    std::vector<QMetaObject::Connection> m_connections;
};

// Runs fn with positions reported as if every card were at rest; restores the flag afterwards,
// also when fn throws.
template <class F>
auto measureAtRest(F&& fn) -> decltype(fn());
[[nodiscard]] bool measuringAtRest();
namespace detail {
void setMeasuringAtRest(bool on);
}

template <class F>
auto measureAtRest(F&& fn) -> decltype(fn())
{
    const bool previous = measuringAtRest();
    detail::setMeasuringAtRest(true);
    struct Restore {
        bool previous;
        ~Restore() { detail::setMeasuringAtRest(previous); }
    } restore{previous};
    return fn();
}

// What a card route combines: a card transition driven by the push spring, bar items, the
// snapshot policy and the covered motion of the card route below; optionally drag back and
// deferred push.
class CardRoute : public Route {
    Q_OBJECT
public:
    struct Features {
        bool dragBack = true;
        bool deferredPush = true;
    };
    explicit CardRoute(Features features, QObject* parent = nullptr);
    ~CardRoute() override;

    // Per-class properties.
    [[nodiscard]] virtual bool recedesBelow() const { return false; }
    [[nodiscard]] virtual std::optional<double> barItemsUncovering() const { return std::nullopt; }
    [[nodiscard]] virtual bool snapshotsOwnMotion() const { return true; }
    [[nodiscard]] virtual Color settledFillOf(QWidget* context);
    [[nodiscard]] virtual double cardRadiusOf(QWidget* context) { return displayRadiusOf(context); }

    // Moves the animation to target (1 shown, 0 gone) with the push spring; the default velocity
    // is (target - value) * 9.
    virtual TickerFuture settleTo(double target, std::optional<double> velocity = std::nullopt);

    [[nodiscard]] bool recedes() const { return m_recedes; }
    [[nodiscard]] const BarItems& barItems() const { return m_barItems; }
    [[nodiscard]] BarItems computeBarItems() const;
    void updateBarItems();
    [[nodiscard]] static bool hasCome(const Animation* animation);
    [[nodiscard]] CardRoute* nextCard() const { return m_nextCard; }
    [[nodiscard]] double coveringOverdrag() const;
    [[nodiscard]] Animation* coveringOverdragAnimation() const;
    // The route's own drag-back overdrag (constant 0 without drag back).
    [[nodiscard]] Animation* overdragAnimation() const;
    [[nodiscard]] DragBack* dragBack() const { return m_dragBack.get(); }
    [[nodiscard]] DeferredPush* deferredPush() const { return m_deferred.get(); }
    [[nodiscard]] CardTransition* transition() const { return m_transition; }

    // Runs the snapshot policy now; true when snapshotting is allowed.
    bool runSnapshotPolicy();
    void retakeSnapshot();
    [[nodiscard]] bool snapshotAllowed() const { return m_snapshotAllowed; }

    // A card transition that shows child only in the covered state driven by animation.
    [[nodiscard]] CardTransition* coveredTransition(QWidget* context, Animation* animation, QWidget* child);

    // Route hooks.
    bool canTransitionTo(const Route* next) const override;
    Duration transitionDuration() const override { return cardTransitionDuration(); }
    std::unique_ptr<AnimationController> createAnimationController() override;
    QWidget* buildTransition(QWidget* context, QWidget* page) override;
    void install() override;
    TickerFuture didPush() override;
    void didAdd() override;
    bool didPop(const std::any& result) override;
    void didChangeNext(Route* next) override;
    void didPopNext(Route* next) override;
    void dispose() override;
    // The size table of a resizable navigator this route stands in, or none.
    [[nodiscard]] RouteSizes* routeSizes() const;

signals:
    void barItemsChanged();
    void recedesChanged();

private:
    void statusChanged();

    std::unique_ptr<DragBack> m_dragBack;
    std::unique_ptr<DeferredPush> m_deferred;
    bool m_recedes = false;
    BarItems m_barItems{false, false, true, std::nullopt};
    QPointer<CardRoute> m_nextCard;
    class ProxyAnimation* m_coveringOverdrag = nullptr;
    bool m_snapshotAllowed = false;
    QPointer<CardTransition> m_transition;
    QPointer<RouteSizes> m_sizes;
};

// The mobile page route: a card over the receding page beneath, with drag back and deferred
// push, drawn on the page surface colour at rest.
class CardPageRoute final : public CardRoute {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    explicit CardPageRoute(Builder builder, QObject* parent = nullptr);
    QWidget* buildPage(QWidget* context) override;
    Color settledFillOf(QWidget* context) override;

private:
    Builder m_builder;
};

// The application's home route: a card without drag back or deferred push, transparent at rest.
class HomeRoute final : public CardRoute {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    explicit HomeRoute(Builder builder, QObject* parent = nullptr);
    QWidget* buildPage(QWidget* context) override;
    void didAdd() override;

private:
    Builder m_builder;
};

// The desktop page route: a 200 ms linear fade, with drag back (a slide while dragged) and
// deferred push.
class FadePageRoute final : public Route {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    explicit FadePageRoute(Builder builder, QObject* parent = nullptr);
    ~FadePageRoute() override;

    QWidget* buildPage(QWidget* context) override;
    QWidget* buildTransition(QWidget* context, QWidget* page) override;
    Duration transitionDuration() const override { return Duration(200'000); }
    std::unique_ptr<AnimationController> createAnimationController() override;
    void install() override;
    TickerFuture didPush() override;
    void dispose() override;
    [[nodiscard]] DragBack* dragBack() const { return m_dragBack.get(); }
    [[nodiscard]] DeferredPush* deferredPush() const { return m_deferred.get(); }
    // The opacity the page shows now.
    [[nodiscard]] double pageOpacity() const;

private:
    Builder m_builder;
    std::unique_ptr<DragBack> m_dragBack;
    std::unique_ptr<DeferredPush> m_deferred;
    QPointer<QWidget> m_view;
};

// The page at the bottom of a nested per-tab navigator: no transition, no durations; it stays
// still while card pages slide over it.
class RootPageRoute final : public Route {
    Q_OBJECT
public:
    explicit RootPageRoute(QWidget* child, QObject* parent = nullptr);
    QWidget* buildPage(QWidget* context) override;
    Duration transitionDuration() const override { return Duration::zero(); }
    bool canTransitionTo(const Route* next) const override;
    // Replaces the shown view (a replaced root page with the same key).
    void setChild(QWidget* child);

private:
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_holder;
};

} // namespace vantor_ui
