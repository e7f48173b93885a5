/*
 * Builds the filter and grouping submenus of a record screen from its controller. Check marks are
 * read from the controller while the menu is built, and the entries' callbacks write back to it.
 * The callbacks hold the controller by reference, so it must outlive the menu.
 */
#pragma once

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "views/records/record_filter.h"
#include "views/records/record_glyphs.h"
#include "vantor_ui/routes/popup_menu.h"

#include <vector>

namespace kolven::views::records {

// The title of a facet kind's menu section; only network, rule and level have one.
[[nodiscard]] std::optional<QString> recordFacetKindTitle(RecordFacetKind kind);
[[nodiscard]] QString recordGroupingLabel(const l10n::AppLocalizations& t, RecordGrouping grouping);

// The screen's "Filter" and "Group by" entries. The desktop form shows the options as keywords
// and therefore has no "Filter" entry.
template<typename T>
std::vector<vantor_ui::PopupMenuItemRef> recordMenuItems(RecordFilterController<T>& controller, bool optionsAsKeywords,
                                                         const l10n::AppLocalizations& t)
{
    using vantor_ui::PopupMenuItem;
    std::vector<vantor_ui::PopupMenuItemRef> items;
    // With no options at all the entry is left out rather than opening an empty submenu.
    if (!optionsAsKeywords && !controller.offeredOptions().empty()) {
        PopupMenuItem filter;
        filter.label = t.filter();
        filter.glyph = &recordFilterGlyph();
        for (const auto& facet : controller.facets()) {
            const auto it = controller.offeredOptions().find(facet.kind);
            if (it == controller.offeredOptions().end())
                continue;
            bool first = true;
            for (const QString& value : it->second) {
                const RecordFilter f{facet.kind, value};
                PopupMenuItem entry;
                entry.label = facet.label(value);
                entry.checked = controller.isActive(f);
                // Several values can be switched in one visit to the menu.
                entry.keepsOpen = true;
                entry.onPressed = [&controller, f] { controller.toggle(f); };
                // The section goes on a facet's first entry alone and so divides it from the facet
                // before; kinds without a title get an untitled section.
                if (first)
                    entry.section = vantor_ui::PopupMenuSection{recordFacetKindTitle(facet.kind)};
                first = false;
                filter.children.push_back(PopupMenuItem::make(std::move(entry)));
            }
        }
        items.push_back(PopupMenuItem::make(std::move(filter)));
    }
    if (!controller.groupers().empty()) {
        PopupMenuItem group;
        group.label = t.groupBy();
        group.glyph = &recordGroupGlyph();
        PopupMenuItem none;
        none.label = t.none();
        // Checked while no grouping is set; the comparison below is then false for every grouper,
        // since an empty optional equals no value.
        none.checked = !controller.state().grouping.has_value();
        none.onPressed = [&controller] { controller.setGrouping(std::nullopt); };
        group.children.push_back(PopupMenuItem::make(std::move(none)));
        for (const auto& g : controller.groupers()) {
            PopupMenuItem entry;
            entry.label = recordGroupingLabel(t, g.grouping);
            entry.checked = controller.state().grouping == g.grouping;
            // Picking the grouping already in force has no effect, as setGrouping returns early.
            entry.onPressed = [&controller, grouping = g.grouping] { controller.setGrouping(grouping); };
            group.children.push_back(PopupMenuItem::make(std::move(entry)));
        }
        items.push_back(PopupMenuItem::make(std::move(group)));
    }
    return items;
}

} // namespace kolven::views::records
