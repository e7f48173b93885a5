#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/sheets/sheet_navigator.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

class DragBack;

// The panel width for a window of that width: 0.4 of it, between 360 and 560.
[[nodiscard]] double sideSheetWidthFor(double viewWidth);
// Where the panel lies at animation value t: flush with the right edge at 1, just beyond it at 0,
// never wider than the view. The edge is the right one whatever the text direction.
[[nodiscard]] QRectF sideSheetRect(QSizeF view, double sheetWidth, double t);

// The desktop sheet: a panel of the full window height that slides in from the right edge over a
// dimming barrier (300 ms in, 200 ms out), dismissed by a barrier tap, the back action, a drag
// back towards the end edge or a pop with a result. UI thread only.
class ModalSideSheetRoute final : public Route {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    ModalSideSheetRoute(Builder builder, std::optional<Color> backgroundColor, Color barrierColor, QString label,
                        QObject* parent = nullptr);
    ~ModalSideSheetRoute() override;

    // The strip of the screen the panel covers, which the barrier's accessible region leaves out.
    [[nodiscard]] QMarginsF barrierClip() const { return m_barrierClip; }
    // False (and no signal) when the insets are already stored.
    bool didChangeBarrierSemanticsClip(const QMarginsF& clip);
    [[nodiscard]] DragBack* dragBack() const { return m_dragBack.get(); }
    [[nodiscard]] QWidget* panel() const { return m_panel; }
    // The eased animation value that places the panel now: linear while dragged back.
    [[nodiscard]] double placementValue() const;

    bool isModal() const override { return true; }
    bool opaque() const override { return false; }
    bool barrierDismissible() const override { return true; }
    std::optional<Color> barrierColor() const override { return m_barrierColor; }
    QString barrierLabel() const override { return m_label; }
    Duration transitionDuration() const override { return Duration(300'000); }
    Duration reverseTransitionDuration() const override { return Duration(200'000); }
    bool canTransitionTo(const Route*) const override { return false; }
    QWidget* buildPage(QWidget* context) override;
    QWidget* buildBarrier(QWidget* context) override;
    TickerFuture didPush() override;
    void install() override;
    void dispose() override;

signals:
    void barrierClipChanged();

private:
    Builder m_builder;
    std::optional<Color> m_backgroundColor;
    Color m_barrierColor;
    QString m_label;
    QMarginsF m_barrierClip;
    std::unique_ptr<DragBack> m_dragBack;
    std::unique_ptr<SheetCoverLink> m_cover;
    QPointer<QWidget> m_panel;
};

// Opens a side sheet on the sheet navigator of context; the future gives the value it is popped
// with (none after a dismissal). Takes ownership of what builder returns.
RouteFuture showModalSideSheet(QWidget* context, ModalSideSheetRoute::Builder builder,
                               std::optional<Color> barrierColor = std::nullopt,
                               std::optional<Color> backgroundColor = std::nullopt);

} // namespace vantor_ui
