#pragma once

#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/runtime/simple_animation.h"

#include <QPixmap>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <optional>

namespace vantor_ui {

// The squash and stretch of a glyph swap: three springs released one after another; t runs 0..1
// over 900 ms.
struct PulseFactors {
    double horizontal = 1.0;
    double vertical = 1.0;
    bool operator==(const PulseFactors&) const = default;
};
[[nodiscard]] PulseFactors pulseAt(double t);
// The item's scale and pulse about the centre of its box: items are drawn larger while faint.
[[nodiscard]] QTransform presenceTransform(QSizeF box, double presence, double pulse, bool scales);
// The item's box mapped into an overlay, with the scale it is drawn at there; none for a box that
// is not laid out, empty or not finite.
struct BarItemPlacement {
    QRectF rect;
    double scale = 1.0;
};
[[nodiscard]] std::optional<BarItemPlacement> barItemPlacementOf(const QRectF& mapped, double laidOutWidth);

enum class PresenceKind { item, title, foot, held };

// What the item does now for its route's bar items record.
struct BarItemMotion {
    bool covered = false;
    bool moving = false;
    bool shown = true;
    std::optional<double> uncover;
    bool operator==(const BarItemMotion&) const = default;
};
[[nodiscard]] BarItemMotion barItemMotionOf(PresenceKind kind, const std::optional<BarItems>& record,
                                            double coveringProgress);

// A bar item (an action of the top bar, the title, the bottom bar, the home dock) that does not
// slide away with its page: while the page's card route moves or is covered, the item is drawn in
// the navigator's overlay at its resting place, fading and scaling in or out on a spring, and the
// page keeps an empty slot of its size. At rest it is the live child. UI thread only.
class BarItemPresence final : public QWidget {
    Q_OBJECT
public:
    BarItemPresence(PresenceKind kind, QWidget* child, QWidget* parent = nullptr);
    ~BarItemPresence() override;

    [[nodiscard]] PresenceKind kind() const { return m_kind; }
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] double presence() const { return m_presence.value(); }
    [[nodiscard]] BarItemMotion motion() const;
    // True while the bar is not covered, or shown, or being uncovered by a drag.
    [[nodiscard]] bool filled() const { return m_filled; }
    [[nodiscard]] bool lifted() const { return m_rest.has_value(); }
    // Where the item rests in the overlay while lifted.
    [[nodiscard]] std::optional<QRectF> rest() const { return m_rest; }
    [[nodiscard]] QWidget* liftedCopy() const { return m_copy; }
    // The nearest presence's filled flag around context; true without one.
    [[nodiscard]] static bool filledOf(const QWidget* context);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void filledChanged(bool filled);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    friend class LiftedBarItem;
    void attachRoute();
    void handleMotion();
    void settle(double x);
    void updateLift();
    void lift();
    void drop();
    void refreshPicture();
    void paintItem(QPainter& p, const QRectF& box);
    [[nodiscard]] std::optional<QRectF> restIn(QWidget* overlay) const;

    PresenceKind m_kind;
    QPointer<QWidget> m_child;
    QPointer<CardRoute> m_route;
    SpringValue m_presence;
    std::optional<double> m_target;
    bool m_followsDrag = false;
    bool m_filled = true;
    std::optional<QRectF> m_rest;
    QPointer<QWidget> m_copy;
    QPixmap m_picture;
    bool m_liftPending = false;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace vantor_ui
