#pragma once

#include "platform/runtime/scheduler.h"
#include "vantor_ui/routes/popup_menu.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace vantor_ui {

// Opens a popup menu for a row on a secondary click, a long press or the context-menu key, at
// the pointer (or the row's start for the key), keeping clear of the row. The entries are built
// when the menu opens. Takes ownership of child.
class ContextMenuRegion final : public QWidget {
    Q_OBJECT
public:
    using EntriesBuilder = std::function<std::vector<PopupMenuItemRef>()>;
    ContextMenuRegion(EntriesBuilder entries, QWidget* child, QWidget* parent = nullptr);
    ~ContextMenuRegion() override;

    void openAt(QPointF local);
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] Route* route() const { return m_route; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A row that lays out by its width is measured through the region at that width.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    EntriesBuilder m_entries;
    QPointer<QWidget> m_child;
    QPointer<Route> m_route;
    kolven::runtime::Timer m_longPress;
    QPointF m_pressAt;
};

} // namespace vantor_ui
