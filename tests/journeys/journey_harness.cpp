#include "journey_harness.h"

#include "support/test_paths.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace kolven::journeys {

namespace {

// Both paths are fixed at compile time, so the journeys run what was built in the same build tree.
const QString kBin = QStringLiteral(KOLVEN_BINARY_DIR "/bin");
const QString kJourneyApp = QStringLiteral(KOLVEN_BINARY_DIR "/tests/journeys/kolven-journey-app");

// A negative declared length means the body's real size. A larger one promises more bytes than are
// sent, which is how a transfer cut short is imitated.
QByteArray reply(const QByteArray& status, const QList<QByteArray>& headers, const QByteArray& body, qint64 declared = -1)
{
    QByteArray out = "HTTP/1.1 " + status + "\r\n";
    for (const QByteArray& h : headers)
        out += h + "\r\n";
    out += "Content-Length: " + QByteArray::number(declared < 0 ? body.size() : declared) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

} // namespace

// The rules are tried from the top, so MATCH has to stay last: example.test goes to Journey Select
// and the rest to Journey Auto. The truncated answer is cut from this same text.
QByteArray SubscriptionServer::profileYaml()
{
    return R"(mixed-port: 7890
mode: rule
proxies:
  - {name: Tokyo A, type: ss, server: tokyo-a.example.test, port: 8388, cipher: aes-256-gcm, password: a}
  - {name: Tokyo B, type: ss, server: tokyo-b.example.test, port: 8388, cipher: aes-256-gcm, password: b}
  - {name: Paris C, type: trojan, server: paris-c.example.test, port: 443, password: c}
proxy-groups:
  - {name: Journey Select, type: select, proxies: [Tokyo A, Tokyo B, Paris C]}
  - {name: Journey Auto, type: url-test, proxies: [Tokyo A, Paris C], url: 'http://www.gstatic.com/generate_204', interval: 300}
rules:
  - DOMAIN-SUFFIX,example.test,Journey Select
  - MATCH,Journey Auto
)";
}

// Returns only after the server listens, so url() has its port from the first call.
SubscriptionServer::SubscriptionServer()
{
    // The thread's own dispatcher may not exist yet right after start: a context object of
    // the thread carries the set-up there.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // The blocking call waits until the lambda has run on the other thread, which makes m_port
    // ready for the caller. It needs m_thread to be running already, or it would wait for ever.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // Created inside the lambda so that the server belongs to m_thread, whose event loop
            // then delivers its signals and those of its sockets.
            auto* server = new QTcpServer;
            m_server = server;
            // Port 0 lets the system pick a free port, so journeys running side by side do not
            // collide; the chosen one is read back for url().
            server->listen(QHostAddress::LocalHost, 0);
            m_port = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                // One signal may stand for several waiting connections, so the queue is emptied
                // each time.
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    // A request may arrive in pieces, so each connection gathers its own in a
                    // buffer. The lambda below shares ownership of it, and it goes when the socket
                    // and its connections do.
                    auto request = std::make_shared<QByteArray>();
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                        *request += socket->readAll();
                        // The blank line ends the request's headers. Until it has come, as after a
                        // first piece "GET / HT", nothing is counted or answered.
                        if (!request->contains("\r\n\r\n"))
                            return;
                        // Counted before the answer is written, so a client that holds its answer
                        // is already in the count.
                        ++m_requests;
                        const QByteArray info = "subscription-userinfo: upload=" + QByteArray::number(kUpload) + "; download="
                            + QByteArray::number(kDownload) + "; total=" + QByteArray::number(kTotal)
                            + "; expire=" + QByteArray::number(kExpire);
                        // Read anew for each request, so a test can change the kind of answer
                        // between two downloads from the same address.
                        switch (m_body.load()) {
                        case Body::profile:
                            socket->write(reply("200 OK", {"Content-Type: text/yaml; charset=utf-8", info,
                                                           "Content-Disposition: attachment; filename=\"Journey Sub\""},
                                                profileYaml()));
                            break;
                        case Body::invalidYaml:
                            socket->write(reply("200 OK", {"Content-Type: text/yaml", info},
                                                "proxies:\n  - {name: a, type: ss\n  server: [x\nrules: - broken\n"));
                            break;
                        case Body::html:
                            socket->write(reply("200 OK", {"Content-Type: text/html; charset=utf-8"},
                                                "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
                                                "<body><p>Please sign in</p></body></html>\n"));
                            break;
                        // Declares the full length but sends a third: of 900 bytes promised, 300
                        // arrive before the connection closes, and the client can tell that 600
                        // are absent.
                        case Body::truncated: {
                            const QByteArray body = profileYaml();
                            socket->write(reply("200 OK", {"Content-Type: text/yaml", info}, body.left(body.size() / 3),
                                                body.size()));
                            break;
                        }
                        }
                        // Closes only after the bytes still waiting have been written, so the
                        // answer is not cut here.
                        socket->disconnectFromHost();
                    });
                }
            });
        },
        Qt::BlockingQueuedConnection);
}

// The order matters: the server goes on its own thread while that still runs its loop, then the
// loop ends, and the context object is deleted once no thread can be using it.
SubscriptionServer::~SubscriptionServer()
{
    // Sockets handed out by the server are its children, so those still open are deleted with it.
    QMetaObject::invokeMethod(m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

QString SubscriptionServer::url(const QString& path) const
{
    // The path is put in last because arg() does not look again at text it has just inserted: a
    // path such as "/a%20b" keeps its percent sign. It has to bring its own leading slash.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

// Blocks until the simulator has announced its client document, has ended, or 15 seconds have
// passed. The origin and the document are filled in together or not at all.
PanelSim::PanelSim(const QString& folder, const QStringList& arguments)
{
    QDir().mkpath(folder);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_requestsLog = folder + QStringLiteral("/requests.log");
    // The standard error goes straight to a file, which servedCount() can read at any time without
    // draining a pipe. This has to be set before the process starts.
    m_process.setStandardErrorFile(m_requestsLog);
    m_process.start(kBin + QStringLiteral("/kolven-panel-sim"),
                    QStringList{QStringLiteral("--dir"), folder, QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    if (!m_process.waitForStarted(5000))
        return;
    QElapsedTimer clock;
    clock.start();
    // Output is gathered in m_output rather than dropped, so that the origin can be found in it
    // below and output() can show it when the start fails.
    while (!m_output.contains("client document ") && clock.elapsed() < 15000 && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        m_output += m_process.readAllStandardOutput();
    }
    const QRegularExpressionMatch origin = QRegularExpression(QStringLiteral("origin (https://\\S+)")).match(QString::fromUtf8(m_output));
    QFile document(folder + QStringLiteral("/client.json"));
    if (origin.hasMatch() && document.open(QIODevice::ReadOnly)) {
        m_origin = origin.captured(1);
        m_clientDocument = document.readAll();
    }
}

// Killed without a polite request first, then waited for, so that the process has ended before its
// QProcess goes.
PanelSim::~PanelSim()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

// The newline ends the command. The wait pushes the line into the pipe, since no event loop would
// do it, but it does not tell that the simulator has acted on it.
void PanelSim::command(const QByteArray& line)
{
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(2000);
}

// A wait of 0 takes in what has already come without blocking. The result is all the output since
// the start, not just the new part.
QByteArray PanelSim::output()
{
    m_process.waitForReadyRead(0);
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

// Counts from the simulator's start, not from this call: to wait for a second request of the same
// kind, pass 2 as times. The log is looked at least once, even with a timeout of 0.
bool PanelSim::served(const QByteArray& line, int timeoutMs, int times)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (servedCount(line) >= times)
            return true;
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

// Counts occurrences of the text, not whole lines, so "GET /a" is also found in "GET /ab". A log
// that cannot be opened counts as 0.
int PanelSim::servedCount(const QByteArray& line) const
{
    QFile log(m_requestsLog);
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(line)) : 0;
}

// Builds a folder tree in which the application runs as if installed. m_ready is set at the very
// end, so a return on the way leaves the home not ready, which the fixture's SetUp() checks.
JourneyHome::JourneyHome()
{
    if (!m_dir.isValid())
        return;
    QDir root(m_dir.path());
    for (const char* sub : {"home", "data", "config", "cache", "run", "bin/assets/data"})
        root.mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(path(QStringLiteral("run"))).constData(), 0700);
    // The executable is linked in (the application finds its assets and the core beside its
    // real path); everything else beside it is shared with the build, except the panel document.
    if (::link(QFile::encodeName(kJourneyApp).constData(), QFile::encodeName(appPath()).constData()) != 0
        && !QFile::copy(kJourneyApp, appPath()))
        return;
    // "assets" must be a real folder here: were it a link to the build's, a file written into it
    // would land in the build. "KOLVEN" is skipped as the executable was dealt with above.
    for (const QFileInfo& entry : QDir(kBin).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QLatin1String("assets") || entry.fileName() == QLatin1String("KOLVEN"))
            continue;
        QFile::link(entry.absoluteFilePath(), path(QStringLiteral("bin/") + entry.fileName()));
    }
    // The same again one level down: what lies in assets is linked, except "data", which is a real
    // folder made above.
    for (const QFileInfo& entry : QDir(kBin + QStringLiteral("/assets")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry.fileName() != QLatin1String("data"))
            QFile::link(entry.absoluteFilePath(), path(QStringLiteral("bin/assets/") + entry.fileName()));
    // client.json is left out because setClientDocument() writes to that path, and opening a link
    // for writing would overwrite the build's own document.
    for (const QFileInfo& entry : QDir(kBin + QStringLiteral("/assets/data")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry.fileName() != QLatin1String("client.json"))
            QFile::link(entry.absoluteFilePath(), path(QStringLiteral("bin/assets/data/") + entry.fileName()));
    m_ready = true;
}

// Replaces the whole document; truncating keeps the tail of a longer earlier one from remaining.
void JourneyHome::setClientDocument(const QByteArray& document)
{
    QFile file(path(QStringLiteral("bin/assets/data/client.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(document);
}

// Reads the file anew on each call. A file that is absent or does not parse gives an empty object,
// so a test can ask before a configuration has been applied.
QJsonObject JourneyHome::appliedConfig() const
{
    QFile file(appliedConfigPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The rules stay in the order of the configuration, and the list is empty while there is none.
QStringList JourneyHome::appliedRules() const
{
    QStringList out;
    for (const auto& rule : appliedConfig().value(QStringLiteral("rules")).toArray())
        out << rule.toString();
    return out;
}

// Starts from the runner's own environment and overrides what would lead the application out of
// this home. AppRun adds the language and the agent's socket.
QProcessEnvironment JourneyHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A display of the runner's own (Xvfb with a window manager) puts the window under a real
    // window manager, frame and all; else the window lives offscreen.
    const QString display = env.value(QStringLiteral("KOLVEN_JOURNEY_DISPLAY"));
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    // These folders were made in the constructor, "run" with access for its owner alone, as XDG
    // asks of the runtime folder.
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
    // The simulating core writes each configuration it is given here, in the clear, for the
    // journeys to read what reached it.
    env.insert(QStringLiteral("KOLVEN_SIM_APPLIED"), appliedConfigPath());
    // Neither the runner's session bus nor a scenario set in its shell may reach the application,
    // or the outcome would depend on where the tests run.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("KOLVEN_SIM_SCENARIO"));
    return env;
}

// Returns once the application's agent has connected, or early when the start fails. In that case
// m_agent stays null and call() answers with an error instead of waiting.
AppRun::AppRun(const JourneyHome& home, const QStringList& arguments, const QString& language)
{
    // The random part gives each run its own socket, so an application can be started again in the
    // same home. Eight characters keep the path short, as the system limits the length of a
    // socket's path.
    const QString name = home.path(QStringLiteral("agent-") + QUuid::createUuid().toString(QUuid::Id128).left(8));
    // Listening comes before the start, so the socket is there whenever the application tries to
    // connect.
    if (!m_server.listen(name))
        return;
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("KOLVEN_JOURNEY_AGENT"), name);
    // LC_ALL outranks the other locale variables the runner may have set. LANGUAGE takes the name
    // without the encoding: "en_US" beside "en_US.UTF-8".
    env.insert(QStringLiteral("LANG"), language + QStringLiteral(".UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), language + QStringLiteral(".UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), language);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(home.appPath(), arguments);
    if (!m_process.waitForStarted(5000))
        return;
    QElapsedTimer clock;
    clock.start();
    // Gives up before the 20 seconds are over when the application ends early.
    while (!m_server.hasPendingConnections() && clock.elapsed() < 20000 && m_process.state() == QProcess::Running)
        m_server.waitForNewConnection(100);
    m_agent = m_server.nextPendingConnection();
}

// Does nothing after a successful quit(). Otherwise it asks with SIGTERM, waits 5 seconds and then
// kills, so a failed test leaves no application behind.
AppRun::~AppRun()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    const qint64 appPid = m_process.processId();
    // The cores are looked up while the application still lives: once it has ended, its children
    // get another parent and can no longer be traced to it.
    const QList<qint64> cores = corePids(appPid);
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // A core the application did not end goes with it.
    for (qint64 pid : cores)
        ::kill(pid_t(pid), SIGKILL);
}

// Sends one request and waits for its one line of answer. Failures here have the same shape as the
// agent's own, "ok" false with an "error", so callers treat both alike.
QJsonObject AppRun::call(QJsonObject request, int timeoutMs)
{
    if (!m_agent)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("the application's agent never connected")}};
    // The agent gets the caller's limit, while the wait below allows 10 seconds more: with 3000
    // the agent has 3 seconds and this side waits up to 13, so the agent can report its own
    // timeout first.
    request[QStringLiteral("timeout")] = timeoutMs;
    m_agent->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_agent->flush();
    QElapsedTimer clock;
    clock.start();
    qsizetype end;
    // An answer may come in parts, so they collect in m_pending until a newline shows. Reading the
    // log on each round also keeps the application's output pipe from filling up, which would
    // block it before it could answer.
    while ((end = m_pending.indexOf('\n')) < 0 && clock.elapsed() < timeoutMs + 10000
           && m_agent->state() == QLocalSocket::ConnectedState) {
        m_agent->waitForReadyRead(100);
        m_pending += m_agent->readAll();
        (void)log();
    }
    if (end < 0) {
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("error"), QStringLiteral("the application did not answer (it ended?)")}};
    }
    const QJsonObject answer = QJsonDocument::fromJson(m_pending.left(end)).object();
    // Takes the answer with its newline: for {"ok":true} the newline is at 11 and 12 bytes go.
    // Bytes after it stay for the next call.
    m_pending.remove(0, end + 1);
    return answer;
}

::testing::AssertionResult AppRun::result(const QJsonObject& answer)
{
    if (answer.value(QStringLiteral("ok")).toBool())
        return ::testing::AssertionSuccess();
    QStringList shown;
    for (const QJsonValue& v : answer.value(QStringLiteral("shown")).toArray())
        shown << QLatin1Char('"') + v.toString() + QLatin1Char('"');
    // KOLVEN_JOURNEY_LOG_TAIL asks for more, e.g. a sanitizer's whole report.
    const int tailSize = qEnvironmentVariableIntValue("KOLVEN_JOURNEY_LOG_TAIL");
    const QByteArray tail = log().right(tailSize > 0 ? tailSize : 3000);
    return ::testing::AssertionFailure() << answer.value(QStringLiteral("error")).toString().toStdString()
                                         << "\nshown: " << shown.join(QStringLiteral(", ")).toStdString()
                                         << "\nlog tail:\n" << tail.toStdString();
}

::testing::AssertionResult AppRun::shown(const QString& text, int timeoutMs, bool contains)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("shown")}, {QStringLiteral("text"), text},
                        {QStringLiteral("contains"), contains}}, timeoutMs));
}

::testing::AssertionResult AppRun::described(const QString& name, const QString& description, int timeoutMs)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("described")}, {QStringLiteral("text"), name},
                        {QStringLiteral("description"), description}}, timeoutMs));
}

::testing::AssertionResult AppRun::gone(const QString& text, int timeoutMs, bool contains)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("gone")}, {QStringLiteral("text"), text},
                        {QStringLiteral("contains"), contains}}, timeoutMs));
}

::testing::AssertionResult AppRun::click(const QString& text, int nth, int timeoutMs, bool contains)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("click")}, {QStringLiteral("text"), text},
                        {QStringLiteral("nth"), nth}, {QStringLiteral("contains"), contains}}, timeoutMs));
}

::testing::AssertionResult AppRun::rightClick(const QString& text, int nth, int timeoutMs, bool contains)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("click")}, {QStringLiteral("text"), text},
                        {QStringLiteral("nth"), nth}, {QStringLiteral("contains"), contains},
                        {QStringLiteral("button"), QStringLiteral("right")}}, timeoutMs));
}

::testing::AssertionResult AppRun::drag(const QString& text, const QString& onto, int timeoutMs)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("drag")}, {QStringLiteral("text"), text},
                        {QStringLiteral("onto"), onto}}, timeoutMs));
}

::testing::AssertionResult AppRun::fill(const QString& field, const QString& text)
{
    if (auto r = click(field); !r)
        return r;
    return type(text);
}

::testing::AssertionResult AppRun::type(const QString& text, int timeoutMs)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("type")}, {QStringLiteral("text"), text}}, timeoutMs));
}

::testing::AssertionResult AppRun::key(const QString& key, bool ctrl)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("key")}, {QStringLiteral("text"), key}, {QStringLiteral("ctrl"), ctrl}},
                       3000));
}

// Gives no value when the call fails. A position absent from the answer becomes -1, which cannot
// be mistaken for the start of the text.
std::optional<AppRun::Caret> AppRun::caret(int timeoutMs)
{
    const QJsonObject answer = call({{QStringLiteral("op"), QStringLiteral("caret")}}, timeoutMs);
    if (!answer.value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return Caret{answer.value(QStringLiteral("before")).toString(), answer.value(QStringLiteral("after")).toString(),
                 qint64(answer.value(QStringLiteral("position")).toDouble(-1))};
}

::testing::AssertionResult AppRun::grab(const QString& path)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("grab")}, {QStringLiteral("path"), path}}, 3000));
}

::testing::AssertionResult AppRun::settled(int timeoutMs)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("settled")}}, timeoutMs));
}

// A failed call has no "shown" list, so it gives an empty list rather than an error.
QStringList AppRun::texts()
{
    QStringList out;
    for (const QJsonValue& v : call({{QStringLiteral("op"), QStringLiteral("texts")}}, 3000).value(QStringLiteral("shown")).toArray())
        out << v.toString();
    return out;
}

// A failed call gives a rectangle of zeros, as absent numbers read as 0.
QRect AppRun::geometry()
{
    const QJsonObject g = call({{QStringLiteral("op"), QStringLiteral("geometry")}}, 3000);
    return {g.value(QStringLiteral("x")).toInt(), g.value(QStringLiteral("y")).toInt(), g.value(QStringLiteral("width")).toInt(),
            g.value(QStringLiteral("height")).toInt()};
}

::testing::AssertionResult AppRun::place(const QRect& g)
{
    return result(call({{QStringLiteral("op"), QStringLiteral("place")}, {QStringLiteral("x"), g.x()}, {QStringLiteral("y"), g.y()},
                        {QStringLiteral("width"), g.width()}, {QStringLiteral("height"), g.height()}},
                       3000));
}

::testing::AssertionResult AppRun::quit(int timeoutMs)
{
    // Taken before the SIGTERM for the same reason as in the destructor: afterwards the cores
    // could not be found by their parent.
    const QList<qint64> cores = corePids(m_process.processId());
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs))
        return ::testing::AssertionFailure() << "the application did not leave after SIGTERM\n" << log().right(3000).toStdString();
    (void)log();
    // Signal 0 is not delivered; it only tests whether the process exists. A core gets no extra
    // time: it has to be gone when the application is.
    for (qint64 pid : cores)
        if (::kill(pid_t(pid), 0) == 0)
            return ::testing::AssertionFailure() << "the core " << pid << " outlived the application";
    return ::testing::AssertionSuccess();
}

QString AppRun::focusChain()
{
    return call({{QStringLiteral("op"), QStringLiteral("focus")}}, 3000).value(QStringLiteral("focus")).toString();
}

QByteArray AppRun::log()
{
    // No event loop runs here: the pipe is read only when asked.
    if (m_process.state() != QProcess::NotRunning)
        while (m_process.waitForReadyRead(0))
            m_log += m_process.readAll();
    // Takes what is still buffered, including the last output of a process that has ended. m_log
    // only grows, so callers see the whole run.
    m_log += m_process.readAll();
    return m_log;
}

// Looks through the whole log, so text written before this call counts too. The last check takes
// in what came during the final wait.
bool AppRun::logShows(const QByteArray& text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!log().contains(text) && clock.elapsed() < timeoutMs)
        m_process.waitForReadyRead(50);
    return log().contains(text);
}

// Finds the cores below the application at whatever depth. Pid 0, which QProcess reports when
// nothing runs, matches none, as the climb stops before it.
QList<qint64> corePids(qint64 appPid)
{
    // Parent of every process, from /proc, then the descendants of the application.
    QHash<qint64, qint64> parentOf;
    QHash<qint64, QString> nameOf;
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.fileName().toLongLong(&number);
        if (!number)
            continue;
        QFile stat(entry.absoluteFilePath() + QStringLiteral("/stat"));
        // A process can end between the listing and this read; it is then passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name stands in parentheses and may itself hold spaces or parentheses, so the last
        // ")" ends it. "42 (a) b) S 7" gives the name "a) b", and the rest splits into "S" and the
        // parent, 7.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        nameOf[pid] = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1)
            parentOf[pid] = rest[1].toLongLong();
    }
    QList<qint64> out;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        if (nameOf.value(it.key()) != QLatin1String("KOLVENCore"))
            continue;
        // Climbs from parent to parent. With core 300 under 200 under application 100, p is 200,
        // then 100, which matches. Pid 1 or a parent not in the map, read as 0, ends the climb.
        for (qint64 p = it.value(); p > 1; p = parentOf.value(p, 0))
            if (p == appPid) {
                out << it.key();
                break;
            }
    }
    return out;
}

// Lies in the build tree rather than in a journey's home. Only the path is made here, not the
// folder.
QString screenshotPath(const QString& name)
{
    return QStringLiteral(KOLVEN_BINARY_DIR "/journeys/") + name;
}

} // namespace kolven::journeys
