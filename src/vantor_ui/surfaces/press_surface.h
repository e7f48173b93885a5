#pragma once

#include "vantor_ui/surfaces/card_surface.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/surfaces/press_machine.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QMarginsF>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;

namespace vantor_ui {

class OverlayPainter;
class TintEffect;

// The kit's pressable surface: a fill, shape and side that cross-fade when they change, the
// press feedback of its look, a hover tint, a focus ring that shows only when focus came by
// keyboard, activation by Enter, Space and accessibility, and a tap that does not start when an
// inner control takes the press (inner controls accept their own presses, so those never reach
// the surface). The timing lives in PressMachine; this widget lays out, paints and feeds it
// input. A surface whose focus ring stands off keeps a 3-pixel margin for it. UI thread only.
class PressSurface : public KitWidget {
    Q_OBJECT
public:
    // A soft shadow under the shape; the surface keeps margin free on every side for it.
    struct Shadow {
        double elevation = 0;
        Color color;
        double margin = 0;
        bool operator==(const Shadow&) const = default;
    };
    struct Args {
        Color color;
        AppShape shape;
        PressLook look = PressLook::ink;
        BorderSide side;
        std::optional<Color> focusColor;
        bool standsOff = false;
        std::optional<Color> foregroundColor;
        std::optional<Color> inkColor;
        std::optional<double> iconSize;
        std::optional<TextStyle> textStyle;
        QMarginsF padding;
        BoxConstraints minimum;
        QSizeF tapTarget;
        std::function<void()> onPressed;
        bool inert = false;
        bool selected = false;
        WidgetStatesController* statesController = nullptr;
        bool reportsHover = false;
        bool hoverTint = true;
        // Sees key presses first; returns true when it handled the key.
        std::function<bool(PressSurface*, QKeyEvent*)> onKeyEvent;
        bool childFills = false;
        bool clipsChild = false;
        std::optional<Shadow> shadow;
        // Off: pointer presses only, for a surface whose inner control takes the keyboard.
        bool focusable = true;
    };

    PressSurface(Args args, QWidget* child, QWidget* parent = nullptr);
    ~PressSurface() override;

    void setArgs(Args args);
    [[nodiscard]] const Args& args() const { return m_args; }
    [[nodiscard]] QWidget* child() const { return m_child; }
    void setChild(QWidget* child);
    [[nodiscard]] bool isInteractive() const { return m_args.onPressed && !m_args.inert; }
    [[nodiscard]] PressMachine& machine() { return *m_machine; }
    [[nodiscard]] QRectF surfaceRect() const { return m_surface; }
    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] bool focused() const { return m_focused; }
    // What the surface paints now (after cross-fade, hover and ink).
    [[nodiscard]] CardPaint paintState() const;
    [[nodiscard]] bool tinting() const { return m_args.look == PressLook::tint && m_machine->pressValue() > 0; }
    // The ink colour the surface uses: its own hue at alpha 0.1.
    [[nodiscard]] Color effectiveInkColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Content whose height follows its width (wrapping text) makes the surface as tall as the
    // content at the width left inside the padding.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    // The widget moved to another subtree or a scope it read changed: subclasses that derive
    // their arguments from the context recompute them here.
    virtual void contextChanged() {}
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void refresh();
    void refreshContent();
    void pressChanged();
    void setHovered(bool hovered);
    void handleFocus();
    [[nodiscard]] BorderSide sideOf();
    // Room kept around the surface: the standing-off focus ring's, and the shadow's.
    [[nodiscard]] double ringMargin() const
    {
        return (m_args.standsOff ? 3.0 : 0.0) + (m_args.shadow ? m_args.shadow->margin : 0.0);
    }
    [[nodiscard]] CardLayout layoutFor(const QSizeF& size) const;
    [[nodiscard]] bool inScrollView() const;

    Args m_args;
    QWidget* m_child = nullptr;
    PressMachine* m_machine;
    QRectF m_surface;
    bool m_hovered = false;
    bool m_focused = false;
    bool m_watchingKeys = false;
    bool m_tinting = false;
    // Looks before the first show are not cross-faded: the final scopes arrive only then.
    bool m_shown = false;
    QPointer<TintEffect> m_tint;
    ShadowCache m_shadow;
    // The size last made known to the layout above, after a change of the content.
    QSize m_reportedHint;
    int m_reportedHeightForWidth = -1;
    QMetaObject::Connection m_focusWatch;
    QMetaObject::Connection m_keyWatch;
};

// The lighter pressable of menus, bars and sidebars: a background, a hover and focus overlay that
// fades in 50 ms, the kit's focus ring in front of its child while focus came by keyboard, and a
// tap. UI thread only.
class PressRegion final : public KitWidget {
    Q_OBJECT
public:
    struct FocusRingPlace {
        AppShape shape;
        QRectF rect;
        bool standsOff = false;
    };
    // Overlay colour per state set; absent for no overlay.
    using OverlayFn = std::function<std::optional<Color>(const std::set<WidgetState>&, Brightness)>;
    struct Args {
        std::function<void()> onPressed;
        std::function<void(bool)> onHover;
        std::function<void(bool)> onPressChange;
        std::function<void(bool)> onFocusChange;
        std::optional<AppShape> shape;
        std::optional<Color> color;
        OverlayFn overlayColor;
        std::optional<Color> hoverColor;
        bool focusable = true;
        bool excludeFromSemantics = false;
        // Where the focus ring stands, from the region's rect; by default the region's shape
        // round the whole of it, inside.
        std::function<FocusRingPlace(const QRectF&)> focusRing;
    };
    // The kit's own overlay: focus always, hover too when hovers is set.
    [[nodiscard]] static OverlayFn stateOverlay(bool hovers);

    PressRegion(Args args, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] const std::set<WidgetState>& states() const { return m_states; }
    // The overlay for the current states (before the 50 ms fade).
    [[nodiscard]] std::optional<Color> overlayColor();
    [[nodiscard]] bool hasTapAction() const { return m_args.onPressed && !m_args.excludeFromSemantics; }
    // Whether the focus ring shows: focused, and focus came by keyboard.
    [[nodiscard]] bool showsFocusRing() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void setState(WidgetState s, bool on);
    void activate();
    void retarget();
    void refreshRing();

    Args m_args;
    QWidget* m_child;
    OverlayPainter* m_ring = nullptr;
    QMetaObject::Connection m_keyWatch;
    std::set<WidgetState> m_states;
    Color m_overlayFrom;
    Color m_overlayTo;
    SimpleAnimation m_fade;
};

} // namespace vantor_ui
