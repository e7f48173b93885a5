#pragma once

#include "l10n/l10n_labels.h"
#include "vantor_ui/sheets/sheet.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <optional>

namespace vantor_ui {
class FormSheetRoute;
class Navigator;
} // namespace vantor_ui

namespace kolven::ui {

// The tallest a desktop form's card grows.
inline constexpr int kXBoardFormHeight = 720;

// A panel flow in the desktop view: a form sheet on the bottom edge of the page that opened it,
// over a scrim. It knows that page, so the navigation can close the form with a tap on a
// destination, and it is listed among the open desktop forms from show until its route has
// completed. Shown once. UI thread only.
class XBoardDesktopForm final {
public:
    // The card is `height` tall at most (as far as the window allows): a flow's pages scroll
    // inside it.
    XBoardDesktopForm(QWidget* context, vantor_ui::SheetBuilder builder, bool slideFromBottom = false,
                      int height = kXBoardFormHeight);
    ~XBoardDesktopForm();
    XBoardDesktopForm(const XBoardDesktopForm&) = delete;
    XBoardDesktopForm& operator=(const XBoardDesktopForm&) = delete;

    [[nodiscard]] vantor_ui::Navigator* navigator() const { return m_navigator; }
    [[nodiscard]] std::optional<l10n::PageLabel> pageLabel() const { return m_pageLabel; }
    [[nodiscard]] vantor_ui::FormSheetRoute* route() const { return m_route; }

    // Completes once the form has closed and its closing motion has ended.
    QCoro::Task<void> show();

private:
    QPointer<vantor_ui::Navigator> m_navigator;
    std::optional<l10n::PageLabel> m_pageLabel;
    QPointer<vantor_ui::FormSheetRoute> m_route;
    bool m_shown = false;
};

// Shows a panel flow: a form sheet snapping at 0.9 of the screen in the mobile view, else a
// desktop form. Completes when it closes.
QCoro::Task<void> showXBoardForm(QWidget* context, vantor_ui::SheetBuilder builder, bool slideFromBottom = false,
                                 std::vector<double> mobileDetents = {0.9}, int height = kXBoardFormHeight);

} // namespace kolven::ui
