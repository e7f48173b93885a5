/*
 * Exercises the HID usage table without a display and then the real key grabs against a private
 * Xvfb server. A table test feeds usages to evdevCodeForHidUsage, one test checks how setHotKeys,
 * requireEvents and watchEvents fail with no display, and the last one types chords from a
 * separate X client and collects the ids that HotKeys emits. DISPLAY is shared by the whole
 * process, so the display tests save it, change it before creating HotKeys and put it back at the
 * end.
 */
#include "support/case_names.h"
#include "support/setup_requirement.h"
#include "platform/velkar/hot_keys.h"
#include "platform/velkar/velkar_lib.h"
#include "velkar_test_init.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <functional>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace kolven::velkar;
using kolven::runtime::blockOn;

namespace {
// A usage carries its HID page in the upper 16 bits and the key in the lower: 0x00070019 is page
// 0x07, key 0x19.
constexpr std::uint32_t kKeyV = 0x00070019;
constexpr std::uint32_t kKeyF5 = 0x0007003E;

// Presses and releases the keys (X keycodes) in order through the XTEST extension, as a
// keyboard would, so passive grabs fire.
void typeChord(std::initializer_list<std::uint8_t> keys)
{
    // The null name makes xcb read DISPLAY, so the caller must have pointed it at the test server
    // first.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    for (std::uint8_t k : keys)
        xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Releasing in reverse keeps the modifiers down until the main key is up, as a hand would.
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // round trip: all sent
    xcb_disconnect(c);
}

// Waits on a real X server, so real time: the events cross two processes.
bool waitFor(const std::function<bool()>& done)
{
    // Gives up after 300 rounds of 10 ms, about 3 s. Pumping events in each round lets the pressed
    // signal arrive.
    for (int i = 0; i < 300 && !done(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

// X keycodes are evdev codes plus 8, so V is 47 + 8 = 55.
constexpr std::uint8_t kControl = 29 + 8;
constexpr std::uint8_t kShift = 42 + 8;
constexpr std::uint8_t kAlt = 56 + 8;
constexpr std::uint8_t kNumLockKey = 69 + 8;
constexpr std::uint8_t kV = 47 + 8;
constexpr std::uint8_t kF5 = 63 + 8;
} // namespace

namespace {

struct HidCase {
    const char* name;
    std::uint32_t usage;
    std::optional<std::uint32_t> evdev;
    friend void PrintTo(const HidCase& c, std::ostream* os) { *os << c.name; }
};

class HotKeysHidUsage : public ::testing::TestWithParam<HidCase> { };

} // namespace

TEST_P(HotKeysHidUsage, MapsToItsEvdevCode)
{
    EXPECT_EQ(evdevCodeForHidUsage(GetParam().usage), GetParam().evdev);
}

// Letters follow the keyboard rows, not the alphabet (A is 30, Z is 44), and digit 0 comes after
// 9, at 11. The consumer page case shares the low half 0x0019 with V, so a lookup that ignored the
// page would wrongly return 47.
INSTANTIATE_TEST_SUITE_P(HotKeys, HotKeysHidUsage,
                         ::testing::Values(HidCase{"A", 0x00070004, 30}, HidCase{"V", kKeyV, 47},
                                           HidCase{"Z", 0x0007001D, 44}, HidCase{"digit 1", 0x0007001E, 2},
                                           HidCase{"digit 0", 0x00070027, 11}, HidCase{"Enter", 0x00070028, 28},
                                           HidCase{"space", 0x0007002C, 57}, HidCase{"F5", kKeyF5, 63},
                                           HidCase{"F12", 0x00070045, 88}, HidCase{"arrow up", 0x00070052, 103},
                                           HidCase{"error usage", 0x00070003, std::nullopt},
                                           HidCase{"Num Lock", 0x00070053, std::nullopt},
                                           HidCase{"consumer page", 0x000C0019, std::nullopt}),
                         kolven::case_tables::CaseName());

TEST(HotKeys, WithoutADisplayEveryKeyFails)
{
    test_support::ensureVelkarInit();
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", "");
    auto keys = HotKeys::createDetached();
    // Ids 3 and 7 differ from the positions 0 and 1, so a failure that reported an index would
    // show.
    const auto failures = blockOn(keys->setHotKeys({{3, kKeyV, {HotKeyModifier::control}}, {7, kKeyF5, {HotKeyModifier::alt}}}));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].id, 3u);
    EXPECT_EQ(failures[1].id, 7u);
    EXPECT_FALSE(failures[0].message.isEmpty());
    EXPECT_THROW(keys->requireEvents(), VelkarError);
    const std::optional<QString> why = keys->watchEvents();
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, failures[0].message);
    // Clearing the set needs no grab, so it succeeds even here.
    EXPECT_TRUE(blockOn(keys->setHotKeys({})).empty());
    qputenv("DISPLAY", saved);
}

TEST(HotKeys, GrabsUnderXvfbAndReportsTakenCombinations)
{
    if (QFileInfo(QStringLiteral("/usr/bin/Xvfb")).exists() == false)
        KOLVEN_SKIP_WITHOUT_SETUP("Xvfb is not installed");
    test_support::ensureVelkarInit();
    // The server picks a free display and prints its number once it accepts clients, so parallel
    // runs and stale lock files of earlier runs never collide.
    QProcess xvfb;
    xvfb.start(QStringLiteral("/usr/bin/Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted());
    QByteArray number;
    // Output may come in pieces, so it is gathered up to the newline; "99\n" then becomes ":99".
    while (!number.endsWith('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb printed no display";
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.toLatin1());

    auto first = HotKeys::createDetached();
    auto second = HotKeys::createDetached();
    first->requireEvents();
    // Ids 1 and 2 can be grabbed. Id 3 fails for its fn modifier, and id 4 because usage
    // 0x00070003 has no evdev code; neither stops the other two.
    const std::vector<HotKeySpec> specs{{1, kKeyV, {HotKeyModifier::control, HotKeyModifier::shift}},
                                        {2, kKeyF5, {HotKeyModifier::alt}},
                                        {3, kKeyV, {HotKeyModifier::fn}},
                                        {4, 0x00070003, {HotKeyModifier::alt}}};
    const auto failures = blockOn(first->setHotKeys(specs));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].id, 3u);
    EXPECT_EQ(failures[1].id, 4u);

    std::vector<std::uint32_t> presses;
    QObject::connect(first.get(), &HotKeys::pressed, [&presses](std::uint32_t id) { presses.push_back(id); });
    typeChord({kControl, kShift, kV});
    typeChord({kV}); // no modifiers: not a hot key
    typeChord({kAlt, kF5});
    // NumLock is part of the modifier state that X compares with a grab, so the chord must match
    // with it on as well. The second tap below turns it off again.
    typeChord({kNumLockKey}); // NumLock on: the grab's variant still fires
    typeChord({kControl, kShift, kV});
    typeChord({kNumLockKey});
    // Waiting for three or more and then comparing the whole list also catches an extra id, such
    // as one from the bare V.
    EXPECT_TRUE(waitFor([&] { return presses.size() >= 3; }));
    EXPECT_EQ(presses, (std::vector<std::uint32_t>{1, 2, 1}));

    // The same combination grabbed by another client is refused; a free one is not.
    const auto taken = blockOn(second->setHotKeys({{5, kKeyF5, {HotKeyModifier::alt}}, {6, kKeyF5, {HotKeyModifier::control}}}));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id, 5u);

    // Replacing the set releases the old grabs.
    EXPECT_TRUE(blockOn(first->setHotKeys({})).empty());
    // Alt+F5 was refused to this object above, so success now shows that the first one let go of
    // it.
    EXPECT_TRUE(blockOn(second->setHotKeys({{5, kKeyF5, {HotKeyModifier::alt}}})).empty());

    // Both objects go while the server still runs, so neither loses its display while alive.
    first.reset();
    second.reset();
    qputenv("DISPLAY", saved);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}
