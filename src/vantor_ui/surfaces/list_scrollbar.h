#pragma once

#include "vantor_ui/surfaces/scrollbar_hint.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include "platform/runtime/scheduler.h"

#include <QMarginsF>

#include <functional>
#include <memory>

class QAbstractScrollArea;

namespace vantor_ui {

// Where the thumb lies on a track: start and length along it.
struct ScrollbarThumb {
    double start = 0.0;
    double length = 0.0;
    bool operator==(const ScrollbarThumb&) const = default;
};

// The kit's scrollbar geometry and looks, as pure functions.
namespace ScrollbarMetrics {
inline constexpr double kMinThumb = 48.0;
inline constexpr double kCrossMargin = 2.0;
inline constexpr double kRestThickness = 6.0;
inline constexpr double kEmphasisedThickness = 10.0;
// Thumb length in proportion to the viewport's share of the content, at least 48 and at most the
// track; its start follows the scroll progress.
[[nodiscard]] ScrollbarThumb thumbOf(double offset, double maxOffset, double viewportExtent, double track);
// 6 at rest to 10 emphasised.
[[nodiscard]] double thicknessAt(double emphasis);
// onSurface at 0.25 (light) / 0.35 (dark) at rest, 0.5 / 0.65 emphasised, times presence.
[[nodiscard]] Color colorAt(const Color& onSurface, bool dark, double emphasis, double presence);
} // namespace ScrollbarMetrics

// What a bar scrolls: where the content stands, how far it goes, how much of it shows, and how to
// move it.
struct ScrollbarSource {
    std::function<double()> offset;
    std::function<double()> maxOffset;
    std::function<double()> viewportExtent;
    std::function<void(double)> scrollTo;
};

// The kit's scrollbar over a list, a scroll area (whose own vertical bar it stands in
// for and hides) or any other source: a pill thumb that thickens and darkens under the
// pointer or while dragged, shows while the content scrolls and fades out 1200 ms after it stops,
// keeps clear of insets (a floating bar above), and pages on a track click. Over a list or an area
// it places itself beside their viewport; over another source its parent places it and calls
// contentScrolled. Over an area it can run along the viewport's bottom instead, for an area that
// scrolls sideways (no position pill there). UI thread only.
class ListScrollbar final : public KitWidget {
    Q_OBJECT
public:
    // Beside a viewport of its parent (a list's), which it follows.
    ListScrollbar(ScrollbarSource source, QWidget* parent, QWidget* viewport);
    explicit ListScrollbar(QAbstractScrollArea* area, Qt::Orientation orientation = Qt::Vertical);
    ListScrollbar(ScrollbarSource source, QWidget* parent);

    // Room kept free at the track's ends (the height of a floating bar at the top).
    void setInsets(const QMarginsF& insets);
    void setAlwaysShown(bool shown);
    void setHidden(bool hidden);
    [[nodiscard]] double emphasis() const { return m_emphasis.value(); }
    [[nodiscard]] double presence() const { return m_presence.value(); }
    [[nodiscard]] ScrollbarThumb thumb() const;
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] Qt::Orientation orientation() const { return m_orientation; }
    [[nodiscard]] QSize sizeHint() const override;
    // The content scrolled: the thumb shows and its fade-out is scheduled again.
    void contentScrolled();
    void relayout();
    // A label for the scrolled position (0..1), shown in a pill beside the thumb while it is
    // dragged (the live record lists show the time of the row there); none: no pill.
    void setLabelBuilder(std::function<QString(double progress)> builder);
    [[nodiscard]] bool hintShown() const;
    [[nodiscard]] QString hintLabel() const;

signals:
    void dragEnded();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The widget the hint pill stands in, and the rectangle in it the bar runs along: the list's or
    // the area's viewport, or the bar itself over another source.
    [[nodiscard]] QWidget* host() const;
    [[nodiscard]] QRect hintArea() const;
    [[nodiscard]] double offset() const { return m_source.offset(); }
    [[nodiscard]] double maxOffset() const { return m_source.maxOffset(); }

    void updateEmphasis();
    void show(bool shown);
    [[nodiscard]] double track() const;
    [[nodiscard]] bool horizontal() const { return m_orientation == Qt::Horizontal; }
    // A point's distance along the track from its start.
    [[nodiscard]] double along(const QPointF& p) const;

    void showHint(bool shown);
    void placeHint();

    ScrollbarSource m_source;
    // The list's or the area's viewport the bar places itself beside; none over another source. The
    // area's is kept: its filter also hears the area's own destruction, when the area can no longer
    // be asked for it.
    QWidget* m_viewport = nullptr;
    std::function<QString(double)> m_labelBuilder;
    std::unique_ptr<ScrollbarHint> m_hint;
    QMarginsF m_insets;
    Qt::Orientation m_orientation = Qt::Vertical;
    bool m_alwaysShown = false;
    bool m_hiddenByOwner = false;
    bool m_hovered = false;
    bool m_dragging = false;
    double m_dragStartOffset = 0.0;
    double m_dragStartAlong = 0.0;
    SimpleAnimation m_emphasis;
    SimpleAnimation m_presence;
    kolven::runtime::Timer m_fadeTimer;
};

} // namespace vantor_ui
