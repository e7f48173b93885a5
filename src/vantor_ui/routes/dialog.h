#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/curves.h"

#include <QMarginsF>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace vantor_ui {

class TextLabel;

// The alert spring as a 0..1 curve: 275 ms perceived, no bounce, sampled over 0.404 s.
[[nodiscard]] CurveRef alertSpring();
// 1 - alertSpring(1 - t): the exit of an alert.
[[nodiscard]] CurveRef alertSpringFlipped();

// Marks routes that host further dialogs (the dialog service opens them on this route's
// navigator instead of the root one).
class AlertHostRoute {
public:
    virtual ~AlertHostRoute() = default;
};
// The nearest route above the context that hosts alerts, or none.
[[nodiscard]] Route* alertHostRouteOf(const QWidget* context);

// The motion of the kit's floating dialogs: the content scales from 1.2 to 1 while it fades in
// on the alert spring over 404 ms, and only fades out (at the scale it had) when popped; the
// barrier veil fades with it. UI thread only.
class AlertRoute : public Route, public AlertHostRoute {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    AlertRoute(Builder builder, Color barrierColor, bool dismissible, QString barrierLabel, QObject* parent = nullptr);
    ~AlertRoute() override;

    bool isModal() const override { return true; }
    bool opaque() const override { return false; }
    bool barrierDismissible() const override { return m_dismissible; }
    std::optional<Color> barrierColor() const override { return m_barrierColor; }
    QString barrierLabel() const override { return m_barrierLabel; }
    Duration transitionDuration() const override { return Duration(404'000); }
    bool canTransitionTo(const Route*) const override { return false; }
    bool canTransitionFrom(const Route*) const override { return false; }
    // A dialog that is not dismissible closes only through its own content (not by Escape).
    RoutePopDisposition popDisposition() const override;

    QWidget* buildPage(QWidget* context) override;
    QWidget* buildTransition(QWidget* context, QWidget* page) override;
    QWidget* buildBarrier(QWidget* context) override;
    void dispose() override;

    // The route's entrance through the alert spring (flipped in reverse); created on first use.
    [[nodiscard]] Animation* spring();
    // Scale and opacity of the content now.
    [[nodiscard]] double contentScale() const;
    [[nodiscard]] double contentOpacity() const;
    [[nodiscard]] Color veilColor() const;

private:
    Builder m_builder;
    Color m_barrierColor;
    bool m_dismissible;
    QString m_barrierLabel;
    Animation* m_spring = nullptr;
    QPointer<class AlertTransition> m_transition;
};

// Opens content centred over a dimming barrier on the nearest navigator of context. A tap on the
// barrier (when dismissible) completes the future with none. Takes ownership of child.
RouteFuture showFloatingDialogRoute(QWidget* child, QWidget* context, bool dismissible = true);
template <class T>
QCoro::Task<std::optional<T>> showFloatingDialog(QWidget* child, QWidget* context, bool dismissible = true)
{
    return routeResultAs<T>(showFloatingDialogRoute(child, context, dismissible));
}

// Where the actions of an alert go: side by side (exactly two that each fit half the width
// less 4) or stacked, second to last first and the first (cancel) at the bottom, 8 apart.
struct AlertActionsPlacement {
    bool sideBySide = false;
    double width = 0.0;  // the row width A
    double height = 0.0; // the laid-out height
    std::vector<QRectF> rects; // per action, in the order given
};
// preferredWidths: each action's natural width; heights: each action's height at the width it
// gets. available: the width A, or none to use the widest action.
[[nodiscard]] AlertActionsPlacement alertActionsLayout(const std::vector<double>& preferredWidths,
                                                       const std::vector<double>& heights,
                                                       std::optional<double> available, bool rightToLeft = false);

// Lays out two children: the title centred between two slots as wide as the trailing child.
struct CenteredTitlePlacement {
    QSizeF size;
    QRectF title;
    QRectF trailing;
};
[[nodiscard]] CenteredTitlePlacement centeredTitleLayout(std::optional<double> maxWidth, double titleIntrinsicWidth,
                                                         double titleHeight, QSizeF trailingSize,
                                                         bool rightToLeft = false);

// The kit's dialog card: a title (with an optional trailing view), a scrolling message or form,
// and the actions side by side or stacked, on a rounded surface (or glass). Give it to
// showFloatingDialog. The dialog only describes its content; the route owns motion, barrier and
// focus. Actions are usually the kit's text buttons, cancel first, confirming action last.
class AlertDialog final : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString title;
        QWidget* trailing = nullptr;
        QWidget* content = nullptr;
        std::vector<QWidget*> actions;
        std::optional<QMarginsF> contentPadding;
        bool compact = false;
        bool destructive = false;
    };
    explicit AlertDialog(Args args, QWidget* parent = nullptr);
    ~AlertDialog() override;

    // A plain-text message in the dialog's content style.
    [[nodiscard]] static QWidget* message(const QString& text);
    // A dialog action button: pressing runs onPressed. Styled by its place (emphasised last
    // action, destructive) when the dialog lays its actions out.
    [[nodiscard]] static QWidget* action(const QString& label, std::function<void()> onPressed);
    // An action that pops the dialog's route with value.
    [[nodiscard]] static QWidget* popAction(const QString& label, std::any value = {});
    // Relabels an action made by action() or popAction() (a dialog whose action changes with
    // its content); other widgets are left alone.
    static void setActionLabel(QWidget* action, const QString& label);
    [[nodiscard]] static QString actionLabel(const QWidget* action);

    [[nodiscard]] const Args& args() const { return m_args; }
    // A dialog that follows what it reports (a reminder whose figures move) retitles itself.
    void setTitle(const QString& title);
    // The card's rectangle inside the dialog (taps elsewhere reach the barrier).
    [[nodiscard]] QRectF cardRect() const { return m_card; }
    [[nodiscard]] const AlertActionsPlacement& actionsPlacement() const { return m_actionsPlacement; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void relayout();
    void styleActions();
    [[nodiscard]] double cardWidthFor(double windowWidth) const;

    Args m_args;
    TextLabel* m_title = nullptr;
    QScrollArea* m_scroll = nullptr;
    QRectF m_card;
    AlertActionsPlacement m_actionsPlacement;
    bool m_inLayout = false;
};

} // namespace vantor_ui
