/*
 * Checks, for a table of process starts, whether the support web engine may have to load in this
 * process. Each row supplies arguments, environment values and the expected answer. The test
 * builds a temporary program folder holding the helper and the module, asks once, then deletes the
 * helper and asks again.
 */
#include "host_plugins.h"

#include "support/case_names.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kolven::host::ProcessStart;
using kolven::host::supportWebMayRunInProcess;

// The two display fields come last and have defaults, so rows that do not concern them can leave
// them out. PrintTo makes a failure show the row's name and not a dump of its bytes.
struct StartCase {
    const char* name;
    QStringList arguments;
    QByteArray platform;
    QByteArray sessionType;
    QByteArray supportWeb;
    bool mayRunInProcess;
    QByteArray display = {};
    QByteArray waylandDisplay = {};
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class SupportWebPlace : public ::testing::TestWithParam<StartCase> { };

// With the helper and the module beside the executable, the GL share context is left out only
// where the engine surely runs in the helper.
TEST_P(SupportWebPlace, NeedsTheSharedContextUnlessSurelyInTheHelper)
{
    QTemporaryDir dir;
    QFile helper(dir.filePath(QStringLiteral("kolven-support-web")));
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    helper.close();
    QFile module(dir.filePath(QStringLiteral("kolven_support_web.so")));
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.close();

    const StartCase& c = GetParam();
    // The program name takes the first place, as in a real argument list, so the row's own
    // arguments start at index 1.
    const ProcessStart start{QStringList{QStringLiteral("KOLVEN")} + c.arguments, c.platform, c.sessionType, c.supportWeb, dir.path(), c.display, c.waylandDisplay};
    EXPECT_EQ(supportWebMayRunInProcess(start), c.mayRunInProcess);

    // Without the helper the engine always loads here.
    QFile::remove(helper.fileName());
    // Holds whatever the row expected above: "helper asked anywhere" gives false with the helper
    // present and true once it is gone.
    EXPECT_TRUE(supportWebMayRunInProcess(start));
}

const QStringList none;

// The rows fix an order of precedence. An explicit in-process or helper request beats the
// platform: xcb with "in-process" gives true, offscreen with "helper" gives false. Next comes the
// command line, then the platform variable, of which "xcb:nograb;offscreen" counts as xcb by its
// first entry. With no platform named the session type decides, and without that the displays:
// ":0" alone gives false, but true once "wayland-0" stands beside it.
INSTANTIATE_TEST_SUITE_P(HostPlugins, SupportWebPlace,
    ::testing::Values(StartCase{"x11 session default", none, {}, "x11", {}, false},
        StartCase{"xcb named", none, "xcb", "wayland", {}, false},
        StartCase{"xcb first of a list, with options", none, "xcb:nograb;offscreen", {}, {}, false},
        StartCase{"offscreen named on x11", none, "offscreen", "x11", {}, true},
        StartCase{"command line wins over the variable", {QStringLiteral("-platform"), QStringLiteral("offscreen")}, "xcb", "x11", {}, true},
        StartCase{"xcb on the command line", {QStringLiteral("-platform"), QStringLiteral("xcb")}, {}, "wayland", {}, false},
        StartCase{"wayland session may pick wayland", none, {}, "wayland", {}, true},
        StartCase{"nothing known", none, {}, {}, {}, true},
        StartCase{"only an X display", none, {}, {}, {}, false, ":0"},
        StartCase{"an X display beside a Wayland one", none, {}, {}, {}, true, ":0", "wayland-0"},
        StartCase{"an X display in a Wayland session", none, {}, "wayland", {}, true, ":0"},
        StartCase{"in-process asked", none, "xcb", "x11", "in-process", true},
        StartCase{"helper asked anywhere", none, "offscreen", {}, "helper", false}),
    kolven::case_tables::CaseName());

} // namespace
