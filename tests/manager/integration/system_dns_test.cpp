// The system DNS coordinator and its parsers, over a simulated "route" and "networksetup".
#include "manager/integration/system_dns.h"

#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kolven;
using namespace kolven::manager::integration;
using runtime::blockOn;

namespace {

// Drives the DNS coordinator and the macOS output parsers without a Mac: a fake tool runner
// answers the commands from its own fields and logs each DNS write, while an in-memory store holds
// the saved record. The coordinator goes from the default interface to its service and on to that
// service's DNS servers, and the tests compare servers, writes and record after each step. The
// runner points back at its fake, so the fake is declared before the coordinator and outlives it.
const QString kServiceOrder = QStringLiteral(
    "An asterisk (*) denotes that a network service is disabled.\n"
    "(1) Wi-Fi\n(Hardware Port: Wi-Fi, Device: en0)\n\n"
    "(2) USB 10/100/1000 LAN\n(Hardware Port: USB 10/100/1000 LAN, Device: en7)\n\n"
    "(*) Thunderbolt Bridge\n(Hardware Port: Thunderbolt Bridge, Device: bridge0)\n");

// A Mac as the tools see it: the default interface, each service's DNS servers, and the
// services whose writes fail.
struct FakeMac {
    QString defaultInterface = QStringLiteral("en0");
    std::map<QString, QStringList> servers;
    QStringList failingWrites;
    QString rawServersOutput; // replaces the answer of -getdnsservers when set
    std::vector<QStringList> writes;

    core::System::ToolRunner runner()
    {
        // Nothing is awaited inside, so the body runs to its end during the call and the reference
        // parameters stay valid.
        return [this](const QString& program, const QStringList& args) -> QCoro::Task<core::System::ToolResult> {
            core::System::ToolResult r;
            if (program == QLatin1String("route")) {
                // Has a single blank after "interface:", the form the parser accepts; with two
                // blanks it finds no interface.
                r.standardOutput = QStringLiteral("   route to: default\ndestination: default\n  interface: ") + defaultInterface
                    + QStringLiteral("\n      flags: <UP,GATEWAY,DONE>\n");
            } else if (args.value(0) == QLatin1String("-listnetworkserviceorder")) {
                r.standardOutput = kServiceOrder;
            } else if (args.value(0) == QLatin1String("-getdnsservers")) {
                // operator[] adds an empty list for an unknown service, which then reads as one
                // without servers.
                const QStringList list = servers[args.value(1)];
                // A raw answer wins when set; otherwise an empty list gives the tool's sentence
                // and any other list one server a line.
                r.standardOutput = !rawServersOutput.isEmpty() ? rawServersOutput
                    : list.isEmpty() ? QStringLiteral("There aren't any DNS Servers set on ") + args.value(1) + QStringLiteral(".\n")
                                     : list.join(QLatin1Char('\n')) + QLatin1Char('\n');
            } else if (args.value(0) == QLatin1String("-setdnsservers")) {
                // Logged before the outcome is decided, so writes that fail are counted too.
                writes.push_back(args);
                if (failingWrites.contains(args.value(1))) {
                    r.exitCode = 1;
                    r.standardError = QStringLiteral("** Error: unable to commit changes\n");
                } else {
                    // The arguments are the option, the service and then the servers, hence
                    // mid(2). The single word Empty is how networksetup clears a list, so
                    // "-setdnsservers Wi-Fi Empty" leaves no servers.
                    QStringList next = args.mid(2);
                    servers[args.value(1)] = next == QStringList{QStringLiteral("Empty")} ? QStringList{} : next;
                }
            }
            co_return r;
        };
    }
};

class MemoryDnsStore final : public SystemDnsRecordStore {
public:
    // Open to the tests, which plant a record before the coordinator runs or look at it
    // afterwards.
    std::optional<SystemDnsRecord> stored;
    QCoro::Task<std::optional<SystemDnsRecord>> read() override { co_return stored; }
    QCoro::Task<void> write(SystemDnsRecord record) override
    {
        stored = std::move(record);
        co_return;
    }
    QCoro::Task<void> clear() override
    {
        stored.reset();
        co_return;
    }
};

const QString kAppended = QString::fromLatin1(SystemDnsCoordinator::kAppendedServer);

} // namespace

TEST(SystemDnsParsersTest, ReadTheToolsOutput)
{
    EXPECT_EQ(MacosDnsCommands::parseDefaultInterface(QStringLiteral("  route to: default\n  interface: en0\n")), QStringLiteral("en0"));
    EXPECT_EQ(MacosDnsCommands::parseDefaultInterface(QStringLiteral("  interface:  en0\n")), std::nullopt); // two blanks
    EXPECT_EQ(MacosDnsCommands::parseDefaultInterface(QStringLiteral("gateway: 10.0.0.1\n")), std::nullopt);
    EXPECT_EQ(MacosDnsCommands::parseServiceName(kServiceOrder, QStringLiteral("en7")), QStringLiteral("USB 10/100/1000 LAN"));
    EXPECT_EQ(MacosDnsCommands::parseServiceName(kServiceOrder, QStringLiteral("bridge0")), std::nullopt); // disabled
    EXPECT_EQ(MacosDnsCommands::parseServiceName(kServiceOrder, QStringLiteral("en9")), std::nullopt);
    // The tool's sentence for no servers is a valid answer and gives an empty list.
    EXPECT_EQ(MacosDnsCommands::parseDnsServers(QStringLiteral("There aren't any DNS Servers set on Wi-Fi.\n")), QStringList{});
    EXPECT_EQ(MacosDnsCommands::parseDnsServers(QStringLiteral("1.1.1.1\n2606:4700::1111\n")),
              (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("2606:4700::1111")}));
    for (const char* ok : {"1.1.1.1", "::1", "fe80::1%en0", "2606:4700::1111"})
        EXPECT_TRUE(isIpLiteral(QString::fromLatin1(ok))) << ok;
    // Nothing is trimmed or cut to fit: a trailing blank or extra text after a valid address makes
    // the whole text fail.
    for (const char* bad : {"", "dns.google", "1.1.1.1 ", "-setairportpower", "1.1.1.1;rm", "Empty"})
        EXPECT_FALSE(isIpLiteral(QString::fromLatin1(bad))) << bad;
}

TEST(SystemDnsCoordinatorTest, PatchesAServiceWithoutServersAndRestoresItWithEmpty)
{
    FakeMac mac;
    auto store = std::make_shared<MemoryDnsStore>();
    SystemDnsCoordinator dns(MacosDnsCommands(mac.runner()), store);
    blockOn(dns.sync(true));
    // The service had no servers before, so the appended one stands alone.
    EXPECT_EQ(mac.servers[QStringLiteral("Wi-Fi")], QStringList{kAppended});
    ASSERT_TRUE(store->stored.has_value());
    EXPECT_EQ(store->stored->service, QStringLiteral("Wi-Fi"));
    // The record keeps the state from before the patch, here an empty list.
    EXPECT_TRUE(store->stored->servers.isEmpty());

    blockOn(dns.shutdown());
    // An empty record is restored with the word Empty, since the command needs something in place
    // of the servers.
    EXPECT_EQ(mac.writes.back(), (QStringList{QStringLiteral("-setdnsservers"), QStringLiteral("Wi-Fi"), QStringLiteral("Empty")}));
    EXPECT_FALSE(store->stored.has_value());
    // Closed: later requests change nothing.
    const auto writes = mac.writes.size();
    blockOn(dns.sync(true));
    blockOn(dns.resync());
    EXPECT_EQ(mac.writes.size(), writes);
}

TEST(SystemDnsCoordinatorTest, AServiceThatAlreadyListsTheServerIsRecordedUnchangedAndWrittenBackAsItWas)
{
    FakeMac mac;
    mac.servers[QStringLiteral("Wi-Fi")] = {QStringLiteral("192.168.1.1"), kAppended};
    auto store = std::make_shared<MemoryDnsStore>();
    SystemDnsCoordinator dns(MacosDnsCommands(mac.runner()), store);
    blockOn(dns.sync(true));
    // The server is already listed, so turning on has nothing to write.
    EXPECT_TRUE(mac.writes.empty());
    blockOn(dns.sync(false));
    ASSERT_EQ(mac.writes.size(), 1u);
    // The recorded list goes back whole. The appended server stays in it because it was there
    // before the sync.
    EXPECT_EQ(mac.writes.back().mid(2), (QStringList{QStringLiteral("192.168.1.1"), kAppended}));
}

TEST(SystemDnsCoordinatorTest, MovesToTheNewDefaultServiceOnlyOnceTheOldOneIsRestored)
{
    FakeMac mac;
    mac.servers[QStringLiteral("Wi-Fi")] = {QStringLiteral("192.168.1.1")};
    auto store = std::make_shared<MemoryDnsStore>();
    SystemDnsCoordinator dns(MacosDnsCommands(mac.runner()), store);
    blockOn(dns.sync(true));

    // The default moves from en0 to en7 while writes to Wi-Fi fail, so the old service cannot be
    // restored yet.
    mac.defaultInterface = QStringLiteral("en7");
    mac.failingWrites = {QStringLiteral("Wi-Fi")};
    blockOn(dns.resync());
    EXPECT_EQ(mac.servers[QStringLiteral("USB 10/100/1000 LAN")], QStringList{}); // left alone
    // The record still names Wi-Fi, so the servers owed to it are kept for the next attempt.
    EXPECT_EQ(dns.currentRecord()->service, QStringLiteral("Wi-Fi"));

    mac.failingWrites.clear();
    // Now that the write succeeds, one resync does both steps: Wi-Fi gets its old server back,
    // then the LAN service is patched and takes over the record.
    blockOn(dns.resync());
    EXPECT_EQ(mac.servers[QStringLiteral("Wi-Fi")], QStringList{QStringLiteral("192.168.1.1")});
    EXPECT_EQ(mac.servers[QStringLiteral("USB 10/100/1000 LAN")], QStringList{kAppended});
    EXPECT_EQ(store->stored->service, QStringLiteral("USB 10/100/1000 LAN"));
}

TEST(SystemDnsCoordinatorTest, OnlyAddressesAreEverRecordedOrWritten)
{
    runtime::ScopedLogCapture log;
    FakeMac mac;
    // An answer that is not a list of addresses is not a reading of the servers.
    mac.rawServersOutput = QStringLiteral("1.1.1.1\n** Error: The parameters were not valid.\n");
    auto store = std::make_shared<MemoryDnsStore>();
    SystemDnsCoordinator dns(MacosDnsCommands(mac.runner()), store);
    blockOn(dns.sync(true));
    EXPECT_FALSE(store->stored.has_value());
    EXPECT_TRUE(mac.writes.empty());

    // A stored record that holds something else is dropped, never written back.
    mac.rawServersOutput.clear();
    auto tampered = std::make_shared<MemoryDnsStore>();
    // The first entry is a valid address, which does not save the record: a single bad entry drops
    // all of it.
    tampered->stored = SystemDnsRecord{QStringLiteral("Wi-Fi"), {QStringLiteral("1.1.1.1"), QStringLiteral("-setairportpower")}};
    SystemDnsCoordinator restart(MacosDnsCommands(mac.runner()), tampered);
    // Turning off with a stored record would otherwise restore it, so this is where a bad entry
    // could reach the tool.
    blockOn(restart.sync(false));
    EXPECT_TRUE(mac.writes.empty());
    EXPECT_FALSE(tampered->stored.has_value());

    // The write command checks its servers as well: a host name gives false, and the runner gets
    // no write.
    EXPECT_FALSE(blockOn(MacosDnsCommands(mac.runner()).writeDnsServers(QStringLiteral("Wi-Fi"), {QStringLiteral("dns.example")})));
    EXPECT_TRUE(mac.writes.empty());
}

TEST(SystemDnsCoordinatorTest, ARecordLeftByACrashedRunIsAdoptedAndRestored)
{
    FakeMac mac;
    // The state such a run leaves: the service still lists the appended server, while the record
    // holds the list from before it.
    mac.servers[QStringLiteral("Wi-Fi")] = {QStringLiteral("10.0.0.1"), kAppended};
    auto store = std::make_shared<MemoryDnsStore>();
    store->stored = SystemDnsRecord{QStringLiteral("Wi-Fi"), {QStringLiteral("10.0.0.1")}};
    SystemDnsCoordinator dns(MacosDnsCommands(mac.runner()), store);
    // sync(true) then sync(false) at once: both runs see false.
    (void)dns.sync(true);
    // Just one write follows, the restore to 10.0.0.1. The servers come from the adopted record
    // and not from a new reading, which would have taken the appended server for one of the
    // originals.
    blockOn(dns.sync(false));
    EXPECT_EQ(mac.servers[QStringLiteral("Wi-Fi")], QStringList{QStringLiteral("10.0.0.1")});
    EXPECT_EQ(mac.writes.size(), 1u);
    EXPECT_FALSE(store->stored.has_value());
}

TEST(SystemDnsCoordinatorTest, IsAbsentOnThisPlatform)
{
#ifdef Q_OS_MACOS
    EXPECT_NE(SystemDnsCoordinator::instance(), nullptr);
#else
    // instance() is null on other platforms, so callers have to check it before use.
    EXPECT_EQ(SystemDnsCoordinator::instance(), nullptr);
#endif
}
