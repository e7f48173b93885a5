#pragma once

#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/sheets/sheet_navigator.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

class LayerWidget;
class Surface;

enum class FormSheetLayout { centered, bottomAligned };
// "FormSheetLayout.centered", "FormSheetLayout.bottomAligned".
[[nodiscard]] QString formSheetLayoutName(FormSheetLayout layout);
// The card's shape: 34 at every corner.
[[nodiscard]] const AppShape& formSheetShape();

// The card of a form sheet in a window: inside the safe area and the layout's margins (the bottom
// one raised by the keyboard), at most 440 by 720, as tall as its content.
[[nodiscard]] QRectF formSheetCardRect(QSizeF window, QMarginsF safeArea, FormSheetLayout layout, double keyboard,
                                       double contentHeight);

// The desktop form: a rounded card centred in the window or on its bottom edge, with the alert
// motion. A tap on the barrier runs dismiss: a registered handler (a nested paged sheet's) instead
// of the pop, else a pop that the content's pop guards may refuse. UI thread only.
class FormSheetRoute final : public AlertRoute {
    Q_OBJECT
public:
    FormSheetRoute(Color barrierColor, QString barrierLabel, Builder builder, FormSheetLayout layout,
                   std::optional<Color> backgroundColor = std::nullopt, QObject* parent = nullptr);
    ~FormSheetRoute() override;

    [[nodiscard]] SheetDismissNotifier* dismissHandler() const { return m_dismissHandler; }
    [[nodiscard]] FormSheetLayout layout() const { return m_layout; }
    [[nodiscard]] QWidget* card() const;
    void dismiss();
    // Enters by sliding up from one card height below its place (easeOutCubic, reversed on
    // close), clipped to the card, instead of the alert motion; at once when animations are off.
    // Set before the push.
    void setSlideFromBottom(bool slide) { m_slideFromBottom = slide; }
    [[nodiscard]] bool slideFromBottom() const { return m_slideFromBottom; }

    QWidget* buildPage(QWidget* context) override;
    QWidget* buildTransition(QWidget* context, QWidget* page) override;
    void onBarrierDismiss() override { dismiss(); }
    void install() override;
    TickerFuture didPush() override;
    void dispose() override;

private:
    Builder m_formBuilder;
    FormSheetLayout m_layout;
    std::optional<Color> m_backgroundColor;
    SheetDismissNotifier* m_dismissHandler;
    bool m_slideFromBottom = false;
    std::unique_ptr<SheetCoverLink> m_cover;
    QPointer<class FormSheet> m_sheet;
};

// The page of a form sheet route: places the card and hands taps beside it to the route.
class FormSheet final : public QWidget {
    Q_OBJECT
public:
    FormSheet(FormSheetRoute* route, std::optional<Color> backgroundColor, QWidget* parent);
    void build(const std::function<QWidget*(QWidget*)>& builder);
    [[nodiscard]] Surface* card() const { return m_card; }
    [[nodiscard]] LayerWidget* contentHolder() const { return m_holder; }
    void relayout();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<FormSheetRoute> m_route;
    Surface* m_card;
    LayerWidget* m_holder;
    bool m_pressedOutside = false;
};

} // namespace vantor_ui
