// What live support costs in memory: the proportional set size of the application and every
// process it started except the core (the web engine's renderer and helpers), with no support
// desk named, then with the chat loaded, with the page closed (the chat running on hidden), and
// after sign-out. The limit: support adds under 150 MB, and sign-out gives it back. On a display
// (KOLVEN_JOURNEY_DISPLAY, e.g. Xvfb) the engine runs in its helper process, as it does for a
// user; offscreen it runs in the application, which cannot give it back.
#include "journey_harness.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <functional>
#include <map>
#include <algorithm>

namespace {

using namespace kolven::journeys;

double pssMb(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// With KOLVEN_BENCH_VERBOSE: where a process's share lies, by mapping (a file, or the
// anonymous memory and heap), largest first.
void printMappings(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    std::map<QByteArray, double> byName;
    double anonymous = 0;
    QByteArray name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            name = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArray("[anonymous]");
        } else if (line.startsWith("Pss:")) {
            byName[name] += fields.value(1).toDouble() / 1024.0;
        } else if (line.startsWith("Anonymous:")) {
            anonymous += fields.value(1).toDouble() / 1024.0;
        }
    }
    std::vector<std::pair<double, QByteArray>> sorted;
    for (const auto& [n, mb] : byName)
        sorted.emplace_back(mb, n);
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    std::fprintf(stderr, "    anonymous %.1f MB; largest mappings:\n", anonymous);
    for (std::size_t i = 0; i < std::min<std::size_t>(sorted.size(), 12); ++i)
        std::fprintf(stderr, "      %7.1f MB %s\n", sorted[i].first, sorted[i].second.constData());
}

QByteArray commOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// The processes below root, each with whether the way up to root passes the core.
void forEachDescendant(qint64 root, const std::function<void(qint64 pid, bool underCore)>& visit)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == root)
            continue;
        qint64 at = pid;
        bool core = false;
        for (int depth = 0; depth < 16 && at > 1; ++depth) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(at));
            if (!stat.open(QIODevice::ReadOnly))
                break;
            const QByteArray text = stat.readAll();
            core = core || commOf(at) == "KOLVENCore";
            const qint64 parent = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
            if (parent == root) {
                visit(pid, core);
                break;
            }
            at = parent;
        }
    }
}

// The application and its descendants, the core's tree left out.
double treeMb(qint64 root)
{
    double total = pssMb(root);
    if (qEnvironmentVariableIsSet("KOLVEN_BENCH_VERBOSE")) {
        std::fprintf(stderr, "  %lld %s %.1f MB\n", root, commOf(root).constData(), total);
        printMappings(root);
    }
    forEachDescendant(root, [&total](qint64 pid, bool underCore) {
        if (underCore)
            return;
        total += pssMb(pid);
        if (qEnvironmentVariableIsSet("KOLVEN_BENCH_VERBOSE")) {
            std::fprintf(stderr, "  %lld %s %.1f MB\n", pid, commOf(pid).constData(), pssMb(pid));
            printMappings(pid);
        }
    });
    return total;
}

// The web engine's page renderers among the application's descendants: the engine forks each
// from its zygote (so it is an engine process whose parent is one too), and a released page's
// renderer exits, so none is left once support is shut down.
int renderersUnder(qint64 root)
{
    int count = 0;
    forEachDescendant(root, [&count](qint64 pid, bool) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray text = stat.readAll();
        const qint64 parent = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        if (commOf(pid).startsWith("QtWebEngine") && commOf(parent).startsWith("QtWebEngine"))
            ++count;
    });
    return count;
}

// The web engine's helper processes among the application's children.
int helpersUnder(qint64 root)
{
    int count = 0;
    forEachDescendant(root, [&count, root](qint64 pid, bool) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray text = stat.readAll();
        const qint64 parent = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        if (parent == root && commOf(pid).startsWith("kolven-support"))
            ++count;
    });
    return count;
}

// Where a tree's memory lies: the application's anonymous memory (heap and the like, what it
// can hand back), the web engine's library code and data paged into the application (file
// pages, shared with the engine's own processes), and the engine's processes.
struct Split {
    double appAnonymous = 0;
    double appEngineLibrary = 0;
    double engineProcesses = 0;
    int engineProcessCount = 0;
};

Split splitOf(qint64 root)
{
    Split out;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(root));
    if (smaps.open(QIODevice::ReadOnly)) {
        bool engine = false;
        for (const QByteArray& line : smaps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
                engine = line.contains("libQt6WebEngineCore");
            else if (line.startsWith("Anonymous:"))
                out.appAnonymous += fields.value(1).toDouble() / 1024.0;
            else if (engine && line.startsWith("Pss:"))
                out.appEngineLibrary += fields.value(1).toDouble() / 1024.0;
        }
    }
    forEachDescendant(root, [&out](qint64 pid, bool underCore) {
        if (!underCore && commOf(pid).startsWith("QtWebEngine")) {
            out.engineProcesses += pssMb(pid);
            ++out.engineProcessCount;
        }
    });
    return out;
}

// Memory after it has stopped moving: the largest of three readings a second apart.
double settledMb(qint64 pid)
{
    double high = 0;
    for (int i = 0; i < 3; ++i) {
        QThread::msleep(1000);
        high = std::max(high, treeMb(pid));
    }
    return high;
}

bool signIn(AppRun& app)
{
    const auto t = kolven::l10n::AppLocalizations::load(kolven::l10n::Locale(QStringLiteral("en")));
    return app.shown(t.xboardLogin(), 20000) && app.fill(t.xboardEmail(), QStringLiteral("demo@kolven.test"))
        && app.fill(t.password(), QStringLiteral("kolven-demo")) && app.settled() && app.click(t.xboardLogin())
        && app.shown(t.updateNodes(), 20000);
}

QByteArray withoutDesk(const QByteArray& document)
{
    QJsonObject doc = QJsonDocument::fromJson(document).object();
    doc.remove(QStringLiteral("liveSupport"));
    return QJsonDocument(doc).toJson();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto t = kolven::l10n::AppLocalizations::load(kolven::l10n::Locale(QStringLiteral("en")));
    double base = 0, open = 0, closed = 0, signedOut = 0;
    int renderersOpen = 0, renderersSignedOut = 0, helpersOpen = 0, helpersSignedOut = 0;
    Split baseSplit, signedOutSplit;
    {
        JourneyHome home;
        PanelSim panel(home.path(QStringLiteral("panel")));
        if (!home.ready() || !panel.running()) {
            std::fprintf(stderr, "could not prepare the home or the panel\n");
            return 1;
        }
        home.setClientDocument(withoutDesk(panel.clientDocument()));
        AppRun run(home);
        if (!run.connected() || !signIn(run)) {
            std::fprintf(stderr, "the application did not reach its home\n");
            return 1;
        }
        base = settledMb(run.pid());
        baseSplit = splitOf(run.pid());
        (void)run.quit();
    }
    {
        JourneyHome home;
        PanelSim panel(home.path(QStringLiteral("panel")));
        home.setClientDocument(panel.clientDocument());
        AppRun run(home);
        if (!run.connected() || !signIn(run) || !run.click(t.xboardSupport()) || !run.shown(t.xboardSupport())
            || !run.gone(t.xboardSupportLoading(), 30000)) {
            std::fprintf(stderr, "support did not load:\n%s\n", run.log().constData());
            return 1;
        }
        open = settledMb(run.pid());
        renderersOpen = renderersUnder(run.pid());
        helpersOpen = helpersUnder(run.pid());
        (void)run.key(QStringLiteral("Escape"));
        closed = settledMb(run.pid());
        if (!run.click(t.xboardGeneralSettings()) || !run.click(t.xboardLogout()) || !run.shown(t.cancel())
            || !run.settled() || !run.click(t.confirm(), 0, 8000) || !run.shown(t.xboardLogin(), 10000)) {
            std::fprintf(stderr, "sign-out did not finish\n");
            return 1;
        }
        // The engine lets go of a closed page over a few seconds.
        QThread::msleep(5000);
        signedOut = settledMb(run.pid());
        renderersSignedOut = renderersUnder(run.pid());
        helpersSignedOut = helpersUnder(run.pid());
        signedOutSplit = splitOf(run.pid());
        (void)run.quit();
    }
    std::printf("web engine: %s\n", helpersOpen > 0 ? "in its helper process" : "in the application");
    std::printf("%-44s %10s %10s\n", "state", "PSS MB", "above");
    const auto row = [base](const char* name, double mb) { std::printf("%-44s %10.1f %10.1f\n", name, mb, mb - base); };
    row("signed in, no support desk (the floor)", base);
    row("support open, chat loaded", open);
    row("support closed, chat on hidden", closed);
    row("signed out", signedOut);
    std::printf("page renderers: %d with support open, %d signed out\n", renderersOpen, renderersSignedOut);
    std::printf("engine helpers: %d with support open, %d signed out\n", helpersOpen, helpersSignedOut);
    // What stays once the page, its profile and its renderer are gone is the engine itself,
    // which lives until the process ends.
    std::printf("signed out, above the floor: %.1f MB of the engine's library paged into the application "
                "(file pages, shared), %.1f MB in %d engine processes left (its zygotes), %.1f MB more anonymous "
                "memory in the application\n",
                signedOutSplit.appEngineLibrary - baseSplit.appEngineLibrary,
                signedOutSplit.engineProcesses - baseSplit.engineProcesses, signedOutSplit.engineProcessCount,
                signedOutSplit.appAnonymous - baseSplit.appAnonymous);
    std::printf("limit: support open or closed at most 150.0 MB above the floor; signed out within 20 MB of it, "
                "no page renderer or helper left\n");
    const bool within = open - base <= 150.0 && closed - base <= 150.0 && signedOut - base <= 20.0 && renderersSignedOut == 0
        && helpersSignedOut == 0;
    std::printf("%s\n", within ? "within the limit" : "OVER THE LIMIT");
    return within ? 0 : 2;
}
