#pragma once

#include "platform/runtime/scheduler.h"
#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/controls/navigation_caption.h"
#include "vantor_ui/runtime/glyph.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {

struct NavigationDockDestination {
    const Glyph* glyph = nullptr;
    QString label;
};

// Where the slots of the dock lie in its padded area: the first slot's offset, the lens width
// and the slot pitch. Degenerate widths give zero sizes, never NaN.
struct DockLayout {
    double inset = 4;
    double lensWidth = 0;
    double step = 0;
    bool operator==(const DockLayout&) const = default;
};

namespace DockGeometry {
[[nodiscard]] DockLayout layoutOf(double innerWidth, int count);
// The lens in a row of slots one step wide: lifting adds 16 each way, jelly widens and flattens.
[[nodiscard]] QRectF lensRect(double height, double lift, double step, double position, double jelly, double lensWidth);
// 52 plus the label size 10 through the text scale.
[[nodiscard]] double heightOf(double textScale);
[[nodiscard]] double bottomMarginOf(double bottomPadding);
[[nodiscard]] double insetOf(double textScale, double bottomPadding);
// The bar's widest extent for a destination count (none from 5 on).
[[nodiscard]] std::optional<double> maxBarWidth(int count);
// sign(x) · limit · (1 − 1 / (|x| · 0.55 / limit + 1)).
[[nodiscard]] double rubberBand(double x, double limit);
// Where a fling releases the lens: the target projected 0.1 s ahead, never more than one slot
// from the target, within the ends.
[[nodiscard]] int flingTarget(double lensTarget, int target, double velocity, double step, int lastIndex, bool rightToLeft);
// The press glow for the glow and spread springs, around a point of the bar.
[[nodiscard]] LiquidGlassGlow glowOf(QPointF origin, double glow, double spread);
// The lens position (slot units) for a point across the bar, rubber-banded past the ends.
[[nodiscard]] double positionAt(double x, double barWidth, const DockLayout& layout, int lastIndex, bool rightToLeft);
[[nodiscard]] int indexAt(double position, int lastIndex);
// A point near a pill mapped onto its spine (8 of slop); none when it misses.
[[nodiscard]] std::optional<QPointF> hitSlop(const QSizeF& box, const QPointF& at);
// The accent of the slots inside a lens drawn without a glass program: red, green and blue
// multiplied by the lens content's brightening (1.33 in a dark scheme) and capped at 1.
[[nodiscard]] Color brightenedTint(const Color& tint, double brightening);
// How much a slot's content is magnified inside the lens: up to 1.16 at full lift for the slot
// the lens stands on, falling to 1 one slot away, so a neighbour's caption that the lens edge
// crosses runs on unbroken in the accent colour.
[[nodiscard]] double insideScale(double lift, double lens, int index);
} // namespace DockGeometry

// The floating navigation dock: a pill of destinations with a lens under the selected one that a
// press lifts and a drag carries between slots; where the lens covers a slot, that part of it is
// drawn in the accent colour. It reports picks and never changes its own selection. UI thread only.
class NavigationDock final : public KitWidget {
    Q_OBJECT
public:
    NavigationDock(std::vector<NavigationDockDestination> destinations, int selectedIndex,
                   std::function<void(int)> onDestinationSelected, QWidget* parent = nullptr);
    ~NavigationDock() override;

    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] QRectF barRect() const;
    [[nodiscard]] DockLayout layout() const;
    [[nodiscard]] double lensValue() const;
    [[nodiscard]] double liftValue() const;
    [[nodiscard]] double swellValue() const;
    [[nodiscard]] QRectF lensRectInBar() const;
    // The glass layers while the glass effect is on: the bar's pane, and the lens pane while lifted.
    [[nodiscard]] class GlassPane* surfacePane() const { return m_surfacePane; }
    [[nodiscard]] class GlassPane* lensPane() const { return m_lensPane; }
    [[nodiscard]] LiquidGlassGlow glow() const;
    // The colour of the slots where the lens covers them.
    [[nodiscard]] Color insideTint();
    // The caption of destination i as the dock draws it outside the lens.
    [[nodiscard]] DrawnCaption drawnCaption(int i);
    // The bubble a long press on a slot with a cut caption shows (its full label); null or
    // hidden otherwise.
    [[nodiscard]] class TooltipBox* captionTooltip() const;
    [[nodiscard]] bool captionTooltipShown() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    friend class DockLayer;
    struct Springs;
    // Where both paint layers place things; absent while there is no bar to paint.
    struct PaintFrame {
        QRectF bar;
        QRectF inner;
        QRectF lens;
        DockLayout layout;
    };
    // Starts a paint layer: the frame, with the press swell applied to the painter.
    [[nodiscard]] std::optional<PaintFrame> beginLayer(QPainter& p) const;
    void paintBelow(QPainter& p);
    void paintAbove(QPainter& p);
    void applySwell(QPainter& p) const;
    [[nodiscard]] QRectF swollenBar() const;
    void syncGlass();
    void shine();
    void fling(double velocity);
    [[nodiscard]] int lastIndex() const;
    [[nodiscard]] double barLocalX(double x) const;
    void press(QPointF at);
    void release(bool commit);
    void hover(QPointF at);
    void wobble();
    void dropLift();
    void paintSlots(QPainter& p, const QRectF& inner, const DockLayout& l, bool inside, const QRectF& lens);
    // The captions' fit for the current slot width and text scale, measured once per change.
    const CaptionFit& captionFit(const DockLayout& l);
    [[nodiscard]] QRectF slotBox(const QRectF& inner, const DockLayout& l, int i) const;
    void showCaptionTip(int i);
    void hideCaptionTip();

    std::vector<NavigationDockDestination> m_destinations;
    int m_selected;
    std::function<void(int)> m_onSelected;
    std::unique_ptr<Springs> m_springs;
    std::optional<int> m_target;
    double m_startX = 0;
    bool m_dragging = false;
    bool m_dropPending = false;
    bool m_pressed = false;
    std::optional<QPointF> m_hoverAt;
    int m_focusSlot = -1;
    QPointF m_glowOrigin;
    // Recent pointer samples (ms, x) for the release velocity.
    std::vector<std::pair<qint64, double>> m_samples;
    class GlassPane* m_surfacePane = nullptr;
    class GlassPane* m_lensPane = nullptr;
    QWidget* m_below = nullptr;
    QWidget* m_above = nullptr;
    bool m_glass = false;
    std::optional<CaptionFit> m_captions;
    double m_captionRoom = -1;
    QFont m_captionBase;
    // The long press that shows a cut caption in full, and the hold before that bubble goes.
    kolven::runtime::Timer m_longPress;
    kolven::runtime::Timer m_tipHold;
    QPointF m_pressAt;
    QPointer<class Tooltip> m_tip;
};

} // namespace vantor_ui
