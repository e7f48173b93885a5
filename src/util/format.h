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
    [[nodiscard]] QString show() const { return value + unit; }
    friend bool operator==(const TrafficShow&, const TrafficShow&) = default;
};
[[nodiscard]] TrafficShow traffic(double bytes);
[[nodiscard]] TrafficShow shortTraffic(double bytes);
// One decimal, dropped when zero: 1.0 → "1", 1.25 → "1.3".
[[nodiscard]] QString fixed(double v);
// The locale's short compact form (1.2K, 3.4M); the formatter is made once, for the locale
// current at first use.
[[nodiscard]] QString compactNumber(std::int64_t v);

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
