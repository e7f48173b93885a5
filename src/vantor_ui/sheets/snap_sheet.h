#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/sheets/sheet_model.h"
#include "vantor_ui/sheets/sheet_viewport.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

class DeferredPush;
class SnapSheetView;
class ValueAnimation;

// The dimming barrier of a sheet: the colour fades in with the route's animation (through the
// curve, when given); a tap runs onTap, which decides whether anything closes.
class SheetBarrier final : public TapBarrier {
    Q_OBJECT
public:
    SheetBarrier(Animation* animation, std::function<Color()> color, QString label, std::function<void()> onTap,
                 CurveRef curve = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] Color colorNow() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<Animation> m_animation;
    std::function<Color()> m_color;
    CurveRef m_curve;
};

struct SnapSheetOptions {
    std::vector<double> detents{0.5625, 0.9};
    bool fitsContent = false;
    double initialScrollOffset = 0.0;
    bool initiallyExpanded = false;
    bool resizeContentForKeyboard = false;
};

// The mobile bottom sheet: rises over a barrier, rests at its detents, follows drags (handing
// them over to scrolling content), floats when low and goes edge to edge when high, and closes by
// a drag, a barrier tap or the back action. The push future gives the value it is popped with.
class SnapSheetRoute final : public Route, public SheetPresentation {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context, std::shared_ptr<PageScrollController> controller)>;
    using Options = SnapSheetOptions;
    SnapSheetRoute(QString barrierLabel, Builder builder, Color barrierColor, Options options = {},
                   QObject* parent = nullptr);
    ~SnapSheetRoute() override;

    [[nodiscard]] const Options& options() const { return m_options; }
    [[nodiscard]] SheetDismissNotifier* dismissHandler() const { return m_dismissHandler; }
    [[nodiscard]] ValueAnimation* coverReach() const { return m_coverReach; }
    [[nodiscard]] SnapSheetRoute* previousSheet() const { return m_previousSheet; }
    [[nodiscard]] SnapSheetView* view() const { return m_view; }
    [[nodiscard]] double pendingVelocity() const { return m_pendingVelocity; }

    // The presentation spring from the current value towards target (never bouncing).
    [[nodiscard]] std::shared_ptr<SheetSpring> presentation(double target, double velocity) const;
    double drag(double value);
    void restore(double velocity);
    void close(double velocity);
    // A registered handler runs instead; otherwise the navigator is asked to maybe-pop.
    void dismiss();

    // Route.
    bool isModal() const override { return true; }
    bool opaque() const override { return false; }
    bool barrierDismissible() const override { return true; }
    std::optional<Color> barrierColor() const override;
    QString barrierLabel() const override { return m_barrierLabel; }
    Duration transitionDuration() const override { return Duration(500'000); }
    bool canTransitionTo(const Route*) const override { return false; }
    bool canTransitionFrom(const Route* previous) const override;
    QWidget* buildPage(QWidget* context) override;
    QWidget* buildBarrier(QWidget* context) override;
    void onBarrierDismiss() override { dismiss(); }
    void install() override;
    TickerFuture didPush() override;
    void didAdd() override;
    bool didPop(const std::any& result) override;
    void didChangeNext(Route* next) override;
    void dispose() override;

    // SheetPresentation.
    double presentationValue() const override;
    bool isClosing() const override;
    double dragPresentation(double value) override { return drag(value); }
    void restorePresentation(double velocity) override { restore(velocity); }
    void closePresentation(double velocity) override { close(velocity); }

private:
    friend class SnapSheetView;
    void previousChanged();

    QString m_barrierLabel;
    Builder m_builder;
    Color m_baseBarrierColor;
    Options m_options;
    SheetDismissNotifier* m_dismissHandler;
    ValueAnimation* m_coverReach;
    QPointer<SnapSheetRoute> m_previousSheet;
    double m_pendingVelocity = 0.0;
    std::unique_ptr<DeferredPush> m_deferred;
    std::unique_ptr<SheetCoverLink> m_cover;
    QPointer<SnapSheetView> m_view;
};

// The sheet view of a snap sheet route: owns the model and the content scroll controller, lays
// the sheet out by the model, places it by the route's animations and routes pointer input (drags
// on the sheet, drags and wheel steps over its lists) into the model. UI thread only.
class SnapSheetView final : public QWidget {
    Q_OBJECT
public:
    SnapSheetView(SnapSheetRoute* route, QWidget* parent = nullptr);
    ~SnapSheetView() override;

    [[nodiscard]] SheetModel* model() const { return m_model; }
    [[nodiscard]] std::shared_ptr<SheetScrollController> scrollController() const { return m_scrollController; }
    [[nodiscard]] std::shared_ptr<SheetScrollController> createScrollController(double initialScrollOffset = 0.0);
    // The painted sheet (clipped to its visible part) and the holder of the content.
    [[nodiscard]] QWidget* surface() const { return m_surface; }
    [[nodiscard]] LayerWidget* contentHolder() const { return m_holder; }
    [[nodiscard]] SheetPlacement placement() const;
    [[nodiscard]] double sheetHeight() const { return m_sheetHeight; }

    // A mouse wheel or trackpad step over the sheet (dy positive towards the user's scrolling
    // down); a burst moves the sheet once, the next step needs a pause of 500 ms.
    void handlePointerSignal(double dy, Duration timeStamp);
    // Lays the sheet out now (normally on every model change and resize).
    void relayout();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void layoutContent(double limit);
    [[nodiscard]] double naturalContentHeight(double width, double room) const;
    [[nodiscard]] QAbstractScrollArea* sheetListAt(QWidget* target) const;
    bool handleMouse(QWidget* target, QEvent* event);
    bool handleWheel(QWidget* target, QEvent* event);

    QPointer<SnapSheetRoute> m_route;
    SheetModel* m_model;
    std::shared_ptr<SheetScrollController> m_scrollController;
    QWidget* m_surface;
    LayerWidget* m_holder;
    double m_sheetHeight = 0.0;
    bool m_arrived = false;
    bool m_inLayout = false;
    std::optional<Duration> m_lastSignal;
    std::optional<SheetCorners> m_display;

    // The gesture in progress.
    struct Gesture {
        QPointF down;
        QPointF last;
        double lastTime = 0.0;
        double velocity = 0.0;
        QPointer<QWidget> target;
        QPointer<QAbstractScrollArea> list;
        std::optional<SheetContentDrag> content;
        bool dragging = false;
        bool rejected = false;
    };
    std::optional<Gesture> m_gesture;
    bool m_cancelling = false;
    const QEvent* m_lastWheel = nullptr;
};

} // namespace vantor_ui
