#pragma once

#include "vantor_ui/glyphs/glyph_icon.h"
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

// The glyph an item shows, as a swap compares it: the same glyph drawn the same way swaps with
// nothing visible.
struct BarGlyphShape {
    const Glyph* glyph = nullptr;
    GlyphIconLook look;
    bool mirrored = false;
    bool operator==(const BarGlyphShape&) const = default;
};
// The swapped-out glyph's and the arriving glyph's opacity and scale at swap value v: each grows
// from 0.2 to full size while it fades in (v is not clamped for the scale).
struct GlyphSwapLook {
    double opacity = 1.0;
    double scale = 1.0;
};
[[nodiscard]] GlyphSwapLook glyphSwapLookAt(double t);

// Marks the glyph of a bar item that a glyph swap between two pages' items animates: during a
// swap it draws the outgoing glyph shrinking and fading under its own growing one. UI thread only.
class BarItemGlyph final : public QWidget {
    Q_OBJECT
public:
    explicit BarItemGlyph(GlyphIcon* child, QWidget* parent = nullptr);
    [[nodiscard]] GlyphIcon* icon() const { return m_icon; }
    [[nodiscard]] BarGlyphShape shape() const;
    // The single glyph marked inside an item (not looking into a marked glyph); null when there
    // is none or more than one.
    [[nodiscard]] static BarItemGlyph* soleIn(QWidget* item);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    friend class BarItemPresence;
    [[nodiscard]] bool drawsItself();
    void syncSwap();
    QPointer<GlyphIcon> m_icon;
};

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
    // 1 at rest; runs 0 to 1 while the glyph swaps with the one of the item it took over from.
    [[nodiscard]] double swap() const { return m_swap.value(); }
    [[nodiscard]] bool swapping() const { return m_swap.isAnimating(); }
    // The squash-and-stretch pulse, 0 to 1 over 900 ms; 0 at rest.
    [[nodiscard]] double pulse() const { return m_pulse.value(0.0); }
    [[nodiscard]] bool pulsing() const { return m_pulse.animating(); }
    [[nodiscard]] const std::optional<BarGlyphShape>& swappedOut() const { return m_swappedOut; }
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
    friend class BarItemGlyph;
    static std::vector<BarItemPresence*>& live();
    static void schedulePairing();
    static void pair();
    [[nodiscard]] bool arriving() const;
    [[nodiscard]] bool leaving() const;
    [[nodiscard]] bool sharesSlotWith(const BarItemPresence& leaving) const;
    void takeOver(BarItemPresence& leaving);
    void endSwap();
    void motionTicked();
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
    SpringValue m_swap;
    SimpleAnimation m_pulse;
    std::optional<BarGlyphShape> m_swappedOut;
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
