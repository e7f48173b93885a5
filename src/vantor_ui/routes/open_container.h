#pragma once

#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/runtime/simulation.h"
#include "vantor_ui/runtime/spring.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

class QPainter;

namespace vantor_ui {

// ---------------------------------------------------------------------------------------------
// Container transform geometry: pure functions of the route's progress, tested as tables.

// One frame of the transform: the card's rectangle, its corner radius and its shadow.
struct ZoomFrame {
    QRectF rect;
    double radius = 0.0;
    double shadowSigma = 0.0;
    double shadowDy = 0.0;
    // This frame plus (to - from) * t, component by component.
    [[nodiscard]] ZoomFrame movedBy(const ZoomFrame& from, const ZoomFrame& to, double t) const;
    bool operator==(const ZoomFrame&) const = default;
};

// The two ends of a transform in a box: the container's place (closed) and the whole box (open).
struct ContainerEnds {
    QRectF closed;
    QRectF open;
    double closedRadius = 0.0;
    double openRadius = 0.0;
};
// closedNow is the container's place now (none when never measured); measuredWidth the width it
// was measured at rest, so corners shrink with a receded container.
[[nodiscard]] ContainerEnds containerEndsOf(QSizeF box, std::optional<QRectF> closedNow, double radius,
                                            double measuredWidth);

// Opening (forward) and closing (reverse) frames at progress v; a container of zero width opens
// along the closing path.
[[nodiscard]] ZoomFrame containerOpeningFrame(const ContainerEnds& ends, double v);
[[nodiscard]] ZoomFrame containerClosingFrame(const ContainerEnds& ends, double v);

// Where a reverse run that started mid-entrance was: it blends from the opening path at that
// progress into the closing path as v reaches 0.
struct ContainerCut {
    double progress = 0.0;
    ZoomFrame closing;
    ZoomFrame opening;
};
[[nodiscard]] std::optional<ContainerCut> containerCutAt(const ContainerEnds& ends, double v);
[[nodiscard]] ZoomFrame containerReversingFrame(const ContainerEnds& ends, double v, const std::optional<ContainerCut>& cut);

// The open page fades in over the first 65 % of the progress, the closed content out over the last.
[[nodiscard]] double containerOpenOpacity(double v, bool complete);
[[nodiscard]] double containerClosedOpacity(double v, bool complete);

// Drag back of the open page (horizontal): how far it is pulled, how it shrinks about the grab
// point, the rubber-banded target of the pointer's offset and whether a release pops.
[[nodiscard]] double containerDragProgress(double followed, double extent);
struct DraggedTransform {
    double scale = 1.0;
    QPointF centre;
};
[[nodiscard]] DraggedTransform containerDraggedTransform(QSizeF size, QPointF followed, QPointF origin, double progress,
                                                         bool rightToLeft);
[[nodiscard]] ZoomFrame containerDraggedFrame(QSizeF box, const DraggedTransform& t);
[[nodiscard]] QPointF containerDragTarget(QPointF offset, QSizeF dragSize);
[[nodiscard]] bool containerDragPops(double offset, double velocity);
// The card as a drag dismissal carries it back: morph value v, chase scale and centre.
[[nodiscard]] ZoomFrame containerDismissFrame(const ContainerEnds& ends, QSizeF box, double v, double scale, QPointF centre);

// The transform's springs.
struct ContainerSprings {
    static const SpringDescription& open();       // 340 ms, no bounce
    static double openSpeed();                    // 0.016 x the open stiffness
    static const SpringDescription& close();      // 340 ms, bounce 0.08
    static const SpringDescription& morph();      // 400 ms, no bounce
    static const SpringDescription& chasePlace(); // 450 ms, bounce 0.18
    static const SpringDescription& chaseScale(); // 420 ms, bounce 0.2
    static const SpringDescription& back();       // 250 ms, no bounce: a drag that does not pop
    static const SpringDescription& firstFollow(); // 200 ms, no bounce
};

// Carries the card back into the container after a drag back that pops: the route's progress
// runs a morph spring to 0 while the card's scale and centre chase where the container is at
// that progress. Integrated lazily, forward only, in steps of at most 1/480 s.
class DragDismiss final : public Simulation {
public:
    using Target = std::function<std::pair<double, QPointF>(double progress)>;
    DragDismiss(double from, double scale, QPointF centre, double scaleVelocity, QPointF centreVelocity, Target target);
    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double time) const override;
    std::optional<double> finalValue() const override { return 0.0; }
    // The chase state at the last time asked.
    [[nodiscard]] double scale() const { return m_scale; }
    [[nodiscard]] QPointF centre() const { return m_centre; }

private:
    void advance(double time) const;
    SpringSimulation m_morph;
    Target m_target;
    mutable double m_scale;
    mutable double m_scaleVelocity;
    mutable QPointF m_centre;
    mutable QPointF m_centreVelocity;
    mutable double m_time = 0.0;
};

// ---------------------------------------------------------------------------------------------

class OpenContainerRoute;

enum class OpenContainerTransition { push, containerTransform };

// A container in a page (a row, a tile) that opens a full page out of itself. The closed content
// calls open(); with the container transform the card grows from the container's place to the
// window and the open page fades in inside it, and closing plays the way back into the
// container's current place. While the page is open the container keeps its place empty.
class OpenContainer final : public QWidget {
    Q_OBJECT
public:
    using ClosedBuilder = std::function<QWidget*(std::function<void()> open)>;
    using OpenBuilder = std::function<QWidget*(std::function<void(std::any)> close)>;
    struct Args {
        std::optional<double> radius; // none: square corners
        ClosedBuilder closedBuilder;
        OpenBuilder openBuilder;
        std::function<void(std::any)> onClosed;
        OpenContainerTransition transition = OpenContainerTransition::containerTransform;
    };
    explicit OpenContainer(Args args, QWidget* parent = nullptr);
    ~OpenContainer() override;

    [[nodiscard]] const Args& args() const { return m_args; }
    [[nodiscard]] QWidget* closed() const { return m_closed; }
    // Pushes the page on the nearest navigator; onClosed gets what it was closed with.
    void open();
    [[nodiscard]] OpenContainerRoute* route() const { return m_route; }

    // The place keeper: an empty box of a size while the content is shown by the route, or the
    // content kept alive but hidden.
    void setPlaceholderSize(std::optional<QSize> size);
    void setContentVisible(bool visible);
    [[nodiscard]] std::optional<QSize> placeholderSize() const { return m_placeholder; }
    [[nodiscard]] bool contentVisible() const { return m_visible; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A container stands where its content would: a row whose height follows its width keeps it.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refreshContent();
    Args m_args;
    QWidget* m_closed = nullptr;
    std::optional<QSize> m_placeholder;
    bool m_visible = true;
    QPointer<OpenContainerRoute> m_route;
};

// Draws the transform: the card at the frame of the moment with the closed content and the open
// page inside it, both from snapshots while the route moves; the live page on the settled colour
// at rest. UI thread only.
class ContainerTransition final : public QWidget {
    Q_OBJECT
public:
    ContainerTransition(OpenContainerRoute* route, QWidget* openChild, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* openChild() const { return m_open; }
    [[nodiscard]] std::optional<ZoomFrame> frame() const;
    [[nodiscard]] int openSnapshotCount() const { return m_openSnapshots; }
    [[nodiscard]] bool showsOpenSnapshot() const { return !m_openSnapshot.isNull(); }
    void setDevicePixelRatioForPainting(double dpr)
    {
        m_dpr = dpr;
        m_openSnapshot = QPixmap();
    }
    // Drops the open page's picture (the page changed or settled).
    void dropOpenSnapshot();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void onChanged();
    void onStatus();
    void placeOpen();
    void takeOpenSnapshot();
    void paintShadow(QPainter& p, const ZoomFrame& f, const QRectF& card, double v);
    QPointer<OpenContainerRoute> m_route;
    QPointer<QWidget> m_open;
    QPixmap m_openSnapshot;
    int m_openSnapshots = 0;
    bool m_snapshotting = false;
    double m_dpr = 0.0;
    std::optional<ContainerCut> m_cut;
    QImage m_shadow; // this frame's blurred shadow, kept to reuse its buffer
};

// The route of the container transform: a full-window card route that recedes the source page,
// with drag back (the page shrinks towards the pointer and flies back into the container) and
// the deferred push. The push future completes with the value the page is closed with.
class OpenContainerRoute final : public CardRoute {
    Q_OBJECT
public:
    OpenContainerRoute(OpenContainer* container, QObject* parent = nullptr);
    ~OpenContainerRoute() override;

    [[nodiscard]] OpenContainer* container() const { return m_container; }
    [[nodiscard]] Route* sourceRoute() const { return m_source; }
    [[nodiscard]] bool sourceRecedes() const { return m_sourceRecedes; }
    // The container's place at rest in the navigator, once measured.
    [[nodiscard]] std::optional<QRectF> closedRect() const { return m_closedRect; }
    [[nodiscard]] bool closedInRoute() const { return m_closedInRoute; }
    [[nodiscard]] const QPixmap& closedSnapshot() const { return m_closedSnapshot; }
    [[nodiscard]] double closedRadius() const { return m_closedRadius; }
    [[nodiscard]] QPointF followedOffset() const { return m_followed; }
    [[nodiscard]] const DragDismiss* dismissal() const { return m_dismissal.get(); }
    [[nodiscard]] ContainerTransition* containerTransition() const { return m_view; }
    // The closed end in a box of that size now, with the source's recession.
    [[nodiscard]] std::optional<QRectF> closedRectIn(QSizeF size) const;
    [[nodiscard]] QRectF closedRectAt(QSizeF size, double coverProgress) const;
    [[nodiscard]] ContainerEnds endsIn(QSizeF size) const;
    [[nodiscard]] double dragProgress() const;
    // Measures the container now (or after the next frame); stops when it left the tree.
    void takeMeasurements(bool delayForSourceRoute = false);
    // Pops with the value (the close action given to the open page).
    void closeContainer(std::any value = {});
    void setColors(Color page, Color settled, bool light);
    [[nodiscard]] Color pageColor() const { return m_pageColor; }
    [[nodiscard]] Color settledColor() const { return m_settledColor; }
    [[nodiscard]] bool light() const { return m_light; }

    // Card route values.
    bool recedesBelow() const override { return true; }
    bool snapshotsOwnMotion() const override { return false; }
    std::optional<double> barItemsUncovering() const override;
    TickerFuture settleTo(double target, std::optional<double> velocity = std::nullopt) override;
    Duration transitionDuration() const override;
    Duration reverseTransitionDuration() const override;
    QWidget* buildPage(QWidget* context) override;
    QWidget* buildTransition(QWidget* context, QWidget* page) override;
    void install() override;
    TickerFuture didPush() override;
    bool didPop(const std::any& result) override;
    void dispose() override;

signals:
    void closedChanged();
    void followedChanged();

private:
    void measureInSource();
    void returnClosedChild();
    void startDismissal();
    void updateOpenSnapshot();
    [[nodiscard]] double sourceCover() const;

    QPointer<OpenContainer> m_container;
    QPointer<Route> m_source;
    bool m_sourceRecedes = false;
    double m_closedRadius = 0.0;
    std::optional<QRectF> m_closedRect;
    bool m_closedInRoute = false;
    QPixmap m_closedSnapshot;
    QPointF m_followed;
    std::shared_ptr<DragDismiss> m_dismissal;
    std::optional<TickerFuture> m_dismissFuture;
    QPointer<ContainerTransition> m_view;
    Color m_pageColor;
    Color m_settledColor;
    bool m_light = true;
    bool m_colorsFixed = false;
};

} // namespace vantor_ui
