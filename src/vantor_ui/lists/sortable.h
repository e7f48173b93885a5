#pragma once

#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/measure.h"

#include <QRectF>

#include <optional>

namespace vantor_ui {

class VirtualList;

// The exchange of a row's trailing content for its sort handle, as functions of the sort
// controller's value t (0 normal, 1 sorting) and of the mode it heads for: the curves differ for
// entering (sorting on) and leaving, not by the direction of the run.
namespace SortableMotion {
inline constexpr Duration kEnter = std::chrono::milliseconds(650);
inline constexpr Duration kLeave = std::chrono::milliseconds(420);
// 0: the trailing content's width, 1: the handle's.
[[nodiscard]] double widthProgress(double t, bool sorting);
[[nodiscard]] double trailingScale(double t, bool sorting);
// 0: hidden past the far edge, 1: in place; the entering spring overshoots on the way.
[[nodiscard]] double handleProgress(double t, bool sorting);
// A spring of 350 ms and bounce 0.55 read over 0.65 s and corrected to end at exactly 1.
[[nodiscard]] double handleSpringCurve(double x);
} // namespace SortableMotion

// Where the two children of a sortable slot go: both hug the far edge, centred vertically.
struct SortableSlotLayout {
    QSizeF size;
    QRectF trailing;
    std::optional<QRectF> handle;
    double trailingScale = 1.0;
    // The handle's extra horizontal shift towards the far edge.
    double handleShift = 0.0;
};
[[nodiscard]] SortableSlotLayout layoutSortableSlot(const QSizeF& trailing, std::optional<QSizeF> handle, double t,
                                                    bool sorting, TextDirection direction);

// The drag handle of a sortable row: three lines in a 48 × 48 hit box, a 40 × 40 circle while
// focused or grabbed. Space or Enter grabs it; while grabbed the arrow keys move the row one
// place through the nearest VirtualList's reorder request, Escape lets go. UI thread only.
class SortHandle final : public KitWidget {
    Q_OBJECT
public:
    explicit SortHandle(int index = 0, QWidget* parent = nullptr);
    void setIndex(int index);
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] bool grabbed() const { return m_grabbed; }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void setGrabbed(bool grabbed);
    [[nodiscard]] VirtualList* list() const;
    int m_index;
    bool m_focused = false;
    bool m_grabbed = false;
    SimpleAnimation m_circle;
};

// The trailing slot of a row in a reorderable list: its own trailing content, exchanged for a
// SortHandle while the list sorts (650 ms in, 420 ms out). UI thread only.
class SortableTrailing final : public KitWidget {
    Q_OBJECT
public:
    // Takes ownership of trailing (may be null).
    explicit SortableTrailing(QWidget* trailing, int index = 0, QWidget* parent = nullptr);
    void setSorting(bool sorting, bool animated = true);
    [[nodiscard]] bool sorting() const { return m_sorting; }
    void setIndex(int index);
    [[nodiscard]] double value() const { return m_value.value(); }
    [[nodiscard]] SortHandle* handle() const { return m_handle; }
    [[nodiscard]] QWidget* trailing() const { return m_trailing; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void place();
    [[nodiscard]] SortableSlotLayout currentLayout() const;

    QWidget* m_trailing;
    SortHandle* m_handle;
    bool m_sorting = false;
    SimpleAnimation m_value;
    std::optional<double> m_cachedWidthProgress;
};

} // namespace vantor_ui
