/*
 * Checks how amounts, durations, dates, ages and hot keys are written as text, then a few shared
 * helpers for addresses, layout, input limits and emoji. Larger sets of cases are tables: a row
 * struct feeds a parameterised fixture, and CaseName turns the row's name into the test's name.
 * The remaining tests compare literal inputs and results directly. The default locale and the
 * interface lister are shared by the whole process, so tests that set them also reset them before
 * they end.
 */
#include "util/format.h"
#include "util/shared_helpers.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

using namespace kolven::util;

namespace {

constexpr double kTB = 1024.0 * 1024 * 1024 * 1024;
// Starting at KB means that even zero is written in KB, and without trimming both decimals stay: 0
// gives "0.00 KB".
constexpr ByteForm kSupportForm{.first = kByteUnitKB, .last = kByteUnitEB, .decimals = 2, .trimZeros = false};
// Equal first and last units pin the unit whatever the size: 1073741823 bytes are 1023.999999 MB
// and read "1024.0 MB", not 1 GB.
constexpr ByteForm kMebibyteForm{.first = kByteUnitMB, .last = kByteUnitMB, .decimals = 1, .trimZeros = false};
constexpr ByteForm kGibibyteForm{.first = kByteUnitGB, .last = kByteUnitGB, .decimals = 2, .trimZeros = false};

struct ByteAmount {
    const char* name;
    const char* locale;
    double bytes;
    ByteForm form;
    const char* spaced; // value, blank, unit
    friend void PrintTo(const ByteAmount& c, std::ostream* os) { *os << c.name; }
};

// The default locale is the process's: every case puts it back.
class FormatByteAmount : public ::testing::TestWithParam<ByteAmount> {
protected:
    void TearDown() override { QLocale::setDefault(m_before); }

private:
    // A default-constructed QLocale takes the current default, and the fixture is built before the
    // test body runs, so this holds the locale from before the case changed it.
    const QLocale m_before;
};

} // namespace

// Every byte figure of the application, in each form it is written in: the amount scaled by
// 1024 from the form's first unit to its last, rounded half away from zero, with a point in
// every interface language.
TEST_P(FormatByteAmount, ReadsInItsForm)
{
    const ByteAmount& c = GetParam();
    // Set before formatting, so that a decimal comma taken from ru, fr or es would show up as a
    // mismatch.
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(bytesShow(c.bytes, c.form).spaced(), QString::fromUtf8(c.spaced));
}

// An empty form uses ByteForm's own defaults. The unit is chosen before rounding: 1048575 / 1024
// is 1023.999, which rounds to "1024 KB" and does not become 1 MB. 1280 bytes are exactly 1.25 KB,
// a true tie, so "1.3 KB" tells half away from zero from half to even, which would give 1.2. -10
// bytes in KB are about -0.0098 and round to zero, where the sign must go.
INSTANTIATE_TEST_SUITE_P(
    Format, FormatByteAmount,
    ::testing::Values(
        ByteAmount{"zero", "en", 0, {}, "0 B"},
        ByteAmount{"just under a kilobyte", "en", 1023, {}, "1023 B"},
        ByteAmount{"one kilobyte", "en", 1024, {}, "1 KB"},
        ByteAmount{"a kilobyte and a half", "en", 1536, {}, "1.5 KB"},
        ByteAmount{"trailing zero and point dropped", "en", 1075, {}, "1 KB"}, // 1.05 KB
        ByteAmount{"half away from zero", "en", 1024 * 1.25, {}, "1.3 KB"},
        ByteAmount{"rounds up without moving to the next unit", "en", 1048575, {}, "1024 KB"},
        ByteAmount{"gigabytes", "en", 1610612736, {}, "1.5 GB"},
        ByteAmount{"terabytes are the last unit", "en", 2048 * kTB, {}, "2048 TB"},
        ByteAmount{"negative keeps its sign", "en", -1536, {}, "-1.5 KB"},
        ByteAmount{"never minus zero", "en", -10, {.first = 1}, "0 KB"},
        ByteAmount{"not a number", "en", std::nan(""), {}, "0 B"},
        ByteAmount{"infinity", "en", std::numeric_limits<double>::infinity(), {}, "0 B"},
        ByteAmount{"ru point", "ru", 1536, {}, "1.5 KB"},
        ByteAmount{"fr point", "fr", 1610612736, {}, "1.5 GB"},
        ByteAmount{"es point", "es", 1536, {}, "1.5 KB"},
        ByteAmount{"ja point", "ja", 1536, {}, "1.5 KB"},
        ByteAmount{"ko point", "ko", 1536, {}, "1.5 KB"},
        ByteAmount{"zh_CN point", "zh_CN", 1536, {}, "1.5 KB"},
        ByteAmount{"ru whole kilobytes", "ru", 2 * 1024.0, {}, "2 KB"},
        ByteAmount{"support form zero", "en", 0, kSupportForm, "0.00 KB"},
        ByteAmount{"support form keeps zeros", "en", 1536, kSupportForm, "1.50 KB"},
        ByteAmount{"support form ru", "ru", 5 * 1024.0 * 1024 * 1024, kSupportForm, "5.00 GB"},
        ByteAmount{"support form petabytes", "en", 1024 * kTB, kSupportForm, "1.00 PB"},
        ByteAmount{"support form exabytes are the last unit", "en", 4096.0 * 1024 * 1024 * kTB, kSupportForm, "4096.00 EB"},
        ByteAmount{"mebibyte form stays in MB", "en", 1073741823, kMebibyteForm, "1024.0 MB"},
        ByteAmount{"gibibyte form", "en", 1073741824, kGibibyteForm, "1.00 GB"},
        ByteAmount{"gibibyte form fr", "fr", 200 * 1073741824.0, kGibibyteForm, "200.00 GB"}),
    kolven::case_tables::CaseName());

// The long and the short traffic forms, and a rate.
TEST(Format, TrafficAndRates)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en")));
    EXPECT_EQ(traffic(1536).show(), QStringLiteral("1.5KB"));
    EXPECT_EQ(traffic(0).show(), QStringLiteral("0B"));
    // The short form has no decimals and puts a blank before the unit, while the long form above
    // has none: 1.5 KB becomes "2 KB".
    EXPECT_EQ(shortTraffic(1536).show(), QStringLiteral("2 KB"));
    EXPECT_EQ(shortTraffic(512).show(), QStringLiteral("512 B"));
    // An exact tie at 2.5 goes up to 3; rounding half to even would give 2.
    EXPECT_EQ(shortTraffic(2.5 * 1024).show(), QStringLiteral("3 KB"));
    EXPECT_EQ(perSecond(traffic(1536).show()), QStringLiteral("1.5KB/s"));
    EXPECT_EQ(trafficUnitName(TrafficUnit::TB), QStringLiteral("TB"));
    EXPECT_EQ(fixed(1.25), QStringLiteral("1.3"));
    // A failed EXPECT_EQ does not leave the test, so this line is still reached after a mismatch.
    QLocale::setDefault(before);
}

TEST(Format, DurationsAndDates)
{
    EXPECT_EQ(getTimeText(std::nullopt), QStringLiteral("00:00:00"));
    // The input is in milliseconds: 3723 s are 3600 + 2 * 60 + 3.
    EXPECT_EQ(getTimeText(3'723'000), QStringLiteral("01:02:03"));
    // Hours are not carried into days, so 360000 s read as 100 hours and the field grows to three
    // digits.
    EXPECT_EQ(getTimeText(360'000'000), QStringLiteral("100:00:00"));
    // 3600000 s would be 1000 hours; the text stops at the largest three-digit value instead.
    // Negative durations stop at zero in the same way.
    EXPECT_EQ(getTimeText(3'600'000'000LL), QStringLiteral("999:59:59"));
    EXPECT_EQ(getTimeText(-5000), QStringLiteral("00:00:00"));
    EXPECT_EQ(getDateStringLast2(5), QStringLiteral("05"));
    EXPECT_EQ(getDateStringLast2(12), QStringLiteral("12"));

    // The 123 ms must not appear in any of the texts. Local time is used for building the value,
    // so the expected hours hold in whatever zone the test runs.
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 123), Qt::LocalTime);
    EXPECT_EQ(showFull(t), QStringLiteral("2024-03-05 07:08:09"));
    EXPECT_EQ(showDate(t), QStringLiteral("2024-03-05"));
    // The leading blank belongs to the result: the date text followed by the time text equals the
    // full text.
    EXPECT_EQ(showTime(t), QStringLiteral(" 07:08:09"));
}

namespace {

// A fixed moment in UTC keeps the ages independent of the clock and of daylight saving changes.
const QDateTime kAgesNow(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

struct AgeCase {
    const char* name;
    qint64 secondsAgo;
    Age want;
    friend void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }
};

class FormatAge : public ::testing::TestWithParam<AgeCase> { };

} // namespace

TEST_P(FormatAge, CountsTheLargestWholeUnit)
{
    // The age is subtracted from the fixed moment, so a negative secondsAgo gives a time in the
    // future.
    EXPECT_EQ(ageOf(kAgesNow.addSecs(-GetParam().secondsAgo), kAgesNow), GetParam().want);
}

// Remainders are dropped: 61 minutes are 1 hour. A month counts as 30 days and a year as 365, so
// 364 / 30 gives 12 months, and one day more switches to a year.
INSTANTIATE_TEST_SUITE_P(Format, FormatAge,
                         ::testing::Values(AgeCase{"under a minute", 59, {AgeKind::justNow, 0}},
                                           AgeCase{"an hour", 61 * 60, {AgeKind::hoursAgo, 1}},
                                           AgeCase{"29 days", 29 * 86400, {AgeKind::daysAgo, 29}},
                                           AgeCase{"30 days are a month", 30 * 86400, {AgeKind::monthsAgo, 1}},
                                           AgeCase{"364 days are 12 months", 364 * 86400, {AgeKind::monthsAgo, 12}},
                                           AgeCase{"365 days are a year", 365 * 86400, {AgeKind::yearsAgo, 1}},
                                           AgeCase{"in the future", -3600, {AgeKind::justNow, 0}}),
                         kolven::case_tables::CaseName());

TEST(Format, AgeOfTheEpochIsUnknown)
{
    // Zero milliseconds mean that no time is known; plain subtraction would report some 55 years.
    EXPECT_EQ(ageOf(QDateTime::fromMSecsSinceEpoch(0), kAgesNow).kind, AgeKind::unknown);
}

TEST(Format, HotKeyLabels)
{
    const std::uint32_t kK = 0x0007000E, kEnter = 0x00070028, kInsert = 0x00070049;
    const PlatformInfo mac = PlatformInfo::forMacOS(), named = PlatformInfo::forLinux();
    // Modifiers come out in a fixed order, not in the order of the braces: meta is listed first
    // here but is written after shift.
    EXPECT_EQ(hotKeyText({KeyModifier::meta, KeyModifier::shift}, kK, QStringLiteral("K"), mac), QStringLiteral("⇧⌘K"));
    // With an empty label the key's text is found from its code alone.
    EXPECT_EQ(hotKeyText({KeyModifier::meta, KeyModifier::shift}, kEnter, {}, mac), QStringLiteral("⇧⌘↩"));
    EXPECT_EQ(modifierParts({KeyModifier::meta, KeyModifier::alt, KeyModifier::control}, mac), QStringLiteral("⌃⌥⌘"));
    EXPECT_EQ(keyLabel(kInsert, mac), QStringLiteral("Ins"));
    EXPECT_EQ(keyLabel(0x00070031, mac), QStringLiteral("\\"));
    // Other desktops name the keys, joined by "+", and have no symbols for Enter and the like.
    EXPECT_EQ(hotKeyText({KeyModifier::meta, KeyModifier::shift}, kK, QStringLiteral("K"), named),
              QStringLiteral("Shift+Super+K"));
    EXPECT_EQ(hotKeyText({KeyModifier::alt, KeyModifier::control}, kEnter, {}, named), QStringLiteral("Ctrl+Alt+Enter"));
    // Without modifiers the result is empty, with no stray "+".
    EXPECT_EQ(modifierParts({}, named), QString());
}

TEST(SharedHelpers, LocalAddressPrefersWifiThenIPv4)
{
    setInterfaceListerForTesting([](bool) {
        return std::vector<InterfaceInfo>{
            {QStringLiteral("en1"), {QHostAddress(QStringLiteral("192.168.1.5"))}},
            {QStringLiteral("en0"), {QHostAddress(QStringLiteral("fe80::1"))}},
        };
    });
    // The interface is chosen before the address family: en0 wins with an IPv6 address although
    // en1 is listed first and has an IPv4 one.
    EXPECT_EQ(getLocalIpAddress(), QStringLiteral("fe80::1"));
    setInterfaceListerForTesting([](bool) {
        return std::vector<InterfaceInfo>{
            {QStringLiteral("utun3"), {}},
            {QStringLiteral("en5"), {QHostAddress(QStringLiteral("::2")), QHostAddress(QStringLiteral("10.0.0.2"))}},
        };
    });
    // An interface without addresses is passed over, and within en5 the IPv4 address wins although
    // it is listed second.
    EXPECT_EQ(getLocalIpAddress(), QStringLiteral("10.0.0.2"));
    setInterfaceListerForTesting([](bool) { return std::vector<InterfaceInfo>{}; });
    EXPECT_EQ(getLocalIpAddress(), QString());
    // The lister stays set between calls, so it is cleared here; otherwise later tests in the same
    // process would still see an empty interface list.
    setInterfaceListerForTesting({});
}

TEST(SharedHelpers, LimitsLayoutAndDelayColours)
{
    // Commas are removed before the cut: "abcdef" is cut to "abc", whereas cutting first would
    // leave "a,b" and then just "ab". The digits below work alike, "789" giving "78".
    EXPECT_EQ(TextInputLimits::policyName(QStringLiteral("a,b,,cdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(TextInputLimits::digitsOnly(QStringLiteral("7a8b9"), 2), QStringLiteral("78"));
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::loose, 400), 1);
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::standard, 400), 2);
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::tight, 400), 3);
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::loose, 1000), 3);
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::tight, 1000), 5);
    // 5000 has room for far more than three columns of 300, so this shows the upper bound; the
    // next line shows that a width too small for one column still gives 1.
    EXPECT_EQ(getProfilesColumns(5000, 300, 16), 3);
    EXPECT_EQ(getProfilesColumns(10, 300, 16), 1);
    EXPECT_EQ(delayColorRole(-1), DelayColorRole::error);
    // 599 and 600 sit on either side of the boundary between success and warning; a negative delay
    // is an error.
    EXPECT_EQ(delayColorRole(599), DelayColorRole::success);
    EXPECT_EQ(delayColorRole(600), DelayColorRole::warning);
}

TEST(SharedHelpers, EmojiPatternFindsFlagsKeycapsAndSequences)
{
    // The trailing "#1" must not match, although the same digit does match as part of a keycap.
    // The skin tone and the joined family must each come back as one match, not as their separate
    // emoji.
    const QString text = QStringLiteral("🇭🇰 HK 1️⃣ 👍🏽 👨‍👩‍👧 #1");
    QStringList found;
    auto it = emojiPattern().globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    EXPECT_EQ(found, (QStringList{QStringLiteral("🇭🇰"), QStringLiteral("1️⃣"), QStringLiteral("👍🏽"),
                                  QStringLiteral("👨‍👩‍👧")}));
}
