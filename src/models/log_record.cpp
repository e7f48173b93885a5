#include "models/log_record.h"

#include "models/record_text.h"
#include "platform/runtime/wall_clock.h"

#include <QDateTime>

namespace kolven::models {

QString logDateTimeNow() { return runtime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

Log Log::fromJson(const Json& o)
{
    json::requireObject(o, "log");
    Log l;
    l.logLevel = json::lenientEnumField(o, "LogLevel", kLogLevelNames).value_or(LogLevel::info);
    l.payload = json::text(o, "Payload");
    l.dateTime = logDateTimeNow();
    return l;
}

Log Log::app(const QString& payload) { return {LogLevel::info, payload, logDateTimeNow()}; }

Json Log::toJson() const
{
    Json o = Json::object();
    o["LogLevel"] = kLogLevelNames.name(logLevel);
    o["Payload"] = json::str(payload);
    o["dateTime"] = json::str(dateTime);
    return o;
}

QString Log::toString() const
{
    return text::Record("Log")
        .add("logLevel", enumText("LogLevel", kLogLevelNames, logLevel))
        .add("payload", payload)
        .add("dateTime", dateTime)
        .str();
}

} // namespace kolven::models
