/*
 * Keeps two table preferences in the application settings: the grouping of the requests screen and
 * the column widths per table. Reads take the current settings value, while each save hands update
 * a function that changes one field of the properties it is given and returns them, so the other
 * settings carry over.
 */
#include "views/records/record_settings.h"

#include "providers/settings_state.h"

namespace kolven::views::records {

namespace {
const QString kRequestsGroupingKey = QStringLiteral("requests");
}

std::optional<models::RecordGrouping> savedRecordGrouping(reactive::ProviderContainer& container)
{
    const auto& groupings = container.read(providers::appSettingProvider).recordGroupings;
    const auto it = groupings.find(kRequestsGroupingKey);
    if (it == groupings.end())
        return std::nullopt;
    return models::kRecordGroupingNames.find(it->second);
}

void saveRecordGrouping(reactive::ProviderContainer& container, std::optional<models::RecordGrouping> grouping)
{
    container.read(providers::appSettingProvider.notifier())->update([grouping](models::AppSettingProps props) {
        auto groupings = props.recordGroupings;
        // Erased first, so with no grouping the key stays absent and savedRecordGrouping returns
        // none.
        groupings.erase(kRequestsGroupingKey);
        if (grouping)
            groupings[kRequestsGroupingKey] = models::kRecordGroupingNames.text(*grouping);
        props.recordGroupings = std::move(groupings);
        return props;
    });
}

vantor_ui::StoredColumnWidths savedColumnWidths(reactive::ProviderContainer& container, const QString& tableKey)
{
    const auto& all = container.read(providers::appSettingProvider).tableColumnWidths;
    vantor_ui::StoredColumnWidths out;
    if (const auto it = all.find(tableKey); it != all.end()) {
        for (const auto& [id, width] : it->second)
            out.insert(id, width);
    }
    return out;
}

void saveColumnWidths(reactive::ProviderContainer& container, const QString& tableKey,
                      const vantor_ui::StoredColumnWidths& widths)
{
    // The function captures tableKey and widths by reference, so it may run only before this call
    // returns.
    container.read(providers::appSettingProvider.notifier())->update([&](models::AppSettingProps props) {
        auto all = props.tableColumnWidths;
        std::map<QString, double> entry;
        for (auto it = widths.begin(); it != widths.end(); ++it)
            entry[it.key()] = it.value();
        // Replaces the table's whole entry, so a column missing from widths loses its stored
        // width. Empty widths leave an empty entry for the next step to remove: saving none for
        // "dns" drops that key.
        all[tableKey] = std::move(entry);
        std::erase_if(all, [](const auto& kv) { return kv.second.empty(); });
        props.tableColumnWidths = std::move(all);
        return props;
    });
}

} // namespace kolven::views::records
