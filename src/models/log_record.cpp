/*
 * Ties the three members of Log to their JSON keys through one field table, and makes the
 * timestamp text that parsed and application-made lines both carry.
 */
#include "models/log_record.h"

#include "models/record_fields.h"
#include "platform/runtime/wall_clock.h"

#include <QDateTime>

namespace kolven::models {

QString logDateTimeText(const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString logDateTimeNow() { return logDateTimeText(runtime::currentDateTime()); }

namespace {

// The dateTime lambda ignores its Json argument, so parsing one document twice can give records
// that compare unequal.
const fieldtable::LazyRecordFields<Log> kLogFields {[] {
    return fieldtable::RecordFields<Log> {"Log", "log", {
        {"LogLevel", &Log::logLevel, kLogLevelNames, "LogLevel", fieldtable::Need::lenient},
        {"Payload", &Log::payload},
        {"dateTime", &Log::dateTime, [](const Json&) { return logDateTimeNow(); }},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(Log, kLogFields)

Log Log::app(const QString& payload) { return {LogLevel::info, payload, logDateTimeNow()}; }

} // namespace kolven::models
