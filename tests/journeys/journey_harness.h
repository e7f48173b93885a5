#pragma once

// What every journey stands on: a fresh home, the simulated panel and a subscription server
// on loopback, and the application as its own process with the agent that looks at its window
// and gives it a user's clicks and keys.
#include <QByteArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace kolven::journeys {

// A subscription server on a free loopback port, answering on its own thread. Every path serves
// the current body; the profile comes with "subscription-userinfo".
class SubscriptionServer final {
public:
    enum class Body { profile, invalidYaml, html, truncated };

    SubscriptionServer();
    ~SubscriptionServer();

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString url(const QString& path = QStringLiteral("/sub/demo")) const;
    void setBody(Body body) { m_body = body; }
    [[nodiscard]] int requests() const { return m_requests; }

    static constexpr qint64 kUpload = 1024LL * 1024 * 1024;
    static constexpr qint64 kDownload = 3LL * 1024 * 1024 * 1024;
    static constexpr qint64 kTotal = 50LL * 1024 * 1024 * 1024;
    static constexpr qint64 kExpire = 1924905600; // 2031-01-01
    static QByteArray profileYaml();

private:
    QThread m_thread;
    quint16 m_port = 0;
    std::atomic<Body> m_body {Body::profile};
    std::atomic<int> m_requests {0};
    QObject* m_server = nullptr;
    QObject* m_context = nullptr;
};

// The simulated panel, started on a free port with its authority and state in a folder.
class PanelSim final {
public:
    // Extra arguments go to the program ("--signed-identity").
    explicit PanelSim(const QString& folder, const QStringList& arguments = {});
    ~PanelSim();
    [[nodiscard]] bool running() const { return !m_origin.isEmpty(); }
    [[nodiscard]] const QString& origin() const { return m_origin; }
    [[nodiscard]] const QByteArray& clientDocument() const { return m_clientDocument; }
    // A line on the panel's standard input ("expire", "notice TITLE|TEXT").
    void command(const QByteArray& line);
    // What the panel printed so far (its request lines are on standard error).
    [[nodiscard]] QByteArray output();
    // Waits until a request line the panel or its desk logged holds the text, e.g.
    // "desk POST /api/v1/widget/chat/messages -> 200".
    // Waits until the requests log holds the line at least `times` times.
    bool served(const QByteArray& line, int timeoutMs = 8000, int times = 1);
    [[nodiscard]] int servedCount(const QByteArray& line) const;

private:
    QProcess m_process;
    QString m_origin;
    QByteArray m_clientDocument;
    QByteArray m_output;
    QString m_requestsLog;
};

// One user's machine: HOME and the XDG folders, and a folder beside the application's
// executable whose panel document points at the simulated panel. The shipped document is
// never touched.
class JourneyHome final {
public:
    JourneyHome();
    [[nodiscard]] bool ready() const { return m_ready; }
    void setClientDocument(const QByteArray& document);
    [[nodiscard]] QString path(const QString& relative) const { return m_dir.filePath(relative); }
    [[nodiscard]] QString appPath() const { return path(QStringLiteral("bin/KOLVEN")); }
    [[nodiscard]] QString dataDir() const { return path(QStringLiteral("data/KOLVEN/KOLVEN")); }
    [[nodiscard]] QProcessEnvironment environment() const;
    // The configuration the simulating core was given last, as JSON; empty before the first.
    [[nodiscard]] QString appliedConfigPath() const { return path(QStringLiteral("applied-config.json")); }
    [[nodiscard]] QJsonObject appliedConfig() const;
    // Its "rules", one line each.
    [[nodiscard]] QStringList appliedRules() const;

private:
    QTemporaryDir m_dir {QStringLiteral("/tmp/kj-XXXXXX")};
    bool m_ready = false;
};

// The application running in a home, with its agent connected.
class AppRun final {
public:
    AppRun(const JourneyHome& home, const QStringList& arguments = {}, const QString& language = QStringLiteral("en_US"));
    ~AppRun();

    [[nodiscard]] bool connected() const { return m_agent != nullptr; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

    // Each waits up to the timeout for the text to be shown (a visible text or accessible name
    // that is not covered), then acts.
    ::testing::AssertionResult shown(const QString& text, int timeoutMs = 8000, bool contains = false);
    ::testing::AssertionResult gone(const QString& text, int timeoutMs = 8000, bool contains = false);
    // Waits until a shown widget with that accessible name carries that accessible description
    // (a switch row's state line, read after its title).
    ::testing::AssertionResult described(const QString& name, const QString& description, int timeoutMs = 8000);
    ::testing::AssertionResult click(const QString& text, int nth = 0, int timeoutMs = 8000, bool contains = false);
    // The right button's click: what the widget offers as its context menu opens.
    ::testing::AssertionResult rightClick(const QString& text, int nth = 0, int timeoutMs = 8000, bool contains = false);
    // Presses on the text, moves the pointer over the other text as a hand does, and lets go there.
    ::testing::AssertionResult drag(const QString& text, const QString& onto, int timeoutMs = 8000);
    // Clicks the field with that accessible name and types into it.
    ::testing::AssertionResult fill(const QString& field, const QString& text);
    // Into a web page once its caret is in a field (up to the timeout).
    ::testing::AssertionResult type(const QString& text, int timeoutMs = 3000);
    // A key or a chord ("Escape", "Ctrl+Z", "Ctrl+Alt+F").
    ::testing::AssertionResult key(const QString& key, bool ctrl = false);
    // What an input method reads of the focused field: the text before and after the caret
    // (as much as the field tells) and the caret's place in the whole text.
    struct Caret {
        QString before;
        QString after;
        qint64 position = -1;
    };
    [[nodiscard]] std::optional<Caret> caret(int timeoutMs = 3000);
    ::testing::AssertionResult grab(const QString& path);
    // Waits until no busy spinner is shown.
    ::testing::AssertionResult settled(int timeoutMs = 20000);
    [[nodiscard]] QStringList texts();
    // The focused widget and its ancestors, "class/accessible name" each, innermost first.
    [[nodiscard]] QString focusChain();
    [[nodiscard]] QRect geometry();
    ::testing::AssertionResult place(const QRect& geometry);

    // The orderly end a session logout gives (SIGTERM), and whether the process then left.
    ::testing::AssertionResult quit(int timeoutMs = 10000);
    // What the application printed so far.
    [[nodiscard]] QByteArray log();
    // Waits until the log holds the text.
    bool logShows(const QByteArray& text, int timeoutMs);

private:
    QJsonObject call(QJsonObject request, int timeoutMs);
    ::testing::AssertionResult result(const QJsonObject& answer);

    QLocalServer m_server;
    QLocalSocket* m_agent = nullptr;
    QProcess m_process;
    QByteArray m_log;
    QByteArray m_pending;
};

// The pids of the simulating cores the process started (children at any depth named KOLVENCore).
[[nodiscard]] QList<qint64> corePids(qint64 appPid);

// Where journeys keep their pictures, in the build tree.
[[nodiscard]] QString screenshotPath(const QString& name);

} // namespace kolven::journeys
