#include "util/format.h"
#include "util/shared_helpers.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <tuple>

using namespace kolven::util;

TEST(Format, Traffic)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0B"},         {1023, "1023B"},         {1024, "1KB"},
        {1536, "1.5KB"},   {1048576, "1MB"},        {1610612736, "1.5GB"},
        {1024.0 * 1024 * 1024 * 1024 * 2048, "2048TB"},
    };
    for (const auto& [v, want] : cases)
        EXPECT_EQ(traffic(v).show(), QString::fromUtf8(want)) << v;
    EXPECT_EQ(shortTraffic(1536).show(), QStringLiteral("2 KB"));
    EXPECT_EQ(shortTraffic(512).show(), QStringLiteral("512 B"));
    EXPECT_EQ(fixed(1.0), QStringLiteral("1"));
    EXPECT_EQ(fixed(1.25), QStringLiteral("1.3"));
}

// Figures take the decimal sign of the interface language, which the localisation load makes
// QLocale's default; no grouping sign enters a value.
TEST(Format, TrafficInTheInterfaceLanguage)
{
    const QLocale before;
    const std::tuple<const char*, double, const char*> cases[] = {
        {"ru", 1536, "1,5KB"}, {"fr", 1610612736, "1,5GB"}, {"ja", 1536, "1.5KB"},
        {"es", 1024.0 * 1024 * 1024 * 1024 * 2048, "2048TB"},
    };
    for (const auto& [locale, bytes, want] : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        EXPECT_EQ(traffic(bytes).show(), QString::fromUtf8(want)) << locale;
    }
    QLocale::setDefault(QLocale(QStringLiteral("ru")));
    EXPECT_EQ(fixed(2.0), QStringLiteral("2")) << "no comma is left behind a whole value";
    QLocale::setDefault(before);
}

TEST(Format, DurationsAndDates)
{
    EXPECT_EQ(getTimeText(std::nullopt), QStringLiteral("00:00:00"));
    EXPECT_EQ(getTimeText(3'723'000), QStringLiteral("01:02:03"));
    EXPECT_EQ(getTimeText(360'000'000), QStringLiteral("100:00:00"));
    EXPECT_EQ(getTimeText(3'600'000'000LL), QStringLiteral("999:59:59"));
    EXPECT_EQ(getTimeText(-5000), QStringLiteral("00:00:00"));
    EXPECT_EQ(getDateStringLast2(5), QStringLiteral("05"));
    EXPECT_EQ(getDateStringLast2(12), QStringLiteral("12"));

    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 123), Qt::LocalTime);
    EXPECT_EQ(showFull(t), QStringLiteral("2024-03-05 07:08:09"));
    EXPECT_EQ(showDate(t), QStringLiteral("2024-03-05"));
    EXPECT_EQ(showTime(t), QStringLiteral(" 07:08:09"));
}

TEST(Format, Ages)
{
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        qint64 secondsAgo;
        Age want;
    } cases[] = {
        {59, {AgeKind::justNow, 0}},
        {61 * 60, {AgeKind::hoursAgo, 1}},
        {29 * 86400, {AgeKind::daysAgo, 29}},
        {30 * 86400, {AgeKind::monthsAgo, 1}},
        {364 * 86400, {AgeKind::monthsAgo, 12}},
        {365 * 86400, {AgeKind::yearsAgo, 1}},
        {-3600, {AgeKind::justNow, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ageOf(now.addSecs(-c.secondsAgo), now), c.want) << c.secondsAgo;
    EXPECT_EQ(ageOf(QDateTime::fromMSecsSinceEpoch(0), now).kind, AgeKind::unknown);
}

TEST(Format, HotKeyLabels)
{
    const std::uint32_t kK = 0x0007000E, kEnter = 0x00070028, kInsert = 0x00070049;
    const PlatformInfo mac = PlatformInfo::forMacOS(), named = PlatformInfo::forLinux();
    EXPECT_EQ(hotKeyText({KeyModifier::meta, KeyModifier::shift}, kK, QStringLiteral("K"), mac), QStringLiteral("⇧⌘K"));
    EXPECT_EQ(hotKeyText({KeyModifier::meta, KeyModifier::shift}, kEnter, {}, mac), QStringLiteral("⇧⌘↩"));
    EXPECT_EQ(modifierParts({KeyModifier::meta, KeyModifier::alt, KeyModifier::control}, mac), QStringLiteral("⌃⌥⌘"));
    EXPECT_EQ(keyLabel(kInsert, mac), QStringLiteral("Ins"));
    EXPECT_EQ(keyLabel(0x00070031, mac), QStringLiteral("\\"));
    // Other desktops name the keys, joined by "+", and have no symbols for Enter and the like.
    EXPECT_EQ(hotKeyText({KeyModifier::meta, KeyModifier::shift}, kK, QStringLiteral("K"), named),
              QStringLiteral("Shift+Super+K"));
    EXPECT_EQ(hotKeyText({KeyModifier::alt, KeyModifier::control}, kEnter, {}, named), QStringLiteral("Ctrl+Alt+Enter"));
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
    EXPECT_EQ(getLocalIpAddress(), QStringLiteral("fe80::1"));
    setInterfaceListerForTesting([](bool) {
        return std::vector<InterfaceInfo>{
            {QStringLiteral("utun3"), {}},
            {QStringLiteral("en5"), {QHostAddress(QStringLiteral("::2")), QHostAddress(QStringLiteral("10.0.0.2"))}},
        };
    });
    EXPECT_EQ(getLocalIpAddress(), QStringLiteral("10.0.0.2"));
    setInterfaceListerForTesting([](bool) { return std::vector<InterfaceInfo>{}; });
    EXPECT_EQ(getLocalIpAddress(), QString());
    setInterfaceListerForTesting({});
}

TEST(SharedHelpers, LimitsLayoutAndDelayColours)
{
    EXPECT_EQ(TextInputLimits::policyName(QStringLiteral("a,b,,cdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(TextInputLimits::digitsOnly(QStringLiteral("7a8b9"), 2), QStringLiteral("78"));
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::loose, 400), 1);
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::standard, 400), 2);
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::tight, 400), 3);
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::loose, 1000), 3);
    EXPECT_EQ(getProxiesColumns(ProxiesLayout::tight, 1000), 5);
    EXPECT_EQ(getProfilesColumns(5000, 300, 16), 3);
    EXPECT_EQ(getProfilesColumns(10, 300, 16), 1);
    EXPECT_EQ(delayColorRole(-1), DelayColorRole::error);
    EXPECT_EQ(delayColorRole(599), DelayColorRole::success);
    EXPECT_EQ(delayColorRole(600), DelayColorRole::warning);
}

TEST(SharedHelpers, EmojiPatternFindsFlagsKeycapsAndSequences)
{
    const QString text = QStringLiteral("🇭🇰 HK 1️⃣ 👍🏽 👨‍👩‍👧 #1");
    QStringList found;
    auto it = emojiPattern().globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    EXPECT_EQ(found, (QStringList{QStringLiteral("🇭🇰"), QStringLiteral("1️⃣"), QStringLiteral("👍🏽"),
                                  QStringLiteral("👨‍👩‍👧")}));
}
