/*
 * Runs a CoreManager between a recording host and a recording core on a hand-moved clock. The
 * tests call the manager's event methods directly, and the host stores what comes out while
 * handing back the status, foreground and log flags a test has set. Commands the manager sends end
 * up in the core's list, so both directions can be compared with plain values. The fake scheduler
 * is declared before the manager in both tests, so it exists first and is destroyed last.
 */
#include "core/core_manager.h"
#include "platform/runtime/fake_scheduler.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;
using runtime::Millis;

namespace {

// setCoreStatus writes the same field that coreStatus returns, so a status set by the manager
// stays in force for its later calls until a test puts it back.
class Host final : public CoreManagerHost {
public:
    int logs = 0, delays = 0, groupReloads = 0;
    std::vector<QString> banners;
    std::map<QString, std::pair<std::int64_t, std::int64_t>> traffic;
    CoreStatus status = CoreStatus::connected;
    bool foreground = true;
    bool logsOn = false;

    void addLog(const models::Log&) override { ++logs; }
    void setDelay(const models::Delay&) override { ++delays; }
    void updateGroups() override { ++groupReloads; }
    void appendRequest(const models::TrackerInfo&) override { }
    void updateRequestTraffic(const std::map<QString, std::pair<std::int64_t, std::int64_t>>& t) override { traffic = t; }
    void appendDnsQuery(const models::DnsQuery&) override { }
    void setProvider(const models::ExternalProvider&) override { }
    CoreStatus coreStatus() const override { return status; }
    void setCoreStatus(CoreStatus s) override { status = s; }
    bool isForeground() const override { return foreground; }
    void showErrorBanner(const QString& t) override { banners.push_back(t); }
    void handleGeoUpdate(const models::GeoUpdate&) override { }
    void applyRouteSnapshot(const models::RouteSnapshot&) override { }
    QString dialerLoopText(const QString& t) const override { return t; }
    QString coreLostText(const QString& t) const override { return QString::fromUtf8("lost: ") + t; }
    bool openLogs() const override { return logsOn; }
};

class Core final : public CoreHandlerInterface {
public:
    std::vector<CoreMethod> sent;
    QCoro::Task<Json> callCore(CoreMethod m, const Json&, std::optional<std::chrono::milliseconds>) override
    {
        // Recorded before the immediate null answer, so the list keeps the order in which the
        // manager issued its calls.
        sent.push_back(m);
        co_return Json();
    }
};

} // namespace

TEST(CoreManager, ErrorBannersAreThrottledAndGroupReloadsDebounced)
{
    runtime::FakeScheduler sched;
    Host host;
    Core core;
    CoreManager manager(host, core);
    models::Log error;
    error.logLevel = models::LogLevel::error;
    error.payload = QString::fromUtf8("broken");
    // The ten errors fall at 0, 100, up to 900 ms and the clock ends at 1,000 ms; the first one's
    // banner holds back the other nine, while all ten still reach the log.
    for (int i = 0; i < 10; ++i) {
        manager.onLog(error);
        sched.advance(Millis(100));
    }
    EXPECT_EQ(host.logs, 10);
    EXPECT_EQ(host.banners.size(), 1u);
    // 1,000 ms have passed already, so 2,500 more put the next error 3,500 ms after the first
    // banner.
    sched.advance(Millis(3'500 - 1'000));
    manager.onLog(error);
    EXPECT_EQ(host.banners.size(), 2u);

    // The updates come 1 s apart, so each one arrives before the quiet time has run out and the
    // reload keeps moving back. It is still due 1 s after the last update and has run once by 5 s
    // after it.
    for (int i = 0; i < 20; ++i) {
        manager.onDelay(models::Delay{QString::fromUtf8("a"), QString::fromUtf8("u"), i});
        sched.advance(Millis(1'000));
    }
    EXPECT_EQ(host.delays, 20);
    EXPECT_EQ(host.groupReloads, 0);
    sched.advance(Millis(4'000));
    EXPECT_EQ(host.groupReloads, 1);
}

TEST(CoreManager, TrafficCrashAndLogStream)
{
    runtime::FakeScheduler sched;
    Host host;
    Core core;
    CoreManager manager(host, core);
    // Two entries share one id: the later replaces the earlier instead of adding to it, and the
    // pair is stored swapped, so 10, 20 becomes {20, 10}.
    manager.onRequestTraffic({{QString::fromUtf8("c1"), 1, 2}, {QString::fromUtf8("c1"), 10, 20}});
    EXPECT_EQ(host.traffic[QString::fromUtf8("c1")], (std::pair<std::int64_t, std::int64_t>{20, 10}));

    host.foreground = false;
    manager.onCrash(QString::fromUtf8("core done"));
    EXPECT_EQ(host.status, CoreStatus::disconnected);
    EXPECT_TRUE(host.banners.empty());
    manager.onCrash(QString::fromUtf8("again"));
    EXPECT_TRUE(host.banners.empty());
    // The first crash left this field at disconnected, so it must be restored along with the
    // foreground flag before the case that does show a banner.
    host.status = CoreStatus::connected;
    host.foreground = true;
    manager.onCrash(QString::fromUtf8("core done"));
    EXPECT_EQ(host.banners, (std::vector<QString>{QString::fromUtf8("lost: core done")})) << "the banner says the core went away";

    host.status = CoreStatus::connected;
    host.logsOn = true;
    // Expected in order: opening the logs while connected sends a start, connecting with logs open
    // sends another, connecting with them closed sends a stop, and connected to connected sends
    // nothing.
    manager.onOpenLogsChanged(false, true);
    manager.onCoreStatusChanged(CoreStatus::disconnected, CoreStatus::connected);
    host.logsOn = false;
    manager.onCoreStatusChanged(CoreStatus::disconnected, CoreStatus::connected);
    manager.onCoreStatusChanged(CoreStatus::connected, CoreStatus::connected);
    sched.flush();
    EXPECT_EQ(core.sent, (std::vector<CoreMethod>{CoreMethod::logStart, CoreMethod::logStart, CoreMethod::logStop}));
}

TEST(CoreStatus, TextFormNamesTheMember)
{
    EXPECT_EQ(toString(CoreStatus::connecting), QStringLiteral("CoreStatus.connecting"));
    EXPECT_EQ(toString(CoreStatus::connected), QStringLiteral("CoreStatus.connected"));
    EXPECT_EQ(toString(CoreStatus::disconnected), QStringLiteral("CoreStatus.disconnected"));
}
