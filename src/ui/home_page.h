#pragma once

#include "l10n/l10n_labels.h"
#include "platform/reactive/provider_container.h"
#include "providers/navigation_state.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPixmap>

#include <map>
#include <memory>
#include <vector>

namespace vantor_ui {
class AnimationController;
}

namespace kolven::ui {

// The chooser of pages: a rail beside the pages, a bar under them or a floating dock over them.
// It shows the index it is given and reports a choice; it keeps no selection of its own.
class HomeNavigation final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    enum class Style { sidebar, bar, dock };
    static constexpr double kSidebarWidth = 96;
    static constexpr double kBarHeight = 64;
    static constexpr double kDockHeight = 64;
    static constexpr double kDockMargin = 16;

    HomeNavigation(Style style, QWidget* parent = nullptr);
    void setItems(std::vector<providers::NavigationItem> items, int selected);
    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] int selected() const { return m_selected; }
    // The rectangle of item i inside this widget.
    [[nodiscard]] QRectF itemRect(int i) const;
    // How much of the pages' bottom the dock covers: its height plus its margin.
    [[nodiscard]] static double dockInset() { return kDockHeight + kDockMargin; }
    [[nodiscard]] QRectF dockRect() const;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    [[nodiscard]] int itemAt(const QPointF& pos) const;

    Style m_style;
    std::vector<providers::NavigationItem> m_items;
    int m_selected = 0;
    int m_pressed = -1;
    int m_hovered = -1;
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
    [[nodiscard]] bool isTransitioning() const;
    [[nodiscard]] HomeNavigation* navigation() const { return m_navigation; }
    [[nodiscard]] QWidget* pageArea() const { return m_pageArea; }
    // The label a navigation control chose: it becomes the current page label, nothing else.
    void handleToPage(l10n::PageLabel label);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    class PageTransition;
    struct PageSlot {
        QWidget* host = nullptr; // holds the activity scope and the page
        QWidget* page = nullptr;
    };

    void rebuild(std::vector<providers::NavigationItem> items);
    void relayout();
    [[nodiscard]] int indexOf(l10n::PageLabel label) const;
    PageSlot& ensurePage(int index);
    void toPage(l10n::PageLabel label, bool immediate);
    void showOnly(int index);
    void updateActivity();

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
};

} // namespace kolven::ui
