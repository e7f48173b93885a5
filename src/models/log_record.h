#pragma once

#include "models/json_fields.h"
#include "models/patch_clash_config.h"

#include <QDateTime>
#include <QString>

namespace kolven::models {

// One line of the log view, from the core or the application's own logger. The time is the
// moment the application received the line, never what the core wrote.
struct Log {
    LogLevel logLevel = LogLevel::info;
    QString payload;
    QString dateTime;

    // "LogLevel" and "Payload" are capitalised as the core sends them; a level the application
    // does not know reads as info, so one odd line does not cost the rest of the stream.
    [[nodiscard]] static Log fromJson(const json::Json& o);
    // An application line at level info, stamped now.
    [[nodiscard]] static Log app(const QString& payload);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const Log&, const Log&) = default;
};

// The current local time as "yyyy-MM-dd HH:mm:ss".
[[nodiscard]] QString logDateTimeNow();
// A moment in the same form.
[[nodiscard]] QString logDateTimeText(const QDateTime& at);

} // namespace kolven::models
