#pragma once

#include "platform/runtime/coalesced_call.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/sheets/form_sheet.h"
#include "vantor_ui/surfaces/sheet_scroll.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {

// How showSheet and showFormSheet present a sheet. The colour is used by the desktop forms.
struct SheetProps {
    std::optional<Color> backgroundColor;
    std::vector<double> detents{0.5625, 0.9};
    bool initiallyExpanded = false;
    bool resizeContentForKeyboard = false;
};

struct ExtendProps {
    bool forceFull = false;
};

// Builds a sheet's content for the sheet's own context (scopes of the sheet are visible from it).
// The entry points take ownership of what it returns.
using SheetBuilder = std::function<QWidget*(QWidget* context)>;
// Builds a snap sheet's content: usually a NestedPagedSheet. The controller is the sheet's content
// scroll controller on a mobile layout, none on a desktop one.
using SnapSheetBuilder =
    std::function<QWidget*(QWidget* context, std::shared_ptr<PageScrollController> controller)>;

// Each entry point reads the view mode of context once, at the call, and stacks the sheet on the
// navigator that holds any sheet the context lies in. The future gives the value the sheet is
// popped with, none after a dismissal.

// A bottom snap sheet that fits its content (mobile) or a side sheet (desktop).
RouteFuture showSheetRoute(SheetBuilder builder, QWidget* context, SheetProps props = {});
template <class T>
QCoro::Task<std::optional<T>> showSheet(SheetBuilder builder, QWidget* context, SheetProps props = {})
{
    return routeResultAs<T>(showSheetRoute(std::move(builder), context, std::move(props)));
}

// A bottom snap sheet (mobile) or a form card, centred or on the bottom edge (desktop).
RouteFuture showFormSheetRoute(SheetBuilder builder, QWidget* context,
                               FormSheetLayout layout = FormSheetLayout::centered, SheetProps props = {});
template <class T>
QCoro::Task<std::optional<T>> showFormSheet(SheetBuilder builder, QWidget* context,
                                            FormSheetLayout layout = FormSheetLayout::centered, SheetProps props = {})
{
    return routeResultAs<T>(showFormSheetRoute(std::move(builder), context, layout, std::move(props)));
}

// A full page (mobile, or whenever forceFull) or a side sheet (desktop).
RouteFuture showExtendRoute(QWidget* context, SheetBuilder builder, ExtendProps props = {});
template <class T>
QCoro::Task<std::optional<T>> showExtend(QWidget* context, SheetBuilder builder, ExtendProps props = {})
{
    return routeResultAs<T>(showExtendRoute(context, std::move(builder), props));
}

// A bottom snap sheet (mobile) or a side sheet (desktop) that moves between the two when the
// window crosses between the layouts; its content is built once and carried over, so unsaved
// input survives. A sheet lost without being popped is opened again, a bounded number of times.
// The future completes once, with the value of the last presentation.
RouteFuture showSnapSheetRoute(QWidget* context, SnapSheetBuilder builder, double initialScrollOffset = 0.0);
template <class T>
QCoro::Task<std::optional<T>> showSnapSheet(QWidget* context, SnapSheetBuilder builder,
                                            double initialScrollOffset = 0.0)
{
    return routeResultAs<T>(showSnapSheetRoute(context, std::move(builder), initialScrollOffset));
}

// Closes the sheet that holds context with result, whatever page of it shows.
void popSheet(QWidget* context, std::any result = {});

// How many times in a row a dropped snap sheet is opened again before its caller gets none.
inline constexpr int kSnapSheetReopenLimit = 3;

// The home of a showSnapSheet content inside one presentation: it notices a change of layout and
// its own loss, and hands its content over instead of letting it die. UI thread only.
class SnapSheetHome final : public QWidget {
    Q_OBJECT
public:
    SnapSheetHome(bool isMobile, std::function<void()> onLayoutChanged, std::function<void()> onDropped,
                  QWidget* parent = nullptr);
    ~SnapSheetHome() override;

    [[nodiscard]] bool isMobile() const { return m_isMobile; }
    [[nodiscard]] QWidget* child() const { return m_child; }
    // Takes the content in; the old parent's scopes give way to this home's.
    void adopt(QWidget* content);
    // Gives the content up (leaving a picture of it for the exit when asked); none when it has none.
    QWidget* release(bool keepPicture);
    // Compares the layout now with the one it was opened for; schedules the switch after the frame.
    void checkLayout();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_isMobile;
    std::function<void()> m_onLayoutChanged;
    std::function<void()> m_onDropped;
    QPointer<QWidget> m_child;
    QPixmap m_picture;
    // A layout change seen mid-frame is handed on once, after the frame; last, so it goes first.
    kolven::runtime::CoalescedCall m_layoutSwitch{[this] {
                                                      if (m_onLayoutChanged)
                                                          m_onLayoutChanged();
                                                  },
                                                  postAfterFrame};
};

} // namespace vantor_ui
