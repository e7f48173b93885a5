#pragma once

#include "platform/runtime/coalesced_call.h"
#include "ui/search_layout.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/runtime/color.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantor_ui {
class AppBar;
class BackLayerScope;
class Glyph;
class ScaffoldBar;
class TextEditingController;
class VantorScaffold;
} // namespace vantor_ui

namespace kolven::ui {

class BarSearchLayer;
class DockedSearch;
class SearchMotion;

using IconButtonData = vantor_ui::IconButtonData;

// What a searchable page gives its scaffold: the callback that receives the typed text. The
// scaffold's copy carries the query: none while closed, the empty text while open; the typed
// text itself lives only in the scaffold's field.
struct AppBarSearchState {
    std::function<void(const QString&)> onSearch;
    std::optional<QString> query;
    [[nodiscard]] AppBarSearchState withQuery(std::optional<QString> q) const
    {
        AppBarSearchState copy = *this;
        copy.query = std::move(q);
        return copy;
    }
};

// The bar holds three slots; what does not fit goes into the More menu. oneSlotTaken: a control
// outside the list (the search button) takes a slot. The confirmation never folds.
struct FoldedBarActions {
    std::vector<vantor_ui::PopupMenuItemRef> menu;
    std::vector<IconButtonData> bar;
};
[[nodiscard]] FoldedBarActions foldBarActions(bool oneSlotTaken, const std::vector<IconButtonData>& actions,
                                              int reservedSlots, const std::optional<IconButtonData>& primary = {},
                                              const std::optional<IconButtonData>& confirmation = {},
                                              const std::vector<vantor_ui::PopupMenuItemRef>& menuItems = {});

// The bar of a list in selection mode: Delete, then Select all.
[[nodiscard]] std::vector<IconButtonData> selectionBarActions(std::function<void()> deleteSelected,
                                                              std::function<void()> selectAll);

// The shell's own bar glyphs.
[[nodiscard]] const vantor_ui::Glyph& scaffoldBackGlyph();
[[nodiscard]] const vantor_ui::Glyph& scaffoldSortGlyph();
[[nodiscard]] const vantor_ui::Glyph& scaffoldMoreGlyph();

// The application's page frame on the kit's scaffold: a bar with the page title (plain text), a
// back button where the page was pushed, at most three action slots (the rest in More), and the
// page's search: a pill that grows out of the bar's search button, or a field docked at the foot
// in bottom and form sheets and on pages pushed in the mobile view. Ctrl+F opens or focuses the
// search of the frontmost page. UI thread only.
class Scaffold : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 72;
    static constexpr int kMaxBarActions = 3;

    struct Args {
        QString title;
        // Stands in the bar in place of the title text (an editable title); the scaffold owns it.
        QWidget* titleWidget = nullptr;
        // When given (and no titleWidget) the title is a button that opens a menu of these.
        std::vector<vantor_ui::PopupMenuItemRef> titleMenuItems;
        QWidget* body = nullptr;
        std::optional<IconButtonData> primaryAction;
        std::vector<IconButtonData> actions;
        std::vector<vantor_ui::PopupMenuItemRef> menuItems;
        std::optional<IconButtonData> confirmationAction;
        // Makes a control that stands before the actions (a download's progress pill); called
        // anew for every bar, since the bar is rebuilt with the page's state.
        std::function<QWidget*()> barWidget;
        std::optional<AppBarSearchState> searchState;
        std::vector<IconButtonData> searchActions;
        bool searchInBar = false;
        bool groupLeadingActions = true;
        bool sortable = false;
        bool isLoading = false;
        std::optional<vantor_ui::Color> backgroundColor;
    };

    explicit Scaffold(Args args, QWidget* parent = nullptr);
    Scaffold(QString title, QWidget* body, std::vector<IconButtonData> actions = {}, QWidget* parent = nullptr);
    ~Scaffold() override;

    [[nodiscard]] const QString& title() const { return m_args.title; }
    [[nodiscard]] QWidget* body() const { return m_args.body; }
    [[nodiscard]] const std::vector<IconButtonData>& actions() const { return m_args.actions; }
    [[nodiscard]] const std::optional<IconButtonData>& confirmationAction() const { return m_args.confirmationAction; }
    // The page says it is still loading what it shows (the bar's busy line).
    [[nodiscard]] bool isLoading() const { return m_args.isLoading; }
    [[nodiscard]] vantor_ui::VantorScaffold* frame() const { return m_frame; }
    [[nodiscard]] vantor_ui::AppBar* appBar() const;
    // Compact bars (mobile layout or a sheet) keep 16 to the edges, others 20.
    [[nodiscard]] bool compact();
    [[nodiscard]] double edgeGap() { return compact() ? 16 : 20; }

    // The page changes its search (a new callback keeps the open search and its text; none closes
    // it at once) or its loading flag.
    void setSearchState(std::optional<AppBarSearchState> state);
    void setLoading(bool loading);
    // The page's title changed with its state (an edit mode).
    void setTitle(const QString& title);
    // The page's bar actions changed with its state (a selection, unsaved changes).
    void setActions(std::vector<IconButtonData> actions, std::optional<IconButtonData> confirmation = {});
    // The page's whole bar changed with its state: the primary action, the other actions, the
    // entries of More and the actions kept beside an open search.
    // The control before the actions came or went (none: no such control).
    void setBarWidget(std::function<QWidget*()> make);
    void setBar(std::optional<IconButtonData> primary, std::vector<IconButtonData> actions,
                std::vector<vantor_ui::PopupMenuItemRef> menuItems, std::vector<IconButtonData> searchActions);

    // Search.
    [[nodiscard]] bool isSearching() const { return m_state && m_state->query.has_value(); }
    [[nodiscard]] bool searchSettled() const { return m_settled; }
    [[nodiscard]] bool searchDocked() const { return m_dockedSearch != nullptr; }
    [[nodiscard]] vantor_ui::TextEditingController* searchController() const { return m_searchController.get(); }
    [[nodiscard]] QWidget* searchField() const;
    [[nodiscard]] const SearchMotion& searchMotion() const { return *m_motion; }
    [[nodiscard]] const std::optional<SearchOrigin>& searchOrigin() const { return m_origin; }
    void openSearch();
    void exitSearch();
    // Ctrl+F: opens the search, or focuses its field and selects its text. False when the page
    // has no search, is in sort mode or is not frontmost.
    bool handleSearchShortcut();
    [[nodiscard]] bool canTakeSearchShortcut() const;
    [[nodiscard]] bool isFrontmost() const;

    // Sort mode.
    [[nodiscard]] bool sortMode() const { return m_sortMode; }
    void toggleSorting();
    // Whether the bar offers the sort action; taking it away ends a sort mode in progress.
    void setSortable(bool sortable);
    [[nodiscard]] bool sortable() const { return m_args.sortable; }

signals:
    void sortModeChanged(bool sorting);

public:

    // The controls the bar shows now (for tests and the gallery).
    [[nodiscard]] std::vector<QWidget*> barControls() const;
    [[nodiscard]] const std::vector<vantor_ui::PopupMenuItemRef>& overflowMenu() const { return m_menu; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BarSearchLayer;
    struct Form {
        bool centredBar = false;
        bool docked = false;
        bool inNonPageSheet = false;
    };
    [[nodiscard]] Form form();
    [[nodiscard]] bool routeImpliesDismissal() const;
    void scheduleRebuild();
    void rebuildBar();
    void syncDockedSearch();
    [[nodiscard]] std::optional<SearchOrigin> measureOrigin() const;
    [[nodiscard]] std::optional<QRectF> measureInBar(const QWidget* w) const;
    void moveSearch(bool open);
    void motionStatusChanged();
    void focusChanged(bool focused);
    void clearInput();
    void exitAppBarLayer();
    void applyUnderSearch();
    void updateBackLayer();
    [[nodiscard]] QWidget* makeBarButton(const IconButtonData& data, QWidget* icon = nullptr);

    Args m_args;
    vantor_ui::VantorScaffold* m_frame = nullptr;
    vantor_ui::ScaffoldBar* m_bar = nullptr;
    BarSearchLayer* m_layer = nullptr;
    DockedSearch* m_dockedSearch = nullptr;
    QPointer<vantor_ui::BackLayerScope> m_backLayer;
    std::unique_ptr<vantor_ui::TextEditingController> m_searchController;
    std::unique_ptr<SearchMotion> m_motion;
    std::optional<AppBarSearchState> m_state;
    std::optional<SearchOrigin> m_origin;
    std::vector<vantor_ui::PopupMenuItemRef> m_menu;
    // Bar controls by their part in the morph.
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_titleWidget;
    QPointer<QWidget> m_searchSwell; // the first bar control when there is a search button
    QPointer<QWidget> m_searchLead;  // the search button inside a joined group
    std::vector<QPointer<QWidget>> m_otherActions;
    bool m_settled = false;
    bool m_sortMode = false;
    // Controls are rebuilt after the event that asked for it, never inside a button's own click.
    kolven::runtime::CoalescedCall m_rebuild;
    // The search layer shows search actions that changed since: replaced once the search is closed.
    bool m_layerStale = false;
    bool m_compact = true;
};

// The frame of a page whose screens come later: its scaffold with an empty state showing the
// page's glyph.
class EmptyPageFrame final : public Scaffold {
    Q_OBJECT
public:
    EmptyPageFrame(QString title, const vantor_ui::Glyph& glyph, QWidget* parent = nullptr);
};

} // namespace kolven::ui
