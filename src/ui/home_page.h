#pragma once

#include "l10n/l10n_labels.h"
#include "platform/reactive/provider_container.h"
#include "providers/navigation_state.h"
#include "vantor_ui/controls/glyph_destination.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPixmap>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {
class AnimationController;
class KeyboardInsetHold;
class Navigator;
class PageFocusScope;
} // namespace vantor_ui

namespace kolven::ui {

struct ShellSupportEntry;

// The chooser of pages on the kit's controls: the sidebar beside the pages, the bottom bar under
// them or the floating dock over them. It shows the index it is given and reports a choice; it
// keeps no selection of its own. UI thread only.
class HomeNavigation final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    enum class Style { sidebar, bar, dock };

    HomeNavigation(Style style, QWidget* parent = nullptr);
    ~HomeNavigation() override;
    // With `support` the sidebar ends with the "Contact support" entry, chosen as index
    // items.size().
    void setItems(std::vector<providers::NavigationItem> items, int selected, bool support = false);
    // The sidebar's extension: docked and toggled by onToggle when given (the desktop view
    // mode), else the kit's overlay toggle.
    void setSidebarExtension(bool expanded, std::function<void()> onToggle);
    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] int selected() const { return m_selected; }
    [[nodiscard]] const std::vector<providers::NavigationItem>& items() const { return m_items; }
    [[nodiscard]] bool supportShown() const { return m_support && m_style == Style::sidebar; }
    // The kit's control: NavigationSidebar, NavigationBar or NavigationDock.
    [[nodiscard]] QWidget* control() const { return m_control; }
    // While a side form of the selected page is open the sidebar lies under a barrier: it takes
    // every pointer press, runs onTap on a tap and keeps the keyboard focus out of the sidebar.
    // No onTap: no barrier.
    void setBarrier(std::function<void()> onTap);
    [[nodiscard]] QWidget* barrier() const { return m_barrier; }
    // The room it takes: the sidebar's width, the bar's or the dock's height.
    [[nodiscard]] double extent() const;
    // How much of the pages' bottom the floating dock covers.
    [[nodiscard]] double dockInset();

signals:
    void chosen(int index);
    void extentChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;

private:
    void rebuildControl();
    // The items as the sidebar and the dock show them.
    [[nodiscard]] std::vector<vantor_ui::GlyphDestination> glyphDestinations() const;

    Style m_style;
    std::vector<providers::NavigationItem> m_items;
    std::vector<l10n::PageLabel> m_labels;
    QString m_locale;
    QWidget* m_control = nullptr;
    // What is laid out: the control, or the presence that holds the dock.
    QWidget* m_frame = nullptr;
    int m_selected = 0;
    bool m_support = false;
    bool m_expanded = true;
    std::function<void()> m_onToggle;
    QPointer<QWidget> m_barrier;
    std::function<void()> m_onBarrierTap;
    QMetaObject::Connection m_focusWatch;
};

// The root page of the main window: one page per navigation item, kept alive once built, with
// the rail on laptop and desktop and the dock or the bar on mobile. Pages change only through
// the current page label; on mobile a change slides (300 ms) or cross-fades (220 ms) between the
// two pages only, painted from snapshots; on laptop and desktop it is immediate. Each page is told
// through PageActivityScope whether it is the shown one. UI thread only.
class HomePage final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    enum class Chrome { none, sidebar, dock, bar };

    explicit HomePage(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~HomePage() override;

    [[nodiscard]] Chrome chrome() const { return m_chrome; }
    [[nodiscard]] int currentIndex() const { return m_current; }
    [[nodiscard]] const std::vector<providers::NavigationItem>& items() const { return m_items; }
    // The page of a label once built, else nullptr.
    [[nodiscard]] QWidget* builtPage(l10n::PageLabel label) const;
    // What holds the page's keyboard and safe-area insets while it is hidden.
    [[nodiscard]] vantor_ui::KeyboardInsetHold* insetHold(l10n::PageLabel label) const;
    [[nodiscard]] bool isTransitioning() const;
    [[nodiscard]] HomeNavigation* navigation() const { return m_navigation; }
    [[nodiscard]] QWidget* pageArea() const { return m_pageArea; }
    // The label a navigation control chose: it becomes the current page label, nothing else.
    // A choice made with the keyboard in the sidebar leaves the focus there.
    void handleToPage(l10n::PageLabel label);
    // The navigator a page's pushes land on in the laptop and desktop layouts (none on mobile,
    // where they go to the root navigator and cover the bar).
    [[nodiscard]] vantor_ui::Navigator* pageNavigator(l10n::PageLabel label) const;

    // What back does at home: pops the navigator that holds the shown page when it can pop,
    // else runs the close action. Never pops the home route itself.
    QCoro::Task<bool> handleBack();
    // The close action of back at home; the default is SystemAction's close.
    void setCloseAction(std::function<void()> close) { m_close = std::move(close); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    class PageTransition;
    struct PageSlot {
        QWidget* host = nullptr; // holds the activity scope and the page
        // Around the page: a hidden page keeps the insets it last had.
        vantor_ui::KeyboardInsetHold* hold = nullptr;
        QWidget* body = nullptr; // the hold's child: the page's navigator or its focus scope
        vantor_ui::PageFocusScope* focus = nullptr;
        QWidget* page = nullptr;
        QPointer<vantor_ui::Navigator> navigator; // laptop and desktop only
    };

    void rebuild(std::vector<providers::NavigationItem> items);
    void relayout();
    [[nodiscard]] int indexOf(l10n::PageLabel label) const;
    PageSlot& ensurePage(int index);
    void toPage(l10n::PageLabel label, bool immediate);
    void showOnly(int index);
    void updateActivity();
    void placePage(l10n::PageLabel label, PageSlot& slot);
    void updateSidebar();
    void reportSideWidth();
    // The sidebar's support entry: offered beside the panel's account page while installed.
    [[nodiscard]] bool supportOffered() const;
    // The index the navigation shows: the support entry's while support stands on the page.
    [[nodiscard]] int navigationSelection() const;
    void openSupport();
    // Hands the navigation the items, the selection and the support entry when they changed.
    void syncNavigation();
    // The sidebar's barrier stands while a side form of the current page is open.
    void updateFormBarrier();

    reactive::ProviderContainer& m_container;
    std::vector<reactive::Subscription> m_subscriptions;
    std::vector<providers::NavigationItem> m_items;
    std::map<l10n::PageLabel, PageSlot> m_pages;
    QWidget* m_pageArea = nullptr;
    PageTransition* m_transition = nullptr;
    HomeNavigation* m_navigation = nullptr;
    std::unique_ptr<providers::NavigationState> m_nav;
    bool m_hasViewSize = false;
    bool m_floating = true;
    bool m_fade = true;
    l10n::PageLabel m_shown = l10n::PageLabel::dashboard;
    Chrome m_chrome = Chrome::none;
    int m_current = -1;
    int m_requests = 0;
    bool m_sidebarExpanded = true;
    std::optional<double> m_blur;
    std::function<void()> m_close;
    std::unique_ptr<ShellSupportEntry> m_supportEntry;
    // Support asked for on a page whose widget is not made yet: its label and the request's number.
    std::optional<std::pair<l10n::PageLabel, int>> m_pendingSupport;
    int m_supportRequests = 0;
    QMetaObject::Connection m_formsWatch;
};

// The home wrapped in the kit's pop guard: back serves the home route's back steps first, then
// HomePage::handleBack; the home route is never popped. Takes ownership of home.
[[nodiscard]] QWidget* homeBackScopeContainer(HomePage* home);

} // namespace kolven::ui
