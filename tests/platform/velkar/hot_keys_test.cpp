#include "platform/velkar/hot_keys.h"
#include "platform/velkar/velkar_lib.h"
#include "velkar_test_init.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace kolven::velkar;
using kolven::runtime::blockOn;

namespace {
constexpr std::uint32_t kKeyV = 0x00070019;
constexpr std::uint32_t kKeyF5 = 0x0007003E;
} // namespace

TEST(HotKeys, HidUsagesMapToEvdevCodes)
{
    const struct {
        std::uint32_t usage;
        std::optional<std::uint32_t> evdev;
    } cases[] = {
        {0x00070004, 30}, {kKeyV, 47}, {0x0007001D, 44}, {0x0007001E, 2}, {0x00070027, 11}, {0x00070028, 28},
        {0x0007002C, 57}, {kKeyF5, 63}, {0x00070045, 88}, {0x00070052, 103},
        {0x00070003, std::nullopt}, {0x00070053, std::nullopt}, {0x000C0019, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evdevCodeForHidUsage(c.usage), c.evdev) << std::hex << c.usage;
}

TEST(HotKeys, WithoutADisplayEveryKeyFails)
{
    test_support::ensureVelkarInit();
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", "");
    auto keys = HotKeys::createDetached();
    const auto failures = blockOn(keys->setHotKeys({{3, kKeyV, {HotKeyModifier::control}}, {7, kKeyF5, {HotKeyModifier::alt}}}));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].id, 3u);
    EXPECT_EQ(failures[1].id, 7u);
    EXPECT_FALSE(failures[0].message.isEmpty());
    EXPECT_THROW(keys->requireEvents(), VelkarError);
    EXPECT_TRUE(blockOn(keys->setHotKeys({})).empty());
    qputenv("DISPLAY", saved);
}

TEST(HotKeys, GrabsUnderXvfbAndReportsTakenCombinations)
{
    if (QFileInfo(QStringLiteral("/usr/bin/Xvfb")).exists() == false)
        GTEST_SKIP() << "Xvfb is not installed";
    test_support::ensureVelkarInit();
    const QString display = QStringLiteral(":%1").arg(90 + QCoreApplication::applicationPid() % 9);
    QProcess xvfb;
    xvfb.start(QStringLiteral("/usr/bin/Xvfb"), {display, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted());
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i)
        QThread::msleep(50); // waiting for a real X server, not for our own timing
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.toLatin1());

    auto first = HotKeys::createDetached();
    auto second = HotKeys::createDetached();
    first->requireEvents();
    const std::vector<HotKeySpec> specs{{1, kKeyV, {HotKeyModifier::control, HotKeyModifier::shift}},
                                        {2, kKeyF5, {HotKeyModifier::alt}},
                                        {3, kKeyV, {HotKeyModifier::fn}},
                                        {4, 0x00070003, {HotKeyModifier::alt}}};
    const auto failures = blockOn(first->setHotKeys(specs));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].id, 3u);
    EXPECT_EQ(failures[1].id, 4u);

    // The same combination grabbed by another client is refused; a free one is not.
    const auto taken = blockOn(second->setHotKeys({{5, kKeyF5, {HotKeyModifier::alt}}, {6, kKeyF5, {HotKeyModifier::control}}}));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id, 5u);

    // Replacing the set releases the old grabs.
    EXPECT_TRUE(blockOn(first->setHotKeys({})).empty());
    EXPECT_TRUE(blockOn(second->setHotKeys({{5, kKeyF5, {HotKeyModifier::alt}}})).empty());

    first.reset();
    second.reset();
    qputenv("DISPLAY", saved);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}
