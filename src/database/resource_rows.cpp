/*
 * Translates script, provider and module records to and from table rows, and builds the list
 * queries and batch writes on that. For each type a function reading a row and one giving its
 * columns form a pair: a column added to one has to be added to the other, or its value is lost on
 * the way. The batch writes hand both functions to one shared template, which upserts through the
 * columns and uses the reader for removals.
 */
#include "database/resource_rows.h"

#include "database/converters.h"
#include "database/row_mapping.h"

namespace kolven::database {

namespace {
// Orders 2, unset and 0 come out as 0, 2, unset. SQLite would put nulls first in an ascending
// sort, and the id settles ties. The column name is an SQL keyword, hence the quotes.
const QString kByOrder = QStringLiteral("\"order\" ASC NULLS LAST, id ASC");

// Fractions of a second are lost, so a record read back may differ from the one written: 10.75 s
// is stored as 10.
std::int64_t seconds(const QDateTime& t)
{
    return t.toSecsSinceEpoch();
}

models::StringMap toStringMap(const std::map<QString, QString>& m)
{
    models::StringMap out;
    for (const auto& [k, v] : m)
        out.insert(k, v);
    return out;
}

// Should a key occur twice, the later value wins.
std::map<QString, QString> fromStringMap(const models::StringMap& m)
{
    std::map<QString, QString> out;
    for (const auto& [k, v] : m)
        out[k] = v;
    return out;
}

// Upserts the list and, with replace, removes the other rows. With stored ids 1, 2, 3 and a list
// of 2 and 4, deleting afterwards upserts 2 and 4 and then removes 1 and 3. The deleteAllFirst
// flag has no effect without replace. No transaction is opened here, so a caller that needs all or
// nothing must supply one.
template<typename T>
void putAll(sql::Connection& c, sql::UpdateSink& sink, const QString& table, const std::vector<T>& list,
            Columns (*columns)(const T&), T (*fromRow)(const sql::Row&), bool replace, bool deleteAllFirst)
{
    std::vector<Columns> rows;
    std::vector<sql::Value> ids;
    for (const auto& item : list) {
        rows.push_back(columns(item));
        ids.emplace_back(std::int64_t(item.id));
    }
    if (replace && deleteAllFirst) {
        removeReadable(c, table, kIdKey, fromRow);
        sink.add(table, sql::UpdateKind::remove);
    }
    putRows(c, table, kIdKey, rows);
    // Added even when the list is empty, so callers with nothing to write should not call this if
    // they want no notice.
    sink.add(table, sql::UpdateKind::update);
    if (replace && !deleteAllFirst) {
        // For an empty list the condition reads "id NOT IN ()", which SQLite accepts and finds
        // true for every row, so replacing by nothing covers the whole table.
        removeReadable(c, table, kIdKey, fromRow, QStringLiteral("id NOT IN (%1)").arg(placeholders(ids.size())), ids);
        sink.add(table, sql::UpdateKind::remove);
    }
}
} // namespace

models::Script scriptFromRow(const sql::Row& row)
{
    models::Script s;
    s.id = row.integer(QStringLiteral("id"));
    s.label = row.text(QStringLiteral("label"));
    s.lastUpdateTime = QDateTime::fromSecsSinceEpoch(row.integer(QStringLiteral("last_update_time")));
    s.url = row.textOrNull(QStringLiteral("url"));
    s.order = row.integerOrNull(QStringLiteral("order"));
    return s;
}

Columns scriptColumns(const models::Script& s)
{
    return {{QStringLiteral("id"), std::int64_t(s.id)},
            {QStringLiteral("label"), s.label},
            {QStringLiteral("last_update_time"), seconds(s.lastUpdateTime)},
            {QStringLiteral("url"), optText(s.url)},
            {QStringLiteral("order"), optInt(s.order)}};
}

models::ClashProvider clashProviderFromRow(const sql::Row& row)
{
    models::ClashProvider p;
    p.id = row.integer(QStringLiteral("id"));
    const QString kind = row.text(QStringLiteral("kind"));
    // Both kinds are accepted here although queryClashProviders selects only "rule". The removals
    // in putAll pass no kind condition, so they are not limited to that kind. Any other text makes
    // the row unreadable.
    if (kind != QLatin1String("proxy") && kind != QLatin1String("rule"))
        throw models::FormatError(QStringLiteral("Unknown provider kind: %1").arg(kind));
    p.label = row.text(QStringLiteral("label"));
    p.url = row.text(QStringLiteral("url"));
    const auto behavior = row.textOrNull(QStringLiteral("behavior"));
    // The default stands in for a null column only; other text goes to the parser. The format
    // below works alike, with yaml as its default.
    p.behavior = behavior ? models::kRuleProviderBehaviorNames.parse(behavior->toStdString()) : models::RuleProviderBehavior::classical;
    const auto format = row.textOrNull(QStringLiteral("format"));
    p.format = format ? models::kRuleProviderFormatNames.parse(format->toStdString()) : models::RuleProviderFormat::yaml;
    p.order = row.integerOrNull(QStringLiteral("order"));
    return p;
}

Columns clashProviderColumns(const models::ClashProvider& p)
{
    // The record does not keep the kind it was read with, so writing it back stores "rule" in any
    // case.
    return {{QStringLiteral("id"), std::int64_t(p.id)},
            {QStringLiteral("kind"), QStringLiteral("rule")},
            {QStringLiteral("label"), p.label},
            {QStringLiteral("url"), p.url},
            {QStringLiteral("behavior"), models::kRuleProviderBehaviorNames.text(p.behavior)},
            {QStringLiteral("format"), models::kRuleProviderFormatNames.text(p.format)},
            {QStringLiteral("order"), optInt(p.order)}};
}

models::MitmModule mitmModuleFromRow(const sql::Row& row)
{
    models::MitmModule m;
    m.id = row.integer(QStringLiteral("id"));
    m.name = row.text(QStringLiteral("name"));
    m.description = row.text(QStringLiteral("description"));
    m.url = row.textOrNull(QStringLiteral("url"));
    m.enabled = row.boolean(QStringLiteral("enabled"));
    m.order = row.integerOrNull(QStringLiteral("order"));
    // Both maps live in one text column each, and mitmModuleColumns encodes them the opposite way;
    // the two must keep using matching codecs.
    m.arguments = fromStringMap(decodeStringMap(row.text(QStringLiteral("arguments"))));
    m.resources = fromStringMap(decodeStringMap(row.text(QStringLiteral("resources"))));
    m.system = row.textOrNull(QStringLiteral("system"));
    m.scripts = row.integer(QStringLiteral("scripts"));
    m.lastUpdateTime = QDateTime::fromSecsSinceEpoch(row.integer(QStringLiteral("last_update_time")));
    return m;
}

Columns mitmModuleColumns(const models::MitmModule& m)
{
    return {{QStringLiteral("id"), std::int64_t(m.id)},
            {QStringLiteral("name"), m.name},
            {QStringLiteral("description"), m.description},
            {QStringLiteral("url"), optText(m.url)},
            {QStringLiteral("enabled"), std::int64_t(m.enabled ? 1 : 0)},
            {QStringLiteral("order"), optInt(m.order)},
            {QStringLiteral("arguments"), encodeStringMap(toStringMap(m.arguments))},
            {QStringLiteral("resources"), encodeStringMap(toStringMap(m.resources))},
            {QStringLiteral("system"), optText(m.system)},
            {QStringLiteral("scripts"), std::int64_t(m.scripts)},
            {QStringLiteral("last_update_time"), seconds(m.lastUpdateTime)}};
}

std::vector<models::Script> queryScripts(sql::Connection& c)
{
    return readable<models::Script>(c, kScripts, scriptFromRow, {}, {}, kByOrder);
}

// An unreadable row is skipped by readable, so it gives the same empty result as a missing one.
std::optional<models::Script> getScript(sql::Connection& c, qint64 id)
{
    auto rows = readable<models::Script>(c, kScripts, scriptFromRow, QStringLiteral("id = ?"), {std::int64_t(id)});
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

std::vector<models::ClashProvider> queryClashProviders(sql::Connection& c)
{
    // The condition keeps rows of kind "proxy" out of the list, which the row reader alone would
    // let through.
    return readable<models::ClashProvider>(c, kClashProviders, clashProviderFromRow, QStringLiteral("kind = 'rule'"), {}, kByOrder);
}

std::vector<models::MitmModule> queryMitmModules(sql::Connection& c)
{
    return readable<models::MitmModule>(c, kMitmModules, mitmModuleFromRow, {}, {}, kByOrder);
}

void putAllScripts(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::Script>& list, bool replace)
{
    // With replace, the last argument puts the removal after the upserts, so a script that stays
    // is updated in place and never missing in between.
    putAll(c, sink, kScripts, list, scriptColumns, scriptFromRow, replace, false);
}

void putAllClashProviders(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::ClashProvider>& list, bool replace)
{
    // Here a replacing write clears the old rows before it inserts, so a provider that stays is
    // inserted anew rather than updated.
    putAll(c, sink, kClashProviders, list, clashProviderColumns, clashProviderFromRow, replace, true);
}

void putAllMitmModules(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::MitmModule>& list, bool replace)
{
    putAll(c, sink, kMitmModules, list, mitmModuleColumns, mitmModuleFromRow, replace, false);
}

} // namespace kolven::database
