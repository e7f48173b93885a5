#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/routes/navigator.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace vantor_ui {

// The motion of the routes that carry a context: their own and covering animations and whether a
// user gesture moves any of their navigators.
class RouteMotion final {
public:
    explicit RouteMotion(const QWidget* context);
    // Any animation runs or a gesture is under way.
    [[nodiscard]] bool isMoving() const;
    // As isMoving, but an animation still at 0 (a held first frame) does not count.
    [[nodiscard]] bool isUnderway() const;
    [[nodiscard]] const std::vector<QPointer<Animation>>& animations() const { return m_animations; }
    [[nodiscard]] const std::vector<QPointer<Navigator>>& navigators() const { return m_navigators; }

private:
    std::vector<QPointer<Animation>> m_animations;
    std::vector<QPointer<Navigator>> m_navigators;
};

// The sheets kit says which animation covers a context (a sheet rising over its page); it counts
// as motion too.
void setSheetCoverReader(std::function<Animation*(const QWidget*)> reader);

[[nodiscard]] bool isRouteMoving(const QWidget* context);
// Completes once at most `besides` frame callbacks wait for the next frame (no ticker runs), or
// 500 ms after the call; checked at once and after every frame.
QCoro::Task<void> whenNothingAnimates(int besides = 0);

// Holds a screen's updates while its page moves: the newest update is applied once the routes are
// still and no frame animation is left (at most about 500 ms after the motion ended). Owned by
// the widget it serves; a held update is dropped, never run, when that widget goes. UI thread only.
class RouteMotionHold final : public QObject {
    Q_OBJECT
public:
    explicit RouteMotionHold(QWidget* owner);
    ~RouteMotionHold() override;

    // Runs update now when nothing moves, else holds it (replacing an older held one).
    void updateWhenRouteSettled(std::function<void()> update);
    // The same, but runs at once while an entrance has only just begun (its first content).
    void showFirstContent(std::function<void()> update);
    // The owner moved in the tree (or its route changed): follow the new route's motion.
    void dependenciesChanged();
    [[nodiscard]] bool holding() const { return static_cast<bool>(m_held); }

private:
    void runOrHold(std::function<void()> update, bool moving);
    void detach();
    void releaseHeld();
    QCoro::Task<void> settle();
    void applyHeld();

    QPointer<QWidget> m_owner;
    QPointer<Route> m_route;
    std::unique_ptr<RouteMotion> m_motion;
    std::vector<QMetaObject::Connection> m_connections;
    std::function<void()> m_held;
    int m_generation = 0;
    bool m_settling = false;
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace vantor_ui
