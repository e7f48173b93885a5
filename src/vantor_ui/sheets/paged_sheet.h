#pragma once

#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

class Navigator;
class NavigatorResizable;
class Surface;

// The colour of paged sheets: the page level of the scheme.
[[nodiscard]] Color sheetColorOf(QWidget* context);

// One page of a sheet's own pages: a card route with drag back and deferred push whose corners
// follow the sheet it lies in; in a snap sheet its lists couple with the sheet's drag.
class PagedSheetRoute final : public CardRoute {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    explicit PagedSheetRoute(Builder builder, QObject* parent = nullptr);
    ~PagedSheetRoute() override;

    QWidget* buildPage(QWidget* context) override;
    Color settledFillOf(QWidget* context) override;
    double cardRadiusOf(QWidget* context) override;
    void dispose() override;
    [[nodiscard]] std::shared_ptr<PageScrollController> scrollController() const { return m_scrollController; }

private:
    Builder m_builder;
    std::shared_ptr<PageScrollController> m_scrollController;
};

// Opens a page in the sheet that holds context, or a new sheet when context is on no sheet page.
RouteFuture showInSheetRoute(QWidget* context, PagedSheetRoute::Builder builder);

// How a page opened from a context lands.
struct PagePushOptions {
    // Inside a sheet the page fills it rather than taking its natural height.
    bool fillSheet = false;
    // Off a sheet the page goes on the application's root navigator (when there is one) rather
    // than the context's nearest one.
    bool onRootNavigator = false;
};
// Opens the page make builds from context: inside the sheet when context is a sheet's page, else
// as a full page on a navigator.
void pushPageFrom(QWidget* context, std::function<QWidget*()> make, PagePushOptions options = {});
template <class T>
QCoro::Task<std::optional<T>> showInSheet(QWidget* context, PagedSheetRoute::Builder builder)
{
    return routeResultAs<T>(showInSheetRoute(context, std::move(builder)));
}

// The pill a draggable sheet shows at its top: 28 by 4, 6 below the top of a 10 high slot.
class SheetDragHandle final : public KitWidget {
    Q_OBJECT
public:
    explicit SheetDragHandle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {28, 10}; }
    // A sheet covered by the one above fades its handle out, so two handles never stack into
    // the look of a menu mark.
    void setCovered(double covered);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_covered = 0.0;
};

// The content of a sheet with pages of its own: the back action steps back a page and closes the
// sheet on the first one; a dismissal from outside (barrier, drag to closed, a tap beside the
// pages of a side sheet) goes to onDismiss when given. The sheet resizes to its current page.
class NestedPagedSheet final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;
    struct Args {
        Builder builder;
        std::function<void()> onClose;
        // Told whether pages are pushed above the first one.
        std::function<void(bool hasPushedPages)> onDismiss;
    };
    explicit NestedPagedSheet(Args args, QWidget* parent = nullptr);
    ~NestedPagedSheet() override;

    [[nodiscard]] Navigator* pages() const { return m_pages; }
    [[nodiscard]] NavigatorResizable* resizable() const { return m_resizable; }
    [[nodiscard]] bool hasPushedPages() const;
    [[nodiscard]] SheetType sheetType() const { return m_type; }
    void handlePop();
    void handleDismiss();
    void close();
    void popSheet(std::any result = {});

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void build();
    void readSheet();
    void applyType();
    void registerDismiss();
    void releaseDismiss();
    void attachGuard();
    void place();
    [[nodiscard]] QWidget* currentPage() const;
    [[nodiscard]] QRect pagesRect() const;

    Args m_args;
    SheetType m_type = SheetType::page;
    LayerWidget* m_provider = nullptr;
    Surface* m_surface = nullptr;
    Navigator* m_pages = nullptr;
    NavigatorResizable* m_resizable = nullptr;
    SheetDragHandle* m_handle = nullptr;
    QPointer<SheetDismissNotifier> m_registeredDismiss;
    PopScopeBinding m_guard;
    bool m_pressedOutside = false;
};

} // namespace vantor_ui
