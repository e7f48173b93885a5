/*
 * Tracks how far a sheet covers the route beneath it, and supplies the corner radii, navigator
 * lookups and scopes that sheets and their content share. Cover progress lives in one proxy per
 * route: SheetCoverLink points the proxy of the route beneath at its own route's animation, while
 * sheetCoverOf climbs from a widget to the route whose proxy it hands out. Both go through the
 * same registry, so a reader and a sheet may ask in either order. The scope functions publish a
 * value on a host widget and look it up again from the content.
 */
#include "vantor_ui/sheets/sheet_navigator.h"

#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/proxy_animation.h"
#include "vantor_ui/routes/route_motion_hold.h"
#include "vantor_ui/runtime/scope_install.h"

#include <QHash>

#include <algorithm>

namespace vantor_ui {

namespace {

constexpr double kSheetMaxRadius = 38.0;
constexpr double kSheetSquareRadius = 28.0;

// Route -> its cover progress. The proxy is a child of the route, so it dies with it.
QHash<const Route*, QPointer<ProxyAnimation>>& coverRegistry()
{
    static QHash<const Route*, QPointer<ProxyAnimation>> registry;
    return registry;
}

double topCornerOf(double display)
{
    // A display radius of 50 gives 38, one of 20 stays 20, and 0 gives 28.
    return display > 0 ? std::min(display, kSheetMaxRadius) : kSheetSquareRadius;
}

double bottomCornerOf(double display, double t)
{
    // A radius of 20 starts at 20 and ends at 38, so t = 0.5 gives 29. Without a radius the corner
    // runs from 0 to 28, giving 14 halfway.
    const double from = std::min(std::max(display, 0.0), kSheetMaxRadius);
    const double to = display > 0 ? kSheetMaxRadius : kSheetSquareRadius;
    return from + (to - from) * t;
}

// A page covered by a rising sheet holds its updates like a moving one.
const bool g_sheetCoverRegistered = [] {
    // The bool exists only to make this registration run during static initialisation.
    setSheetCoverReader([](const QWidget* context) { return sheetCoverOf(context); });
    return true;
}();

} // namespace

SheetCorners floatingSheetRadius(const std::optional<SheetCorners>& displayRadii, double t)
{
    const SheetCorners d = displayRadii.value_or(SheetCorners{});
    return {topCornerOf(d.topLeft), topCornerOf(d.topRight), bottomCornerOf(d.bottomRight, t),
            bottomCornerOf(d.bottomLeft, t)};
}

std::optional<SheetCorners> displayCornersOf(QWidget* context)
{
    const double r = displayRadiusOf(context);
    // Zero or less counts as unreported, which leads floatingSheetRadius to its square-screen
    // values.
    if (r <= 0)
        return std::nullopt;
    return SheetCorners::all(r);
}

SheetCorners bottomSheetRadiusOf(QWidget* context)
{
    return floatingSheetRadius(displayCornersOf(context), 0.0);
}

Navigator* sheetNavigatorOf(const QWidget* context)
{
    // The navigator that holds the sheet around a page is the one a popup over it stands on.
    return popupNavigatorOf(context);
}

bool isSheetPage(const QWidget* context)
{
    Navigator* nav = Navigator::maybeOf(context);
    return nav && isSheetPagesNavigator(nav);
}

Animation* coverAnimationOf(Route* route)
{
    // Only a null route gets the constant. For a real route the result is a ProxyAnimation, which
    // the casts in SheetCoverLink rely on.
    if (!route)
        return ConstantAnimation::alwaysDismissed();
    auto& registry = coverRegistry();
    if (auto it = registry.find(route); it != registry.end() && *it)
        return it->data();
    // The proxy starts at 0 and belongs to the route, so readers can keep following it while
    // sheets come and go.
    auto* proxy = new ProxyAnimation(0.0, route);
    registry.insert(route, proxy);
    // The address serves only as a key here and is not dereferenced, since the route is already
    // being destroyed.
    QObject::connect(route, &QObject::destroyed, [route] { coverRegistry().remove(route); });
    return proxy;
}

Animation* sheetCoverOf(const QWidget* context)
{
    Route* route = Route::of(context);
    // A page inside a paged sheet is not covered itself; the sheet around it is. Each step goes
    // from such a page to the route that carries its navigator, until the route is no longer on a
    // pages navigator.
    while (route && route->navigator() && isSheetPagesNavigator(route->navigator())) {
        Route* outer = Route::of(route->navigator());
        if (!outer)
            break;
        route = outer;
    }
    if (!route)
        return ConstantAnimation::alwaysDismissed();
    return coverAnimationOf(route);
}

SheetCoverLink::SheetCoverLink(Route* route) : m_route(route) {}

SheetCoverLink::~SheetCoverLink()
{
    // After an earlier uncover this does nothing, because m_previous is already null.
    uncover();
}

void SheetCoverLink::previousChanged()
{
    if (!m_route)
        return;
    Route* previous = m_route->previousRoute();
    // An unchanged previous route must not be linked again: that would take back a cover another
    // sheet has claimed since.
    if (previous == m_previous && previous)
        return;
    // The old cover is released while m_previous still names it, before the new one is taken.
    uncover();
    if (!previous)
        return;
    auto* cover = static_cast<ProxyAnimation*>(coverAnimationOf(previous));
    cover->setParentAnimation(m_route->animation());
    m_previous = previous;
}

void SheetCoverLink::followNavigator()
{
    if (!m_route || !m_route->navigator())
        return;
    // Call this once, when the navigator is known: earlier it connects nothing, and a second call
    // would connect twice.
    QObject::connect(m_route->navigator(), &Navigator::routesChanged, m_route, [this] {
        if (m_route && m_route->isActive())
            previousChanged();
    });
}

void SheetCoverLink::uncover()
{
    if (m_previous && m_route) {
        auto* cover = static_cast<ProxyAnimation*>(coverAnimationOf(m_previous));
        // The cover is released only if it still follows this route; otherwise it belongs to
        // another sheet.
        if (cover->parentAnimation() == m_route->animation())
            cover->setParentAnimation(nullptr);
    }
    m_previous = nullptr;
}

std::optional<SheetCorners> sheetCornersOf(QWidget* context)
{
    return SheetCornersScope::maybeOf(context);
}

void SheetDismissNotifier::set(const void* owner, Handler handler)
{
    m_owner = owner;
    m_handler = std::move(handler);
    emit changed();
}

void SheetDismissNotifier::clearIf(const void* owner)
{
    // A late clear from a former owner is ignored: if A registers, then B, clearIf(A) leaves B's
    // handler in place.
    if (m_owner != owner || !m_handler)
        return;
    m_owner = nullptr;
    m_handler = {};
    emit changed();
}

void SheetDismissNotifier::run() const
{
    if (m_handler) {
        const Handler h = m_handler; // the handler may replace itself
        h();
    }
}

namespace SheetDismissScope {

void install(QWidget* host, SheetDismissNotifier* notifier)
{
    installScope<SheetDismissScopeType>(host, notifier, [](const QPointer<SheetDismissNotifier>& a,
                                                           const QPointer<SheetDismissNotifier>& b) {
        return a.data() != b.data() ? kAllAspects : 0u;
    });
}

SheetDismissNotifier* of(QWidget* context)
{
    const auto v = SheetDismissScopeType::maybeOf(context, false);
    // Null means either that no scope surrounds the context or that its notifier has been
    // destroyed.
    return v ? v->data() : nullptr;
}

} // namespace SheetDismissScope

namespace SheetOverhangScope {

void install(QWidget* host, SheetOverhang* overhang, bool fitsContent)
{
    installScope<SheetOverhangScopeType>(host, SheetOverhangData{overhang, fitsContent});
}

SheetOverhang* of(QWidget* context)
{
    const auto v = SheetOverhangScopeType::maybeOf(context);
    return v ? v->overhang.data() : nullptr;
}

bool fillsDetentOf(QWidget* context)
{
    const auto v = SheetOverhangScopeType::maybeOf(context);
    return v && !v->fitsContent;
}

} // namespace SheetOverhangScope

void provideSheet(QWidget* host, SheetType type, std::function<void(std::any)> popSheet, std::function<void()> stepBack)
{
    // Both callbacks default to empty, so readers have to test them before calling.
    SheetProvider::install(host, SheetScopeData{type, std::move(popSheet), std::move(stepBack)});
}

} // namespace vantor_ui
