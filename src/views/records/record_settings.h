#pragma once

#include "models/record_facets.h"
#include "vantor_ui/lists/table_layout.h"

#include <optional>

namespace kolven::reactive {
class ProviderContainer;
}

namespace kolven::views::records {

// The requests screen's grouping kept in the application settings; an unknown name is none.
[[nodiscard]] std::optional<models::RecordGrouping> savedRecordGrouping(reactive::ProviderContainer& container);
// Writes the grouping under "requests", or removes that key for none; the rest stays.
void saveRecordGrouping(reactive::ProviderContainer& container, std::optional<models::RecordGrouping> grouping);

// The user's column widths of one table ("dns", "requests", "connections").
[[nodiscard]] vantor_ui::StoredColumnWidths savedColumnWidths(reactive::ProviderContainer& container,
                                                              const QString& tableKey);
// Stores the widths under the table key and drops every empty entry.
void saveColumnWidths(reactive::ProviderContainer& container, const QString& tableKey,
                      const vantor_ui::StoredColumnWidths& widths);

} // namespace kolven::views::records
