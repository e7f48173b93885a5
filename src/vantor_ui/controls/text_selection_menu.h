#pragma once

#include "vantor_ui/routes/popup_menu.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace vantor_ui {

// The facts of an editable text the selection menu is made from.
struct SelectionMenuContext {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool readOnly = false;
    bool obscured = false;
    bool interactiveSelection = true;
    bool clipboardHasText = false;
    // Secret fields never give their text away, revealed or not.
    bool copyable = true;
    bool desktop = true;
};

enum class SelectionMenuItemType { cut, copy, paste, selectAll, select };

// The items in order: cut, copy, paste as the selection and clipboard allow them, the Select item
// on touch platforms only, then Select all when something is left to select.
[[nodiscard]] std::vector<SelectionMenuItemType> selectionMenuItems(const SelectionMenuContext& c);
[[nodiscard]] QString selectionMenuItemId(SelectionMenuItemType t); // "cut", "copy", ...

// The kit's menu entries for those items, with their labels and glyphs.
[[nodiscard]] std::vector<PopupMenuItemRef> selectionMenuEntries(const std::vector<SelectionMenuItemType>& items,
                                                                 const std::function<void(SelectionMenuItemType)>& run);

// Shows the entries as the kit's popup menu below a point of the anchor, not modal; a presenter
// can be installed instead (tests record here).
using SelectionMenuPresenter =
    std::function<void(QWidget* anchor, QPoint localPoint, std::vector<PopupMenuItemRef> entries)>;
void setSelectionMenuPresenter(SelectionMenuPresenter presenter);
void presentSelectionMenu(QWidget* anchor, QPoint localPoint, std::vector<PopupMenuItemRef> entries);

} // namespace vantor_ui
