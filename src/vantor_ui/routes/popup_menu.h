#pragma once

#include "platform/runtime/scheduler.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/runtime/glyph.h"
#include "vantor_ui/theme/theme_data.h"

#include <QHash>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vantor_ui {

// A section of a menu: a separator and an optional title before its first item.
struct PopupMenuSection {
    std::optional<QString> title;
};

struct PopupMenuItem;
using PopupMenuItemRef = std::shared_ptr<const PopupMenuItem>;

// One menu entry. Items are compared by identity (keep the shared pointer).
struct PopupMenuItem {
    QString label;
    std::optional<QString> subtitle;
    const Glyph* glyph = nullptr; // a constant of the glyph catalogue
    // None shows the row disabled, unless it has children (a submenu row is always enabled).
    std::function<void()> onPressed;
    bool destructive = false;
    // Absent: not a checkable entry.
    std::optional<bool> checked;
    // A press runs onPressed and flips the check mark without closing the menu.
    bool keepsOpen = false;
    // The item starts a new section.
    std::optional<PopupMenuSection> section;
    std::vector<PopupMenuItemRef> children;

    [[nodiscard]] static PopupMenuItemRef make(PopupMenuItem item)
    {
        return std::make_shared<const PopupMenuItem>(std::move(item));
    }
};

// One opened submenu.
struct MenuStep {
    int index = 0;
    double top = 0.0;
    double height = 0.0;
    double width = 160.0;
    bool operator==(const MenuStep&) const = default;
};

// One card to draw, derived from the steps.
struct MenuLevel {
    std::vector<PopupMenuItemRef> entries;
    PopupMenuItemRef opener;
    std::optional<MenuStep> step;
    double top = 0.0;
    double startWidth = 160.0;
    double minWidth = 160.0;
    double maxWidth = 280.0;
};
// The levels: the root, then one per step whose index points at an item with children.
[[nodiscard]] std::vector<MenuLevel> menuLevelsOf(const std::vector<PopupMenuItemRef>& entries,
                                                  const std::vector<MenuStep>& steps);

// The root lazy list is used when maxVisibleItems is given and no item has children, a subtitle
// or a section.
[[nodiscard]] bool menuIsLazy(const std::vector<PopupMenuItemRef>& entries, std::optional<int> maxVisibleItems);
// The initial scroll offset of a lazy menu: the first checked row shown below m / 2 rows.
[[nodiscard]] double lazyInitialOffset(const std::vector<PopupMenuItemRef>& entries, int maxVisible,
                                       double rowExtent);

// Label widths measured once for the whole program (at most 1024, then cleared whole).
class MenuLabelWidths final {
public:
    static constexpr int kLimit = 1024;
    [[nodiscard]] static MenuLabelWidths& instance();
    [[nodiscard]] double widthOf(const QString& label, const TextStyle& style, double textScale);
    [[nodiscard]] int size() const { return static_cast<int>(m_widths.size()); }
    [[nodiscard]] int measurements() const { return m_measurements; }
    void clear() { m_widths.clear(); }

private:
    QHash<QString, double> m_widths;
    int m_measurements = 0;
};
// The content width of a lazy menu: the widest row, the scan stopping at 264.
[[nodiscard]] double lazyWidthOf(const std::vector<PopupMenuItemRef>& entries, const TextStyle& style,
                                 double textScale);

// The kit's menu: a card of rows inside an anchored popup route; submenus unfold in place on top
// of their parent. Rows are worked by taps, by keyboard, or by a press carried from the anchor
// and lifted over a row. A menu of many plain rows with maxVisibleItems builds only the rows in
// view. Choosing a row pops the route with no value, then runs the row's action through the
// route (after the popup has returned into its anchor). UI thread only.
class PopupMenu final : public QWidget {
    Q_OBJECT
public:
    explicit PopupMenu(std::vector<PopupMenuItemRef> entries, std::optional<int> maxVisibleItems = std::nullopt,
                       QWidget* parent = nullptr);
    ~PopupMenu() override;

    [[nodiscard]] const std::vector<PopupMenuItemRef>& entries() const { return m_entries; }
    [[nodiscard]] bool isLazy() const { return m_lazy; }
    [[nodiscard]] const std::vector<MenuStep>& steps() const { return m_steps; }
    [[nodiscard]] std::optional<int> pressedIndex() const { return m_pressedIndex; }
    [[nodiscard]] double unfoldValue() const;
    [[nodiscard]] bool folding() const { return m_folding; }
    [[nodiscard]] double rowExtent() const { return m_rowExtent; }
    [[nodiscard]] double scrollOffset() const { return m_scroll; }
    void setScrollOffset(double offset);
    // Rows built (painted) for the current scroll position of the root card.
    [[nodiscard]] int builtRowCount() const { return m_builtRows; }
    // Whether an item shows its check mark now.
    [[nodiscard]] bool isChecked(const PopupMenuItem* item) const;
    // Root card size.
    [[nodiscard]] QSizeF rootCardSize() const;
    // Row geometry of the top level, in the menu's coordinates (index -1 for a submenu header).
    [[nodiscard]] std::optional<QRectF> rowRect(int index) const;

    // Press handling (also fed from a carried press, in global coordinates).
    bool startPress(QPointF global);
    void slidePress(QPointF global);
    void endPress(QPointF global);
    void cancelPress();
    // Submenus.
    void pushSubmenu(int index);
    void popSubmenu();
    void toggleTop();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct RowHit;
    struct LaidRow;
    struct LaidLevel;
    void relayout();
    void installHooks();
    [[nodiscard]] std::optional<RowHit> rowAt(QPointF local) const;
    void hold(const std::optional<RowHit>& row);
    void runRow(const RowHit& row);
    void select(const std::function<void()>& action);
    void toggle(const PopupMenuItem* item, const std::function<void()>& action);
    void unfoldTop();
    void revealChecked();
    [[nodiscard]] double cardDepth(int level) const;

    std::vector<PopupMenuItemRef> m_entries;
    std::optional<int> m_maxVisible;
    bool m_lazy = false;
    std::vector<MenuStep> m_steps;
    std::optional<int> m_pressedIndex;
    bool m_holdFired = false;
    bool m_folding = false;
    kolven::runtime::Timer m_holdTimer;
    PopScopeEntry m_popScope;
    bool m_carriedEngaged = false;
    bool m_pressTracked = false;
    bool m_revealed = false;
    QSize m_hint;
    int m_hoverRow = -2;
    std::set<const PopupMenuItem*> m_toggled;
    std::unique_ptr<AnimationController> m_unfold;
    double m_rowExtent = 44.0;
    double m_scroll = 0.0;
    int m_builtRows = 0;
    int m_focusRow = -2;
    std::vector<LaidLevel> m_levels;
    QPointer<AnchoredPopupRoute> m_route;
    bool m_mousePressed = false;
    // The height the popup could give, when less than the card's own.
    std::optional<double> m_heightLimit;
};

// The menu's trailing chevron on the 24-unit grid, mirrored for right-to-left text.
[[nodiscard]] QPainterPath menuChevronPath(const QRectF& box, bool rightToLeft);

// Opens a menu at a point of a widget (a context menu): a zero-size anchor, below the point.
RouteFuture showPopupMenuAt(QWidget* context, QPointF localPoint, std::vector<PopupMenuItemRef> entries,
                            std::optional<QRectF> avoidLocal = std::nullopt, bool modal = true);

} // namespace vantor_ui
