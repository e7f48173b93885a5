/*
 * Decides which edit commands a text field's selection menu offers, turns them into popup entries
 * and shows them. A caller passes the state of its text to get item types, pairs those with a
 * callback to get entries, and hands the entries over with an anchor widget. Showing them goes to
 * an installed presenter first, then to the kit's popup when a navigator is above the anchor, and
 * otherwise to a plain QMenu.
 */
#include "vantor_ui/controls/text_selection_menu.h"

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/enum_name.h"

#include <QMenu>
#include <QWidget>

namespace vantor_ui {

std::vector<SelectionMenuItemType> selectionMenuItems(const SelectionMenuContext& c)
{
    std::vector<SelectionMenuItemType> out;
    const bool collapsed = c.selectionStart == c.selectionEnd;
    const bool mayCopy = c.copyable && !c.obscured;
    if (!collapsed && !c.readOnly && mayCopy)
        out.push_back(SelectionMenuItemType::cut);
    if (!collapsed && mayCopy)
        out.push_back(SelectionMenuItemType::copy);
    if (!c.readOnly && c.clipboardHasText)
        out.push_back(SelectionMenuItemType::paste);
    // Selecting is pointless once everything is selected: with a text of 5 units, 0 to 5 drops the
    // item and 0 to 4 keeps it. The test needs start and end in ascending order.
    const bool canSelect = c.interactiveSelection && !(c.readOnly && c.obscured) && !c.text.isEmpty() &&
                           !(c.selectionStart == 0 && c.selectionEnd == c.text.size());
    if (!c.desktop && collapsed && canSelect && !c.obscured)
        out.push_back(SelectionMenuItemType::select);
    if (canSelect)
        out.push_back(SelectionMenuItemType::selectAll);
    return out;
}

QString selectionMenuItemId(SelectionMenuItemType t)
{
    static const char* const names[] = {"cut", "copy", "paste", "selectAll", "select"};
    return enumName(t, names);
}

// Each entry keeps its own copy of run, so the caller's function may go away before an item is
// pressed.
std::vector<PopupMenuItemRef> selectionMenuEntries(const std::vector<SelectionMenuItemType>& items,
                                                   const std::function<void(SelectionMenuItemType)>& run)
{
    // Label and glyph per item type, in the order of the type.
    static const std::pair<const char*, const Glyph& (*)()> looks[] = {
        {"Cut", &Glyphs::cut},
        {"Copy", &Glyphs::copy},
        {"Paste", &Glyphs::paste},
        {"Select all", &Glyphs::selectAll},
        {"Select", &Glyphs::selectAll},
    };
    std::vector<PopupMenuItemRef> out;
    for (SelectionMenuItemType t : items) {
        // The type's numeric value is the index, so a new enumerator needs a row at the same
        // position here and in the names of selectionMenuItemId.
        const auto& [label, glyph] = looks[static_cast<int>(t)];
        PopupMenuItem item;
        item.label = QString::fromLatin1(label);
        item.glyph = &glyph();
        item.onPressed = [run, t] { run(t); };
        out.push_back(PopupMenuItem::make(std::move(item)));
    }
    return out;
}

namespace {
SelectionMenuPresenter& presenterSlot()
{
    static SelectionMenuPresenter p;
    return p;
}

// Outside any navigator (a bare widget) a plain menu in the theme's palette stands in.
void presentWithMenu(QWidget* anchor, QPoint localPoint, std::vector<PopupMenuItemRef> entries)
{
    // popup() returns at once, so the menu has to live on the heap and delete itself on closing.
    auto* menu = new QMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setPalette(paletteOf(Theme::of(anchor, false)->colorScheme()));
    for (const auto& e : entries) {
        // The entries are gone when this function returns, so the action holds a copy of the
        // callback.
        auto fn = e->onPressed;
        menu->addAction(e->label, menu, [fn] {
            if (fn)
                fn();
        });
    }
    menu->popup(anchor->mapToGlobal(localPoint));
}
} // namespace

// Installing an empty presenter brings back the choice between the kit's popup and the plain menu.
void setSelectionMenuPresenter(SelectionMenuPresenter presenter)
{
    presenterSlot() = std::move(presenter);
}

void presentSelectionMenu(QWidget* anchor, QPoint localPoint, std::vector<PopupMenuItemRef> entries)
{
    if (!anchor || entries.empty())
        return;
    if (presenterSlot())
        presenterSlot()(anchor, localPoint, std::move(entries));
    else if (Navigator::maybeOf(anchor))
        showPopupMenuAt(anchor, QPointF(localPoint), std::move(entries), std::nullopt, false);
    else
        presentWithMenu(anchor, localPoint, std::move(entries));
}

} // namespace vantor_ui
