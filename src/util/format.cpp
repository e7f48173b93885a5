/*
 * Turns times, byte counts and hotkeys into short display text. The date helpers cut pieces out of
 * one fixed-width local form, and the byte helpers share one scaling routine and one rounding
 * routine, so their figures agree. Ages come back as a kind and a count rather than as words.
 * Hotkey text joins a modifier prefix to a key label looked up by HID usage, with symbols on macOS
 * and names elsewhere.
 */
#include "util/format.h"

#include "platform/runtime/scheduler.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <span>

namespace kolven::util {

namespace {
// showDate and showTime slice this by position, so changing the pattern means changing their
// offsets too.
QString fullForm(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

QString showFull(const QDateTime& t)
{
    return fullForm(t);
}

QString showDate(const QDateTime& t)
{
    return fullForm(t).left(10);
}

QString showTime(const QDateTime& t)
{
    // Index 10 is the blank after the date, so the result keeps it in front: " 07:08:09".
    return fullForm(t).mid(10, 9);
}

bool isBeforeNow(const QDateTime& t)
{
    // Reads the scheduler's wall clock, not the system's directly. A time equal to now is not
    // before it.
    return t.toMSecsSinceEpoch() < runtime::Scheduler::instance().wallClockMs();
}

Age ageOf(const QDateTime& value, const QDateTime& now)
{
    // A year of 1970 or earlier, such as a zero timestamp gives, is taken as no time at all. An
    // invalid date has year 0 and ends here too.
    if (value.toLocalTime().date().year() <= 1970)
        return {AgeKind::unknown, 0};
    // The difference is in microseconds, as are the divisors below. A value later than now gives a
    // negative difference, passes none of the tests and reads as justNow.
    const std::int64_t d = (now.toMSecsSinceEpoch() - value.toMSecsSinceEpoch()) * 1000;
    const std::int64_t days = d / 86'400'000'000LL;
    if (days >= 365)
        return {AgeKind::yearsAgo, days / 365};
    // Months are 30 days and years 365, both rounded down: 45 days is one month, 364 days is
    // twelve months and 400 days is one year.
    if (days >= 30)
        return {AgeKind::monthsAgo, days / 30};
    if (days >= 1)
        return {AgeKind::daysAgo, days};
    if (const std::int64_t h = d / 3'600'000'000LL; h >= 1)
        return {AgeKind::hoursAgo, h};
    if (const std::int64_t m = d / 60'000'000LL; m >= 1)
        return {AgeKind::minutesAgo, m};
    return {AgeKind::justNow, 0};
}

QString getTimeText(std::optional<std::int64_t> ms)
{
    // A negative running time (the clock was set back) reads as no time at all.
    if (!ms || *ms < 0)
        return QStringLiteral("00:00:00");
    const std::int64_t total = *ms / 1000;
    const std::int64_t hours = total / 3600;
    // Caps the text at three hour digits. Below the cap, two digits are a minimum width: 3,723,000
    // ms gives 01:02:03, and 100 hours gives 100:00:00.
    if (hours >= 1000)
        return QStringLiteral("999:59:59");
    const std::int64_t minutes = (total / 60) % 60;
    const std::int64_t seconds = total % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

QString getDateStringLast2(int n)
{
    // Pads and cuts in one step: 7 gives "07", 12 gives "12" and 123 gives "23".
    return (QStringLiteral("0") + QString::number(n)).right(2);
}

namespace {
// The index is the power of 1024, which bytesShow relies on when it scales a value.
const char* const kByteUnits[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
constexpr int kLastByteUnit = int(std::size(kByteUnits)) - 1;

QString decimalText(double v, int decimals, bool trimZeros)
{
    // Rounded here, half away from zero, so every language rounds a figure alike.
    const double scale = std::pow(10.0, decimals);
    v = std::round(v * scale) / scale;
    // Figures are written with a point in every language, as the panel and the core write them.
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString s = locale.toString(v, 'f', decimals);
    const QString point = locale.decimalPoint();
    // Zeros are cut only behind a decimal point, so 12.50 becomes 12.5 and 12.00 becomes 12, while
    // a whole 100 keeps its zeros.
    if (trimZeros && s.contains(point)) {
        while (s.endsWith(locale.zeroDigit()))
            s.chop(locale.zeroDigit().size());
        if (s.endsWith(point))
            s.chop(point.size());
    }
    // -0.04 rounded to one place is no negative figure.
    if (v == 0 && s.startsWith(locale.negativeSign()))
        s.remove(0, locale.negativeSign().size());
    return s;
}
} // namespace

QString trafficUnitName(TrafficUnit u)
{
    return QString::fromLatin1(kByteUnits[std::clamp(int(u), 0, int(TrafficUnit::TB))]);
}

// Starts in the form's first unit and climbs while the figure is 1024 or more, stopping at its
// last unit. From bytes, 1536 becomes 1.5 KB. It never goes below the first unit, so small amounts
// there show as fractions.
TrafficShow bytesShow(double bytes, const ByteForm& form)
{
    const int last = std::clamp(form.last, 0, kLastByteUnit);
    // Clamped against last, so a first unit beyond the last one falls back to the last.
    int unit = std::clamp(form.first, 0, last);
    // NaN and infinities show as zero.
    double v = std::isfinite(bytes) ? bytes / std::pow(1024.0, unit) : 0.0;
    while (std::fabs(v) >= 1024 && unit < last) {
        v /= 1024;
        ++unit;
    }
    return {decimalText(v, std::clamp(form.decimals, 0, 6), form.trimZeros),
            QString::fromLatin1(kByteUnits[unit])};
}

QString fixed(double v)
{
    return decimalText(v, 1, true);
}

TrafficShow traffic(double bytes)
{
    return bytesShow(bytes);
}

TrafficShow shortTraffic(double bytes)
{
    TrafficShow t = bytesShow(bytes, {.decimals = 0});
    // The unit carries its own blank, so value and unit can be joined directly.
    t.unit.prepend(QLatin1Char(' '));
    return t;
}

namespace {
bool usesMacSymbols(const PlatformInfo& platform)
{
    return platform.name == QLatin1String("macos");
}
} // namespace

// The order comes from the tables, not from the set. Named modifiers each end in "+", the last one
// included, so a key label can follow directly; macOS symbols are run together without a
// separator.
QString modifierParts(const std::set<KeyModifier>& modifiers, const PlatformInfo& platform)
{
    struct Part {
        KeyModifier modifier;
        const char* symbol;
        const char* name;
    };
    static const Part kMacOrder[] = {
        {KeyModifier::fn, "fn", "Fn"},        {KeyModifier::capsLock, "\u21EA", "Caps Lock"},
        {KeyModifier::control, "\u2303", "Ctrl"}, {KeyModifier::alt, "\u2325", "Alt"},
        {KeyModifier::shift, "\u21E7", "Shift"},  {KeyModifier::meta, "\u2318", "Super"},
    };
    static const Part kNamedOrder[] = {
        {KeyModifier::control, "", "Ctrl"}, {KeyModifier::alt, "", "Alt"}, {KeyModifier::shift, "", "Shift"},
        {KeyModifier::meta, "", "Super"},   {KeyModifier::fn, "", "Fn"},   {KeyModifier::capsLock, "", "Caps Lock"},
    };
    const bool mac = usesMacSymbols(platform);
    QString out;
    for (const Part& part : mac ? std::span<const Part>(kMacOrder) : std::span<const Part>(kNamedOrder)) {
        if (!modifiers.contains(part.modifier))
            continue;
        out += mac ? QString::fromUtf8(part.symbol) : QString::fromUtf8(part.name) + QLatin1Char('+');
    }
    return out;
}

namespace {
// A HID usage is keyed with its page in the upper 16 bits, 0x07 for the keyboard and 0x0C for
// consumer controls, so equal usage numbers on the two pages stay apart. kb(0x28) is 0x00070028.
constexpr std::uint32_t kb(std::uint32_t usage) { return 0x00070000u | usage; }
constexpr std::uint32_t consumer(std::uint32_t usage) { return 0x000C0000u | usage; }

// Holds just the keys with a symbol of their own on macOS; for others keyLabel goes on to the
// general table.
const std::map<std::uint32_t, const char*>& macLabels()
{
    static const std::map<std::uint32_t, const char*> t = {
        {kb(0x28), "\u21A9"}, {kb(0x58), "\u2324"}, {kb(0x29), "\u238B"}, {kb(0x2A), "\u232B"},
        {kb(0x4C), "\u2326"}, {kb(0x2B), "\u21E5"}, {kb(0x39), "\u21EA"}, {kb(0x4A), "\u2196"},
        {kb(0x4D), "\u2198"}, {kb(0x4B), "\u21DE"}, {kb(0x4E), "\u21DF"},
    };
    return t;
}

// Letters, digits and function keys have no entry, so keyLabel returns empty text for them and
// hotKeyText uses the caller's fallback label.
const std::map<std::uint32_t, const char*>& generalLabels()
{
    static const std::map<std::uint32_t, const char*> t = {
        {kb(0x28), "Enter"},      {kb(0x58), "Enter"},        {kb(0x29), "Esc"},         {kb(0x2A), "Backspace"},
        {kb(0x4C), "Del"},        {kb(0x49), "Ins"},          {kb(0x2B), "Tab"},         {kb(0x2C), "Space"},
        {kb(0x39), "Caps Lock"},  {kb(0x4A), "Home"},         {kb(0x4D), "End"},         {kb(0x4B), "PgUp"},
        {kb(0x4E), "PgDn"},       {kb(0x46), "PrtSc"},        {kb(0x47), "ScrLk"},       {kb(0x48), "Pause"},
        {kb(0x53), "NumLk"},      {kb(0x65), "Menu"},         {kb(0x52), "\u2191"},      {kb(0x51), "\u2193"},
        {kb(0x50), "\u2190"},     {kb(0x4F), "\u2192"},       {kb(0x2D), "-"},           {kb(0x2E), "="},
        {kb(0x2F), "["},          {kb(0x30), "]"},            {kb(0x31), "\\"},          {kb(0x33), ";"},
        {kb(0x34), "'"},          {kb(0x35), "`"},            {kb(0x36), ","},           {kb(0x37), "."},
        {kb(0x38), "/"},          {kb(0x54), "Num /"},        {kb(0x55), "Num *"},       {kb(0x56), "Num -"},
        {kb(0x57), "Num +"},      {kb(0x63), "Num ."},        {kb(0x67), "Num ="},       {consumer(0xCD), "Play/Pause"},
        {consumer(0xB7), "Stop"}, {consumer(0xB5), "Next Track"}, {consumer(0xB6), "Previous Track"},
        {consumer(0xE2), "Mute"}, {consumer(0xE9), "Volume Up"}, {consumer(0xEA), "Volume Down"},
    };
    return t;
}
} // namespace

QString keyLabel(std::uint32_t hidUsage, const PlatformInfo& platform)
{
    if (usesMacSymbols(platform))
        if (auto it = macLabels().find(hidUsage); it != macLabels().end())
            return QString::fromUtf8(it->second);
    if (auto it = generalLabels().find(hidUsage); it != generalLabels().end())
        return QString::fromUtf8(it->second);
    return {};
}

QString hotKeyText(const std::set<KeyModifier>& modifiers, std::uint32_t hidUsage, const QString& fallbackKeyLabel,
                   const PlatformInfo& platform)
{
    // Control and shift with usage 0x2C on the keyboard page give "Ctrl+Shift+Space" off macOS.
    // The fallback is used only when neither table knows the key.
    QString key = keyLabel(hidUsage, platform);
    if (key.isEmpty())
        key = fallbackKeyLabel;
    return modifierParts(modifiers, platform) + key;
}

} // namespace kolven::util
