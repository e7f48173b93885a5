#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/runtime/animation.h"
#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

// The corner radii of a sheet, clockwise from the top left.
using SheetCorners = AppRadius;

// The corners of a bottom sheet floating to degree t (0 edge to edge, 1 floating): the top ones
// follow the display up to 38 (28 on square screens), the bottom ones go from the display's own
// curvature to 38 (28) as the sheet floats.
[[nodiscard]] SheetCorners floatingSheetRadius(const std::optional<SheetCorners>& displayRadii, double t);
// The display's corner radii of the context's view; none on displays that report none.
[[nodiscard]] std::optional<SheetCorners> displayCornersOf(QWidget* context);
[[nodiscard]] SheetCorners bottomSheetRadiusOf(QWidget* context);

// The navigator a sheet opened from context is stacked on: never a sheet's own pages navigator,
// always the one that holds the sheet.
[[nodiscard]] Navigator* sheetNavigatorOf(const QWidget* context);
// Whether the context lies on a page of a sheet's pages navigator.
[[nodiscard]] bool isSheetPage(const QWidget* context);

// The cover progress of the route carrying context, seen from outside the sheets: 0 while
// nothing covers it, rising to 1 while a sheet above it enters. Stays at 0 without a route.
[[nodiscard]] Animation* sheetCoverOf(const QWidget* context);
// The route's entry of the cover registry (created on first use, lives as long as the route).
[[nodiscard]] Animation* coverAnimationOf(Route* route);

// What a sheet route does for the route beneath it: that route's cover follows this route's
// animation from its push until it is disposed or its previous route changes. A cover another
// sheet has taken over meanwhile is left alone.
class SheetCoverLink final {
public:
    explicit SheetCoverLink(Route* route);
    ~SheetCoverLink();
    SheetCoverLink(const SheetCoverLink&) = delete;
    SheetCoverLink& operator=(const SheetCoverLink&) = delete;

    // Call when the route's previous route may have changed (after push, on stack changes).
    void previousChanged();
    // Calls previousChanged on every change of the routes of the route's navigator while the
    // route is active; from the route's install.
    void followNavigator();
    void uncover();
    [[nodiscard]] Route* covered() const { return m_previous; }

private:
    QPointer<Route> m_route;
    QPointer<Route> m_previous;
};

// A live sheet's corners, published to its content; dependants repaint when they change.
struct SheetCornersTag {};
using SheetCornersScope = Scope<SheetCorners, SheetCornersTag>;
[[nodiscard]] std::optional<SheetCorners> sheetCornersOf(QWidget* context);

// The dismissal slot of a sheet route: content (a nested paged sheet) can hold the handler that
// runs instead of the route popping itself. Owned by the route.
class SheetDismissNotifier final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    explicit SheetDismissNotifier(QObject* parent = nullptr) : QObject(parent) {}
    // Handlers are told apart by the token their owner registers with.
    void set(const void* owner, Handler handler);
    void clearIf(const void* owner);
    [[nodiscard]] bool hasHandler() const { return static_cast<bool>(m_handler); }
    [[nodiscard]] const void* owner() const { return m_owner; }
    void run() const;

signals:
    void changed();

private:
    const void* m_owner = nullptr;
    Handler m_handler;
};

struct SheetDismissTag {};
using SheetDismissScopeType = Scope<QPointer<SheetDismissNotifier>, SheetDismissTag>;
namespace SheetDismissScope {
void install(QWidget* host, SheetDismissNotifier* notifier);
// Read without becoming a dependant: the reader looks again on its own changes.
[[nodiscard]] SheetDismissNotifier* of(QWidget* context);
} // namespace SheetDismissScope

// How far a drag has pulled a sheet below its lowest stop, and whether the sheet fits its content.
class SheetOverhang final : public QObject {
    Q_OBJECT
public:
    explicit SheetOverhang(QObject* parent = nullptr) : QObject(parent) {}
    [[nodiscard]] double value() const { return m_value; }
    void setValue(double v)
    {
        if (v == m_value)
            return;
        m_value = v;
        emit valueChanged();
    }

signals:
    void valueChanged();

private:
    double m_value = 0.0;
};

struct SheetOverhangData {
    QPointer<SheetOverhang> overhang;
    bool fitsContent = false;
    bool operator==(const SheetOverhangData& o) const
    {
        return overhang == o.overhang && fitsContent == o.fitsContent;
    }
};
struct SheetOverhangTag {};
using SheetOverhangScopeType = Scope<SheetOverhangData, SheetOverhangTag>;
namespace SheetOverhangScope {
void install(QWidget* host, SheetOverhang* overhang, bool fitsContent);
[[nodiscard]] SheetOverhang* of(QWidget* context);
// Whether the content fills its sheet's detent rather than sizing the sheet; false outside sheets.
[[nodiscard]] bool fillsDetentOf(QWidget* context);
} // namespace SheetOverhangScope

// Publishes the sheet kind (and the paged sheet's callbacks) on host.
void provideSheet(QWidget* host, SheetType type, std::function<void(std::any)> popSheet = {},
                  std::function<void()> stepBack = {});

} // namespace vantor_ui
