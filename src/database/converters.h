#pragma once

#include "models/config_json.h"
#include "models/profile_overrides.h"
#include "models/subscription_info.h"
#include "platform/sql/sql_value.h"

#include <optional>

namespace kolven::database {

using Json = nlohmann::ordered_json;

// Compact JSON: no white space, only the quote, the backslash and control characters escaped.
[[nodiscard]] QString compactJson(const Json& value);

// The JSON columns. The map, list and set forms restore an empty value (with a warning) when the
// stored text is damaged; the others raise, so the row is skipped by the readers.
[[nodiscard]] QString encodeStringMap(const models::StringMap& map);
[[nodiscard]] models::StringMap decodeStringMap(const QString& text);
[[nodiscard]] QString encodeStringList(const QStringList& list);
[[nodiscard]] QStringList decodeStringList(const QString& text);
[[nodiscard]] QString encodeStringSet(const models::StringSet& set);
[[nodiscard]] models::StringSet decodeStringSet(const QString& text);
[[nodiscard]] QString encodeJsonMap(const Json& object);
// Throws when the text is not a JSON object.
[[nodiscard]] Json decodeJsonMap(const QString& text);

// NULL for absent and for the default overrides.
[[nodiscard]] sql::Value encodeOverrides(const std::optional<models::ProfileOverrides>& overrides);
// Absent for NULL and for damaged text; damaged entries are dropped value by value.
[[nodiscard]] std::optional<models::ProfileOverrides> decodeOverrides(const std::optional<QString>& text);

[[nodiscard]] sql::Value encodeSubscriptionInfo(const std::optional<models::SubscriptionInfo>& info);
[[nodiscard]] std::optional<models::SubscriptionInfo> decodeSubscriptionInfo(const std::optional<QString>& text);

// A nullable text column as a value: NULL for none.
[[nodiscard]] inline sql::Value optText(const std::optional<QString>& s)
{
    return s ? sql::Value(*s) : sql::null();
}
[[nodiscard]] inline sql::Value optInt(const std::optional<qint64>& i)
{
    return i ? sql::Value(std::int64_t(*i)) : sql::null();
}

} // namespace kolven::database
