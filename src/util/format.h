#pragma once

#include "util/platform_info.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

namespace kolven::util {

// Date and time texts, on the local time of the value.
[[nodiscard]] QString showFull(const QDateTime& t); // 2024-03-05 07:08:09
[[nodiscard]] QString showDate(const QDateTime& t); // 2024-03-05
[[nodiscard]] QString showTime(const QDateTime& t); // " 07:08:09"
[[nodiscard]] bool isBeforeNow(const QDateTime& t);

// The age of a value as the message it reads as; the text itself comes from the catalogue.
enum class AgeKind { unknown, justNow, minutesAgo, hoursAgo, daysAgo, monthsAgo, yearsAgo };
struct Age {
    AgeKind kind = AgeKind::unknown;
    std::int64_t count = 0;
    friend bool operator==(const Age&, const Age&) = default;
};
[[nodiscard]] Age ageOf(const QDateTime& value, const QDateTime& now);

// Running time as hours:minutes:seconds; absent gives "00:00:00", 1000 hours or more "999:59:59".
[[nodiscard]] QString getTimeText(std::optional<std::int64_t> ms);
// The two-digit form: "0" + n, keeping the last two characters.
[[nodiscard]] QString getDateStringLast2(int n);

enum class TrafficUnit { B, KB, MB, GB, TB };
[[nodiscard]] QString trafficUnitName(TrafficUnit u);

struct TrafficShow {
    QString value;
    QString unit;
    // Value and unit as they stand ("1.5KB"; the short form's unit carries its blank: "2 KB").
    [[nodiscard]] QString show() const { return value + unit; }
    // Value, one blank, unit ("1.5 KB"): the dashboard's and the panel's figures.
    [[nodiscard]] QString spaced() const { return value + QLatin1Char(' ') + unit.trimmed(); }
    friend bool operator==(const TrafficShow&, const TrafficShow&) = default;
};

// Every byte amount the application writes goes through one form: the amount is expressed in
// `first` (B, KB, MB, ... EB by position), then divided by 1024 while it is at least 1024 and
// `last` is not reached. The value has `decimals` places, rounded half away from zero, with
// trailing zeros and the point dropped when `trimZeros`. The decimal sign is "." in every
// language.
// A negative amount keeps its sign and is scaled by its size; a value that is no number reads 0.
struct ByteForm {
    int first = 0;
    int last = int(TrafficUnit::TB);
    int decimals = 1;
    bool trimZeros = true;
};
inline constexpr int kByteUnitKB = 1;
inline constexpr int kByteUnitMB = 2;
inline constexpr int kByteUnitGB = 3;
inline constexpr int kByteUnitEB = 6;
[[nodiscard]] TrafficShow bytesShow(double bytes, const ByteForm& form = {});
// Up to one decimal, unit without a blank: 1536 → 1.5KB.
[[nodiscard]] TrafficShow traffic(double bytes);
// A whole number, the unit after a blank: 1536 → 2 KB.
[[nodiscard]] TrafficShow shortTraffic(double bytes);
// A rate: an amount followed by "/s".
[[nodiscard]] inline QString perSecond(const QString& amount) { return amount + QStringLiteral("/s"); }
// One decimal, dropped when zero: 1.0 → "1", 1.25 → "1.3".
[[nodiscard]] QString fixed(double v);

// Hot-key labels. Keys are USB HID usages (page in the high 16 bits, usage in the low). macOS
// writes its symbols without separators (⇧⌘K); other desktops name the keys, joined by "+"
// (Ctrl+Shift+K), as their own menus do.
enum class KeyModifier { alt, capsLock, control, fn, meta, shift };
[[nodiscard]] QString modifierParts(const std::set<KeyModifier>& modifiers,
                                    const PlatformInfo& platform = PlatformInfo::current());
// On macOS its symbol, else the general name; empty when the key has neither.
[[nodiscard]] QString keyLabel(std::uint32_t hidUsage, const PlatformInfo& platform = PlatformInfo::current());
// The modifiers followed by the key label: ⇧⌘K on macOS, Ctrl+Shift+K elsewhere.
[[nodiscard]] QString hotKeyText(const std::set<KeyModifier>& modifiers, std::uint32_t hidUsage,
                                 const QString& fallbackKeyLabel = {},
                                 const PlatformInfo& platform = PlatformInfo::current());

} // namespace kolven::util
