#pragma once

#include "database/row_helpers.h"

#include "models/icon_set.h"
#include "models/ip_quality.h"

#include <chrono>

namespace kolven::database {

inline const QString kIconSets = QStringLiteral("icon_sets");
inline const QString kIconRecords = QStringLiteral("icon_records");
inline const QString kIpQualities = QStringLiteral("ip_qualities");
inline constexpr std::int64_t kIconHistoryLimit = 1000;

// One entry of the icon picker's history: lastAccessed in milliseconds since the epoch.
struct IconRecord {
    QString url;
    std::int64_t lastAccessed = 0;

    [[nodiscard]] nlohmann::ordered_json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const IconRecord&, const IconRecord&) = default;
};

// The cached result of one IP-quality lookup; checkedAt at whole seconds, local time.
struct IpQualityRecord {
    QString ip;
    models::IpQuality quality;
    QDateTime checkedAt;

    [[nodiscard]] nlohmann::ordered_json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const IpQualityRecord&, const IpQualityRecord&) = default;
};

// The icons column: a JSON array of {"name", "url"} objects; damaged text raises, so the row is
// skipped by the list reads.
[[nodiscard]] QString encodeIcons(const std::vector<models::IconSetIcon>& icons);
[[nodiscard]] std::vector<models::IconSetIcon> decodeIcons(const QString& text);

[[nodiscard]] models::IconSet iconSetFromRow(const sql::Row& row);
// Every column, a missing update time as NULL; order: a given position wins over the set's own.
[[nodiscard]] Columns iconSetColumns(const models::IconSet& set, std::optional<qint64> order = std::nullopt);
[[nodiscard]] IconRecord iconRecordFromRow(const sql::Row& row);
[[nodiscard]] IpQualityRecord ipQualityFromRow(const sql::Row& row);

// Icon sets ordered by position (numbered first), then id; unreadable rows skipped.
[[nodiscard]] std::vector<models::IconSet> queryIconSets(sql::Connection& c);
void putIconSet(sql::Connection& c, sql::UpdateSink& sink, const models::IconSet& set, std::optional<qint64> order = std::nullopt);
void putAllIconSets(sql::Connection& c, sql::UpdateSink& sink, const std::vector<models::IconSet>& sets);
void deleteIconSet(sql::Connection& c, sql::UpdateSink& sink, qint64 id);

// Marks the icon address as used at nowMs and trims the history to the 1000 most recently used.
void putIconRecord(sql::Connection& c, sql::UpdateSink& sink, const QString& url, std::int64_t nowMs);
// Most recently used first.
[[nodiscard]] std::vector<IconRecord> queryIconRecords(sql::Connection& c);
void deleteIconRecord(sql::Connection& c, sql::UpdateSink& sink, const QString& url);

// Drops every cached result not checked within maxAge of nowMs (the future included), then stores
// the result under its address.
void putIpQuality(sql::Connection& c, sql::UpdateSink& sink, const models::IpQuality& quality, const QDateTime& checkedAt,
                  std::chrono::milliseconds maxAge, std::int64_t nowMs);
// The cached result of the address when checked within maxAge of nowMs, both ends included.
[[nodiscard]] std::optional<IpQualityRecord> freshIpQuality(sql::Connection& c, const QString& ip,
                                                            std::chrono::milliseconds maxAge, std::int64_t nowMs);

} // namespace kolven::database
