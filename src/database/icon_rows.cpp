/*
 * Converts icon sets, icon history entries and cached IP-quality results between structs and table
 * rows, and runs the reads and writes on their three tables. Lists and nested values are stored as
 * JSON text in a single column. Writes report the touched table to the sink, so watchers can learn
 * of the change. The two caches limit themselves as they are written: the icon history by row
 * count, the IP results by age. Their write steps share one transaction, so a trim and its insert
 * take effect together.
 */
#include "database/icon_rows.h"

#include "database/converters.h"
#include "database/row_mapping.h"

#include "models/record_text.h"

#include <cmath>

namespace kolven::database {

namespace {
const QStringList kUrlKey{QStringLiteral("url")};
const QStringList kIpKey{QStringLiteral("ip")};
// The column name is quoted because ORDER is an SQL keyword.
const QString kByPosition = QStringLiteral("\"order\" ASC NULLS LAST, id ASC");

// Date-times are stored as whole seconds; the fraction is dropped.
std::int64_t seconds(std::int64_t ms)
{
    // Rounds down on both sides of zero: 1500 gives 1, -1500 gives -2 and -1 gives -1, where plain
    // division would give -1 and 0 for the last two.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The freshness window of maxAge before nowMs, in stored seconds, both ends included.
std::pair<std::int64_t, std::int64_t> window(std::chrono::milliseconds maxAge, std::int64_t nowMs)
{
    // Both ends are cut to seconds just as the stored times are, so they compare alike. With
    // maxAge 60000 and nowMs 100500 the window is 40 to 100.
    return {seconds(nowMs - maxAge.count()), seconds(nowMs)};
}
} // namespace

nlohmann::ordered_json IconRecord::toJson() const
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["url"] = url.toStdString();
    o["lastAccessed"] = lastAccessed;
    return o;
}

QString IconRecord::toString() const
{
    // The cast picks a definite type for add: std::int64_t and qint64 can be different types of
    // the same width, such as long and long long on 64-bit Linux.
    return models::text::Record("IconRecord").add("url", url).add("lastAccessed", qint64(lastAccessed)).str();
}

nlohmann::ordered_json IpQualityRecord::toJson() const
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["ip"] = ip.toStdString();
    o["quality"] = quality.toJson();
    // Milliseconds here, while the table column holds whole seconds.
    o["checkedAt"] = checkedAt.toMSecsSinceEpoch();
    return o;
}

QString IpQualityRecord::toString() const
{
    return models::text::Record("IpQualityRecord").add("ip", ip).add("quality", quality).add("checkedAt", checkedAt).str();
}

QString encodeIcons(const std::vector<models::IconSetIcon>& icons)
{
    Json a = Json::array();
    for (const auto& icon : icons)
        a.push_back(icon.toJson());
    return compactJson(a);
}

std::vector<models::IconSetIcon> decodeIcons(const QString& text)
{
    const Json a = Json::parse(text.toStdString());
    // Without this test other valid JSON would get through: null would read as an empty list, and
    // an object would be walked by its values.
    if (!a.is_array())
        throw std::runtime_error("expected a JSON array of icons");
    std::vector<models::IconSetIcon> out;
    out.reserve(a.size());
    for (const auto& e : a)
        out.push_back(models::IconSetIcon::fromJson(e));
    return out;
}

models::IconSet iconSetFromRow(const sql::Row& row)
{
    models::IconSet s;
    s.id = row.integer(QStringLiteral("id"));
    s.name = row.text(QStringLiteral("name"));
    s.url = row.text(QStringLiteral("url"));
    s.icons = decodeIcons(row.text(QStringLiteral("icons")));
    // A NULL leaves lastUpdateTime invalid, which iconSetColumns writes back as NULL, so a set
    // that was never updated survives the round trip.
    if (const auto t = row.integerOrNull(QStringLiteral("last_update_time")))
        s.lastUpdateTime = QDateTime::fromSecsSinceEpoch(*t);
    s.order = row.integerOrNull(QStringLiteral("order"));
    return s;
}

// Milliseconds of the update time are lost on saving, so a set read back can differ from the one
// in memory by less than a second.
Columns iconSetColumns(const models::IconSet& s, std::optional<qint64> order)
{
    return {{QStringLiteral("id"), std::int64_t(s.id)},
            {QStringLiteral("name"), s.name},
            {QStringLiteral("url"), s.url},
            {QStringLiteral("icons"), encodeIcons(s.icons)},
            {QStringLiteral("last_update_time"),
             s.lastUpdateTime.isValid() ? sql::Value(seconds(s.lastUpdateTime.toMSecsSinceEpoch())) : sql::null()},
            {QStringLiteral("order"), optInt(order ? order : s.order)}};
}

IconRecord iconRecordFromRow(const sql::Row& row)
{
    return {row.text(QStringLiteral("url")), row.integer(QStringLiteral("last_accessed"))};
}

IpQualityRecord ipQualityFromRow(const sql::Row& row)
{
    IpQualityRecord r;
    r.ip = row.text(QStringLiteral("ip"));
    r.quality = models::IpQuality::fromJson(decodeJsonMap(row.text(QStringLiteral("quality"))));
    r.checkedAt = QDateTime::fromSecsSinceEpoch(row.integer(QStringLiteral("checked_at")));
    return r;
}

std::vector<models::IconSet> queryIconSets(sql::Connection& c)
{
    return readable<models::IconSet>(c, kIconSets, iconSetFromRow, {}, {}, kByPosition);
}

void putIconSet(sql::Connection& c, sql::UpdateSink& sink, const models::IconSet& set, std::optional<qint64> order)
{
    putRow(c, kIconSets, kIdKey, iconSetColumns(set, order));
    sink.add(kIconSets, sql::UpdateKind::update);
}

void putAllIconSets(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::IconSet>& sets)
{
    // The lambda is needed because a default argument is not part of a function's type, so
    // iconSetColumns itself could not be called with the set alone.
    putRecords(c, sink, kIconSets, kIdKey, sets, [](const models::IconSet& s) { return iconSetColumns(s); });
}

void deleteIconSet(sql::Connection& c, sql::UpdateSink& sink, qint64 id)
{
    removeWhere(c, kIconSets, QStringLiteral("id = ?"), {std::int64_t(id)});
    // Reported even when no row had this id.
    sink.add(kIconSets, sql::UpdateKind::remove);
}

void putIconRecord(sql::Connection& c, sql::UpdateSink& sink, const QString& url, std::int64_t nowMs)
{
    c.transaction([&] {
        // last_accessed keeps full milliseconds, unlike the whole-second times of the other two
        // tables, so uses within the same second still sort in order.
        putRow(c, kIconRecords, kUrlKey, {{QStringLiteral("url"), url}, {QStringLiteral("last_accessed"), nowMs}});
        sink.add(kIconRecords, sql::UpdateKind::update);
        // Counted after the insert, so the new entry is included. With 1003 rows the 3 least
        // recently used are removed.
        const auto count = countRows(c, kIconRecords);
        if (count > kIconHistoryLimit) {
            removeWhere(c, kIconRecords,
                        QStringLiteral("url IN (SELECT url FROM icon_records ORDER BY last_accessed ASC LIMIT ?)"),
                        {std::int64_t(count - kIconHistoryLimit)});
            sink.add(kIconRecords, sql::UpdateKind::remove);
        }
    });
}

std::vector<IconRecord> queryIconRecords(sql::Connection& c)
{
    return readable<IconRecord>(c, kIconRecords, iconRecordFromRow, {}, {}, QStringLiteral("last_accessed DESC"));
}

void deleteIconRecord(sql::Connection& c, sql::UpdateSink& sink, const QString& url)
{
    removeWhere(c, kIconRecords, QStringLiteral("url = ?"), {url});
    sink.add(kIconRecords, sql::UpdateKind::remove);
}

void putIpQuality(sql::Connection& c, sql::UpdateSink& sink, const models::IpQuality& quality, const QDateTime& checkedAt,
                  std::chrono::milliseconds maxAge, std::int64_t nowMs)
{
    const auto [from, to] = window(maxAge, nowMs);
    c.transaction([&] {
        // Watchers hear of a removal only if a row really went.
        if (removeWhere(c, kIpQualities, QStringLiteral("NOT (checked_at BETWEEN ? AND ?)"), {from, to}) > 0)
            sink.add(kIpQualities, sql::UpdateKind::remove);
        // Stored after the purge, so this result is kept even if its own checkedAt lies outside
        // the window; freshIpQuality would then not return it.
        putRow(c, kIpQualities, kIpKey,
               {{QStringLiteral("ip"), quality.ip},
                {QStringLiteral("quality"), compactJson(quality.toJson())},
                {QStringLiteral("checked_at"), seconds(checkedAt.toMSecsSinceEpoch())}});
        sink.add(kIpQualities, sql::UpdateKind::update);
    });
}

std::optional<IpQualityRecord> freshIpQuality(sql::Connection& c, const QString& ip, std::chrono::milliseconds maxAge,
                                              std::int64_t nowMs)
{
    const auto [from, to] = window(maxAge, nowMs);
    // The age is tested again on reading, because expired rows stay in the table until the next
    // putIpQuality.
    auto rows = readable<IpQualityRecord>(c, kIpQualities, ipQualityFromRow, QStringLiteral("ip = ? AND checked_at BETWEEN ? AND ?"),
                                          {ip, from, to});
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

} // namespace kolven::database
