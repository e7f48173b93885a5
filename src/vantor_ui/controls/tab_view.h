#pragma once

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace vantor_ui {

class TabController;

// A horizontal pager of full-width pages. Drags (from anywhere on a page, unless a control
// under the pointer claims horizontal drags), horizontal wheels and page animations move it;
// a release settles on a whole page, clamped to the first and last. Only pages in view are
// shown. Position is in page units, so a resize keeps the page. UI thread only.
class TabPager final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDragSlop = 8.0;

    explicit TabPager(QWidget* parent = nullptr);
    ~TabPager() override;

    // The pages in slot order; takes them as children. Widgets left out are not deleted.
    void setPages(std::vector<QWidget*> pages);
    [[nodiscard]] const std::vector<QWidget*>& pages() const { return m_pages; }
    [[nodiscard]] int pageCount() const { return int(m_pages.size()); }

    // The position in pages (fractional while moving).
    [[nodiscard]] double page() const { return m_position->value(); }
    void jumpToPage(int page);
    TickerFuture animateToPage(int page, Duration duration, CurveRef curve);
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] bool isMoving() const { return m_dragging || m_position->isRunning(); }

    // Drag steps for tests and for owners that forward pointer input: dx in pixels along the
    // reading direction, velocity in pixels per second at release.
    void beginDrag();
    void dragBy(double dx);
    void endDrag(double velocity);

signals:
    // The position moved (a drag, a settle or an animation).
    void scrollUpdated();
    // A motion came to rest and nothing replaced it.
    void scrollEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void place();
    void settle(double velocityPixels);
    void endWhenDone(TickerFuture run);
    [[nodiscard]] double clampPage(double p) const;
    [[nodiscard]] double direction() const { return layoutDirection() == Qt::RightToLeft ? -1.0 : 1.0; }
    bool handleMouse(QWidget* target, QEvent* event);

    std::vector<QWidget*> m_pages;
    std::unique_ptr<AnimationController> m_position;
    unsigned m_generation = 0;
    bool m_dragging = false;
    bool m_wheeling = false;
    // Pointer tracking before and during a drag.
    std::optional<QPointF> m_down;
    QPointer<QWidget> m_pressTarget;
    QPointF m_last;
    qint64 m_lastTime = 0;
    double m_velocity = 0.0;
    bool m_rejected = false;
    bool m_cancelling = false;
};

// One page per tab in a pager kept in step with a tab controller: a tap on a distant tab slides
// straight to it (the page being left stands in next to the target for the one page of travel),
// and a swipe moves the controller's offset and index as the pages move. The view owns its
// pages, never the controller. UI thread only.
class TabBarView final : public KitWidget {
    Q_OBJECT
public:
    TabBarView(TabController* controller, std::vector<QWidget*> children, QWidget* parent = nullptr);
    ~TabBarView() override;

    // Rebinds to another controller and jumps to its index without animation.
    void setController(TabController* controller);
    [[nodiscard]] TabController* controller() const { return m_controller; }
    // New pages; the old ones not among them are deleted. During a warp the pager keeps its
    // order until the warp ends.
    void setChildren(std::vector<QWidget*> children);
    [[nodiscard]] const std::vector<QWidget*>& children() const { return m_children; }
    // The pages as the pager shows them now (reordered only during a warp).
    [[nodiscard]] const std::vector<QWidget*>& childrenWithKey() const { return m_pager->pages(); }
    [[nodiscard]] TabPager* pager() const { return m_pager; }
    [[nodiscard]] std::optional<int> currentIndex() const { return m_currentIndex; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void bind(TabController* controller);
    void handleAnimationTick();
    void warpToCurrentIndex();
    TickerFuture animateToPage(int page);
    void jumpToPage(int page);
    void updateChildren();
    void handleScroll(bool end);
    void syncControllerOffset();

    QPointer<TabController> m_controller;
    QMetaObject::Connection m_tick;
    TabPager* m_pager;
    std::vector<QWidget*> m_children;
    std::vector<QPointer<QWidget>> m_dropped;
    std::optional<int> m_currentIndex;
    int m_warpUnderway = 0;
    int m_scrollUnderway = 0;
};

} // namespace vantor_ui
