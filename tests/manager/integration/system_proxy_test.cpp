// The system proxy: the macOS command lines, the serial queue, the GNOME settings through the
// real schema on the in-memory settings backend, and the repair after a crash.
#include "support/setup_requirement.h"
#include "manager/integration/system_proxy.h"

#include "platform/prefs/preferences.h"
#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"

#include <QTcpServer>
#include <QTemporaryDir>

// GIO names a member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <gtest/gtest.h>

#include <memory>

using namespace kolven;
using namespace kolven::manager::integration;
using runtime::blockOn;

namespace {

// Every command line it is asked to run; fails the commands whose arguments match failOn.
struct RecordingProxyRunner {
    // The three members are shared pointers, and the runner copies the pointers. A test can
    // therefore change the listing or the failing command after the proxy has taken its runner,
    // and still read the calls.
    std::shared_ptr<std::vector<QStringList>> calls = std::make_shared<std::vector<QStringList>>();
    // Two usable services, Wi-Fi and Thunderbolt Bridge, between lines the parser has to drop: the
    // heading, a disabled service marked with an asterisk, and blank lines.
    std::shared_ptr<QString> services = std::make_shared<QString>(
        QStringLiteral("An asterisk (*) denotes that a network service is disabled.\nWi-Fi\n*Bluetooth PAN\nThunderbolt Bridge\n\n"));
    // Holds the arguments without the program name. While it is empty it can match only a command
    // that has no arguments.
    std::shared_ptr<QStringList> failOn = std::make_shared<QStringList>();

    ToolRunner runner() const
    {
        return [calls = calls, services = services, failOn = failOn](const QString& program, const QStringList& args)
                   -> QCoro::Task<core::System::ToolResult> {
            // Recorded before the failure is decided, so a failing command is still the last entry
            // in the list.
            calls->push_back(QStringList{program} + args);
            core::System::ToolResult r;
            if (*failOn == args)
                r.exitCode = 4;
            // value(0) yields an empty string for an empty list, where indexing would be out of
            // range.
            if (args.value(0) == QLatin1String("-listallnetworkservices"))
                r.standardOutput = *services;
            co_return r;
        };
    }
};

QStringList networksetupLine(std::initializer_list<const char*> args)
{
    QStringList line{QStringLiteral("/usr/sbin/networksetup")};
    for (const char* a : args)
        line << QString::fromUtf8(a);
    return line;
}

// Puts the executable in front of its arguments, the same shape in which the recording runner
// stores a call, so both can be compared with networksetupLine().
std::vector<QStringList> proxyCommandLines(const std::vector<ProxyCommand>& commands)
{
    std::vector<QStringList> lines;
    for (const ProxyCommand& c : commands)
        lines.push_back(QStringList{c.executable()} + c.arguments());
    return lines;
}

// Keeps the record in a public member, so a test can check whether a switch-off cleared it without
// going through a preferences file.
class MemoryRecordStore final : public SystemProxyRecordStore {
public:
    std::optional<SystemProxyRecord> stored;
    int writes = 0;
    QCoro::Task<std::optional<SystemProxyRecord>> read() override { co_return stored; }
    QCoro::Task<void> write(SystemProxyRecord record) override
    {
        ++writes;
        stored = std::move(record);
        co_return;
    }
    QCoro::Task<void> clear() override
    {
        stored.reset();
        co_return;
    }
};

// Gives the same answer for every port, which lets a test decide whether the proxy port counts as
// served without opening a socket.
PortProbe portProbeAnswering(bool listening)
{
    return [listening](int) -> QCoro::Task<bool> { co_return listening; };
}

// "gsettings get|set <schema> <key> [value]" carried out in this process through GIO, on the
// in-memory backend and the installed schemas, with the tool's parsing and range checks. A
// separate gsettings process would keep nothing in memory between two calls.
ToolRunner gioGsettingsRunner()
{
    return [](const QString& program, const QStringList& args) -> QCoro::Task<core::System::ToolResult> {
        core::System::ToolResult r;
        // The size check comes first because the schema and the key are read by index right after
        // it.
        if (program != QLatin1String("gsettings") || args.size() < 3) {
            r.exitCode = 1;
            r.standardError = QStringLiteral("unexpected command");
            co_return r;
        }
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        const QByteArray schemaId = args[1].toUtf8();
        const QByteArray keyName = args[2].toUtf8();
        // The source belongs to GIO and is not released here, but the schema found through it is a
        // new reference that each way out has to drop. TRUE also searches the parent sources.
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schemaId.constData(), TRUE) : nullptr;
        // Both checks must precede the GSettings calls below: GLib aborts the process for an
        // unknown schema or key, whereas a tool reports an exit code.
        if (!schema || !g_settings_schema_has_key(schema, keyName.constData())) {
            r.exitCode = 1;
            r.standardError = QStringLiteral("No such schema or key");
            if (schema)
                g_settings_schema_unref(schema);
            co_return r;
        }
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, keyName.constData());
        GSettings* settings = g_settings_new(schemaId.constData());
        if (args[0] == QLatin1String("get")) {
            GVariant* value = g_settings_get_value(settings, keyName.constData());
            // TRUE prints type annotations where the text alone would be ambiguous: an empty
            // string array comes out as "@as []", while the port stays a plain "3128".
            gchar* text = g_variant_print(value, TRUE);
            r.standardOutput = QString::fromUtf8(text) + QLatin1Char('\n');
            g_free(text);
            g_variant_unref(value);
        } else if (args[0] == QLatin1String("set") && args.size() == 4) {
            const QByteArray text = args[3].toUtf8();
            GError* error = nullptr;
            // Parsing against the type of the key makes text of the wrong type fail here, with the
            // parser's message as the error output, before anything is written.
            GVariant* value = g_variant_parse(g_settings_schema_key_get_value_type(key), text.constData(), nullptr, nullptr, &error);
            if (!value) {
                r.exitCode = 1;
                r.standardError = QString::fromUtf8(error->message);
                g_error_free(error);
            } else if (!g_settings_schema_key_range_check(key, value)) {
                // Reported through the exit code and with nothing written, so the caller sees an
                // ordinary failed command.
                r.exitCode = 1;
                r.standardError = QStringLiteral("The provided value is outside of the valid range");
                g_variant_unref(g_variant_ref_sink(value));
            } else {
                g_settings_set_value(settings, keyName.constData(), value);
            }
        } else {
            r.exitCode = 1;
        }
        // The get and set branches all meet here, so the three objects acquired after the schema
        // check are released once, whatever the outcome.
        g_object_unref(settings);
        g_settings_schema_key_unref(key);
        g_settings_schema_unref(schema);
        co_return r;
    };
}

// Returns the value in GVariant text form, so a string keeps its quotes, as in 'auto'; trimming
// removes the newline of the output. A failed command gives "<failed>", which shows up in the
// comparison instead of dereferencing an empty optional.
QString gsettingsValue(const char* schema, const char* key)
{
    return blockOn(ProxyCommandRunner(gioGsettingsRunner())
                       .output(ProxyCommand(QStringLiteral("gsettings"),
                                            {QStringLiteral("get"), QString::fromLatin1(schema), QString::fromLatin1(key)})))
        .value_or(QStringLiteral("<failed>"))
        .trimmed();
}

// The value must be GVariant text, with quotes around strings: "'auto'", but "3128" for a number.
// A failed assertion leaves only this helper, not the test that called it.
void gsettingsPut(const char* schema, const char* key, const QString& value)
{
    ASSERT_TRUE(blockOn(ProxyCommandRunner(gioGsettingsRunner())
                            .run({ProxyCommand(QStringLiteral("gsettings"),
                                               {QStringLiteral("set"), QString::fromLatin1(schema), QString::fromLatin1(key), value})})));
}

bool gnomeSchemaInstalled()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    // Only compared with null; the reference has been dropped by now, so the pointer must not be
    // followed.
    return schema != nullptr;
}

// Both flags are on. Tests derive a switch-off by clearing just one of them: isStart for a stopped
// core, systemProxy for the setting.
models::ProxyState runningProxy(qint64 port, QStringList bypass)
{
    models::ProxyState s;
    s.isStart = true;
    s.systemProxy = true;
    s.port = port;
    s.bassDomain = std::move(bypass);
    return s;
}

class GnomeProxyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Before the first GSettings object of the process.
        qputenv("GSETTINGS_BACKEND", "memory");
        // Without the schema every write below would fail, so the test is skipped before the first
        // of them.
        if (!gnomeSchemaInstalled())
            KOLVEN_SKIP_WITHOUT_SETUP("gsettings-desktop-schemas is not installed");
        // The desktop's own proxy before the application touches it.
        gsettingsPut("org.gnome.system.proxy", "mode", QStringLiteral("'auto'"));
        // The memory backend lives as long as the process, so values left by an earlier test would
        // still be there. Each test therefore writes its starting state anew.
        gsettingsPut("org.gnome.system.proxy", "ignore-hosts", QStringLiteral("['localhost', 'intranet.example']"));
        gsettingsPut("org.gnome.system.proxy.http", "host", QStringLiteral("'proxy.corp.example'"));
        gsettingsPut("org.gnome.system.proxy.http", "port", QStringLiteral("3128"));
        gsettingsPut("org.gnome.system.proxy.https", "host", QStringLiteral("''"));
        gsettingsPut("org.gnome.system.proxy.https", "port", QStringLiteral("0"));
        gsettingsPut("org.gnome.system.proxy.socks", "host", QStringLiteral("''"));
        gsettingsPut("org.gnome.system.proxy.socks", "port", QStringLiteral("0"));
        ASSERT_TRUE(dir.isValid());
    }

    // The expected texts repeat what SetUp() writes; change both together.
    void expectDesktopOwnProxy()
    {
        EXPECT_EQ(gsettingsValue("org.gnome.system.proxy", "mode"), QStringLiteral("'auto'"));
        EXPECT_EQ(gsettingsValue("org.gnome.system.proxy", "ignore-hosts"), QStringLiteral("['localhost', 'intranet.example']"));
        EXPECT_EQ(gsettingsValue("org.gnome.system.proxy.http", "host"), QStringLiteral("'proxy.corp.example'"));
        EXPECT_EQ(gsettingsValue("org.gnome.system.proxy.http", "port"), QStringLiteral("3128"));
        EXPECT_EQ(gsettingsValue("org.gnome.system.proxy.socks", "port"), QStringLiteral("0"));
    }

    // Each call builds a new queue and a new GnomeProxy, so what one run knows of another comes
    // through the preferences and the GSettings values. The probe decides whether a leftover proxy
    // counts as still served.
    std::unique_ptr<SystemProxyQueue> startRun(prefs::Preferences& prefs, PortProbe probe)
    {
        return std::make_unique<SystemProxyQueue>(std::make_shared<GnomeProxy>(ProxyCommandRunner(gioGsettingsRunner())),
                                                  preferencesSystemProxyStore(prefs), std::move(probe));
    }

    // The path stays the same during a test, so a second Preferences object reads what the first
    // one left on disk.
    QString prefsPath() const { return dir.filePath(QStringLiteral("shared_preferences.json")); }

    QTemporaryDir dir;
};

} // namespace

TEST(MacosProxyCommandsTest, BuildsTheNetworksetupLinesInOrder)
{
    // The order matters: addresses, ports and bypass list come first and the three "on" lines
    // last, so no proxy is enabled before its endpoint has been set.
    EXPECT_EQ(proxyCommandLines(MacosProxyCommands::buildStart(QStringLiteral("Wi-Fi"), 7890, {QStringLiteral("localhost"), QStringLiteral("*.local")})),
              (std::vector<QStringList>{
                  networksetupLine({"-setwebproxy", "Wi-Fi", "127.0.0.1", "7890"}),
                  networksetupLine({"-setsecurewebproxy", "Wi-Fi", "127.0.0.1", "7890"}),
                  networksetupLine({"-setsocksfirewallproxy", "Wi-Fi", "127.0.0.1", "7890"}),
                  networksetupLine({"-setproxybypassdomains", "Wi-Fi", "localhost", "*.local"}),
                  networksetupLine({"-setwebproxystate", "Wi-Fi", "on"}),
                  networksetupLine({"-setsecurewebproxystate", "Wi-Fi", "on"}),
                  networksetupLine({"-setsocksfirewallproxystate", "Wi-Fi", "on"}),
              }));
    // Stopping also turns off the automatic proxy, which starting never sets. "Empty" is the word
    // networksetup takes to clear the bypass list; it is not a domain.
    EXPECT_EQ(proxyCommandLines(MacosProxyCommands::buildStop(QStringLiteral("Wi-Fi"))),
              (std::vector<QStringList>{
                  networksetupLine({"-setautoproxystate", "Wi-Fi", "off"}),
                  networksetupLine({"-setwebproxystate", "Wi-Fi", "off"}),
                  networksetupLine({"-setsecurewebproxystate", "Wi-Fi", "off"}),
                  networksetupLine({"-setsocksfirewallproxystate", "Wi-Fi", "off"}),
                  networksetupLine({"-setproxybypassdomains", "Wi-Fi", "Empty"}),
              }));
    // Surrounding blanks are trimmed, so "  Wi-Fi " becomes "Wi-Fi". The heading, the entry with
    // the asterisk and the blank line disappear, which leaves two names.
    EXPECT_EQ(MacosProxyCommands::parseNetworkServices(
                  QStringLiteral("An asterisk (*) denotes that a network service is disabled.\n  Wi-Fi \n*Bluetooth PAN\n\nUSB LAN\n")),
              (QStringList{QStringLiteral("Wi-Fi"), QStringLiteral("USB LAN")}));
    EXPECT_EQ(proxyEnvCommand(7890), QStringLiteral("export all_proxy=http://127.0.0.1:7890"));
}

TEST(SystemProxyQueueTest, MacosRunStopsAtTheFirstFailedCommandAndSkipsDisabledServices)
{
    RecordingProxyRunner rec;
    *rec.failOn = QStringList{QStringLiteral("-setsecurewebproxy"), QStringLiteral("Wi-Fi"), QStringLiteral("127.0.0.1"), QStringLiteral("7890")};
    MacosProxy proxy{ProxyCommandRunner(rec.runner())};
    EXPECT_FALSE(blockOn(proxy.startProxy(7890, {})));
    ASSERT_EQ(rec.calls->size(), 3u); // listing, first command, the failing second
    // The last call is the one that failed: no command follows it, neither for Wi-Fi nor for the
    // second enabled service.
    EXPECT_EQ(rec.calls->back(), networksetupLine({"-setsecurewebproxy", "Wi-Fi", "127.0.0.1", "7890"}));

    // The proxy object is kept. Its runner shares these lists, so clearing them is enough to make
    // the next start succeed and count from zero.
    rec.failOn->clear();
    rec.calls->clear();
    EXPECT_TRUE(blockOn(proxy.startProxy(7890, {})));
    EXPECT_EQ(rec.calls->size(), 1u + 7u + 7u); // Wi-Fi and Thunderbolt Bridge; never Bluetooth PAN
    for (const QStringList& line : *rec.calls)
        EXPECT_FALSE(line.contains(QStringLiteral("*Bluetooth PAN")) || line.contains(QStringLiteral("Bluetooth PAN")));

    *rec.services = QStringLiteral("An asterisk (*) denotes that a network service is disabled.\n*Wi-Fi\n");
    EXPECT_FALSE(blockOn(proxy.stopProxy({}))); // no enabled service: a failed change
}

TEST(SystemProxyQueueTest, BadPortLeavesTheActiveFlagSoALaterSwitchOffStillRuns)
{
    // Has to exist before the change runs, because the failure is looked for in the captured lines
    // afterwards.
    runtime::ScopedLogCapture log;
    RecordingProxyRunner rec;
    auto store = std::make_shared<MemoryRecordStore>();
    SystemProxyQueue queue(std::make_shared<MacosProxy>(ProxyCommandRunner(rec.runner())), store, portProbeAnswering(false));

    blockOn(queue.close()); // never switched on: nothing runs
    EXPECT_TRUE(rec.calls->empty());

    // A closed queue ignores later changes, so the rest of the test needs a new one; it shares the
    // recorder and the store with the first.
    SystemProxyQueue second(std::make_shared<MacosProxy>(ProxyCommandRunner(rec.runner())), store, portProbeAnswering(false));
    // Port 0 is refused before any command runs, not even the service listing. The error goes to
    // the log and not to the caller, and the queue still counts as active, so a later switch-off
    // is not skipped as unnecessary.
    blockOn(second.apply(runningProxy(0, {})));
    EXPECT_TRUE(second.isActive());
    EXPECT_TRUE(rec.calls->empty());
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.text.contains(QStringLiteral("update system proxy failed"));
    EXPECT_TRUE(logged);

    models::ProxyState stopped = runningProxy(7890, {});
    stopped.isStart = false;
    // Two changes queued at once run in order; the second sees the first one's flags.
    (void)second.apply(runningProxy(7890, {QStringLiteral("localhost")}));
    // Waiting for the second change is enough: the queue is serial, so the start queued before it
    // has finished by then.
    blockOn(second.apply(stopped));
    EXPECT_FALSE(second.isActive());
    EXPECT_FALSE(store->stored.has_value());
    // Wi-Fi is handled before Thunderbolt Bridge and the bypass reset ends each stop, so this line
    // can be the last only if the stop ran to its end after the start.
    EXPECT_EQ(rec.calls->back(), networksetupLine({"-setproxybypassdomains", "Thunderbolt Bridge", "Empty"}));

    // After close every queued change does nothing.
    rec.calls->clear();
    (void)second.close();
    // The change waits behind the close queued just before it. That close runs no command either,
    // since the proxy has already been switched off.
    blockOn(second.apply(runningProxy(7890, {})));
    EXPECT_TRUE(rec.calls->empty());
}

TEST(SystemProxyRecordTest, ReadsOnlyWellFormedRecords)
{
    const SystemProxyRecord record{QStringLiteral("gnome"), 7890, {QStringLiteral("'auto'")}};
    EXPECT_EQ(SystemProxyRecord::fromJson(record.toJson()), record);
    // Each text is valid JSON and breaks one rule: the record must be an object, the backend must
    // not be empty, the port must be a number above 0 and within the port range (70000 is not),
    // and the previous values must be strings.
    for (const char* text : {R"([])", R"({"backend":"","port":7890})", R"({"backend":"gnome","port":0})",
                             R"({"backend":"gnome","port":70000})", R"({"backend":"gnome","port":"7890"})",
                             R"({"backend":"gnome","port":7890,"previous":[1]})"})
        EXPECT_FALSE(SystemProxyRecord::fromJson(nlohmann::ordered_json::parse(text)).has_value()) << text;
}

TEST_F(GnomeProxyFixture, SwitchingOnWritesHostPortsAndBypassAndOffRestoresTheDesktopsProxy)
{
    prefs::Preferences prefs(prefsPath());
    auto queue = startRun(prefs, portProbeAnswering(false));
    // The apostrophe in the last entry tests the quoting: put between single quotes without care,
    // it would end the string early.
    blockOn(queue->apply(runningProxy(7890, {QStringLiteral("localhost"), QStringLiteral("*.lan"), QStringLiteral("it's.example")})));

    EXPECT_EQ(gsettingsValue("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    for (const char* schema : {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks"}) {
        EXPECT_EQ(gsettingsValue(schema, "host"), QStringLiteral("'127.0.0.1'")) << schema;
        EXPECT_EQ(gsettingsValue(schema, "port"), QStringLiteral("7890")) << schema;
    }
    // GVariant text switches to double quotes for a string that contains a single quote, so only
    // the third entry looks different.
    EXPECT_EQ(gsettingsValue("org.gnome.system.proxy", "ignore-hosts"), QStringLiteral("['localhost', '*.lan', \"it's.example\"]"));
    // The marker reached the preferences before the change.
    const auto marker = blockOn(prefs.getSystemProxyRecord());
    // Stops the test here, since the next line dereferences the marker.
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ((*marker)["port"], 7890);

    models::ProxyState off = runningProxy(7890, {});
    // Only the setting is switched off while the core keeps running; that alone must bring the old
    // proxy back, with mode 'auto' and port 3128, and remove the marker.
    off.systemProxy = false;
    blockOn(queue->apply(off));
    expectDesktopOwnProxy();
    EXPECT_FALSE(blockOn(prefs.getSystemProxyRecord()).has_value());

    // An empty bypass list is a valid empty string array for the schema.
    blockOn(queue->apply(runningProxy(7891, {})));
    EXPECT_EQ(gsettingsValue("org.gnome.system.proxy", "ignore-hosts"), QStringLiteral("@as []"));
    // Closing while the proxy is on restores the desktop's values just as a switch-off does,
    // without a change being applied first.
    blockOn(queue->close());
    expectDesktopOwnProxy();
}

TEST_F(GnomeProxyFixture, AStartAfterAKilledRunRepairsTheProxyUnlessItsPortIsStillServed)
{
    // A port nothing listens on any more.
    int port = 0;
    {
        // Listening without a given port lets the system pick a free one. The server is destroyed
        // at the end of the block, which leaves a port number that was valid but is no longer
        // served.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    {
        prefs::Preferences prefs(prefsPath());
        auto crashed = startRun(prefs, portProbeAnswering(false));
        // Leaves both traces of a running proxy: the GNOME values, and the marker on disk with the
        // desktop's earlier values.
        blockOn(crashed->apply(runningProxy(port, {QStringLiteral("localhost")})));
        ASSERT_EQ(gsettingsValue("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
        // Killed: no switch-off, no close; only the file on disk survives.
        (void)crashed.release();
    }

    // The next start finds the port served (the old core still running): adopted, left alone.
    {
        // Must stay open until the repair below has run, because the probe looks for a listener on
        // this port.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        prefs::Preferences prefs(prefsPath());
        auto adopting = std::make_unique<SystemProxyQueue>(std::make_shared<GnomeProxy>(ProxyCommandRunner(gioGsettingsRunner())),
                                                           preferencesSystemProxyStore(prefs), localPortProbe());
        // Point the leftover at the served port, as the crashed run would have.
        gsettingsPut("org.gnome.system.proxy.http", "port", QString::number(server.serverPort()));
        nlohmann::ordered_json marker = *blockOn(prefs.getSystemProxyRecord());
        // Only the port is replaced. The earlier desktop values stay in the marker, and the final
        // repair depends on them.
        marker["port"] = server.serverPort();
        blockOn(prefs.saveSystemProxyRecord(marker));
        blockOn(adopting->repairAfterCrash());
        // Adopting makes the queue active although it never applied a change itself, so a later
        // switch-off or close has something to undo.
        EXPECT_TRUE(adopting->isActive());
        EXPECT_EQ(gsettingsValue("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
        // Setting and marker go back to the dead port together. Were they to differ, the next
        // start would take the proxy for one the user has changed and drop the marker without a
        // repair.
        gsettingsPut("org.gnome.system.proxy.http", "port", QString::number(port));
        marker["port"] = port;
        blockOn(prefs.saveSystemProxyRecord(marker));
        (void)adopting.release();
    }

    // A new Preferences object on the same file plays the next process: it knows of the killed run
    // only what was saved.
    prefs::Preferences prefs(prefsPath());
    auto next = startRun(prefs, localPortProbe());
    // The marker matches the GNOME values and nothing listens on its port, so the desktop's values
    // are restored from the marker and the queue stays inactive.
    blockOn(next->repairAfterCrash());
    expectDesktopOwnProxy();
    EXPECT_FALSE(next->isActive());
    EXPECT_FALSE(blockOn(prefs.getSystemProxyRecord()).has_value());

    // A marker whose proxy the user has since changed is dropped without touching anything.
    blockOn(prefs.saveSystemProxyRecord(SystemProxyRecord{QStringLiteral("gnome"), port, {}}.toJson()));
    // The desktop is back at mode 'auto' with HTTP port 3128, which does not match the marker. Its
    // list of previous values is empty, so a restore from it could not bring back the values
    // checked next.
    blockOn(next->repairAfterCrash());
    expectDesktopOwnProxy();
    EXPECT_FALSE(blockOn(prefs.getSystemProxyRecord()).has_value());
}
