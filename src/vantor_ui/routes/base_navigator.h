#pragma once

#include "vantor_ui/routes/navigator.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vantor_ui {

namespace BaseNavigator {
// Opens a full page on the nearest navigator of context: a card page in the mobile view, a fade
// page on desktop (the view mode is read once, here). Takes ownership of page. The future gives
// the value the page's route is popped with, or none. A desktop page dropped from its navigator
// without a result is pushed again after the frame (or completes with none when the context has
// gone).
RouteFuture pushPage(QWidget* context, QWidget* page);

template <class T>
QCoro::Task<std::optional<T>> push(QWidget* context, QWidget* page)
{
    return routeResultAs<T>(pushPage(context, page));
}
} // namespace BaseNavigator

// The navigator that the application's app view registers as its root; none before.
[[nodiscard]] Navigator* rootNavigator();
void setRootNavigator(Navigator* navigator);
// Clears the root navigator when it is this object; safe while the object is being destroyed.
void forgetRootNavigator(const QObject* navigator);

// What the window's Escape does: the route in front steps back if it allows. From navigator (the
// root when none is given): the navigators shown inside its top route are asked first, innermost
// first (a page's menu or pushed page, a sheet's page, an open search), then navigator itself.
// The first page of the root stays. Returns whether a route stepped back.
bool stepBack(Navigator* navigator = nullptr);

// The routes that carry a context, innermost first, looking through sheets' own page
// navigators to the route that hosts the sheet.
[[nodiscard]] std::vector<Route*> routesCarrying(const QWidget* context);
// Whether any of them is offstage or moving: isRouteArriving of the surfaces, which the routes
// answer through the arrival scope they install on their hosts.
// Completes once each of those routes has stopped moving (a microtask when nothing moves).
QCoro::Task<void> whenRouteSettled(QWidget* context);
// Completes when the route has stopped moving.
QCoro::Task<void> whenSettled(Route* route);
// Completes at the first status of the animation that is neither forward nor reverse.
QCoro::Task<void> whenStill(Animation* animation);

// Marks a navigator as the pages navigator of a sheet, so that routesCarrying looks through it.
void setSheetPagesNavigator(Navigator* navigator, bool isSheetPages);
[[nodiscard]] bool isSheetPagesNavigator(const Navigator* navigator);
// Where a popup over the context stands: the nearest navigator that is not a sheet's pages
// navigator, which shows one page at a time at that page's size.
[[nodiscard]] Navigator* popupNavigatorOf(const QWidget* context);

} // namespace vantor_ui
