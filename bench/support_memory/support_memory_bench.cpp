// What live support costs in memory: the proportional set size of the application and every
// process it started except the core (the web engine's renderer and helpers), with no support
// desk named, then with the chat loaded, with the page closed (the chat running on hidden), and
// after sign-out. The limit: support adds under 150 MB, and sign-out gives it back.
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
    if (qEnvironmentVariableIsSet("KOLVEN_BENCH_VERBOSE"))
        std::fprintf(stderr, "  %lld %s %.1f MB\n", root, commOf(root).constData(), total);
    forEachDescendant(root, [&total](qint64 pid, bool underCore) {
        if (underCore)
            return;
        total += pssMb(pid);
        if (qEnvironmentVariableIsSet("KOLVEN_BENCH_VERBOSE"))
            std::fprintf(stderr, "  %lld %s %.1f MB\n", pid, commOf(pid).constData(), pssMb(pid));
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
    int renderersOpen = 0, renderersSignedOut = 0;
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
        (void)run.quit();
    }
    std::printf("%-44s %10s %10s\n", "state", "PSS MB", "above");
    const auto row = [base](const char* name, double mb) { std::printf("%-44s %10.1f %10.1f\n", name, mb, mb - base); };
    row("signed in, no support desk (the floor)", base);
    row("support open, chat loaded", open);
    row("support closed, chat on hidden", closed);
    row("signed out", signedOut);
    std::printf("page renderers: %d with support open, %d signed out\n", renderersOpen, renderersSignedOut);
    std::printf("limit: support open or closed at most 150.0 MB above the floor; signed out within 20 MB of it, "
                "no page renderer left\n");
    const bool within = open - base <= 150.0 && closed - base <= 150.0 && signedOut - base <= 20.0 && renderersSignedOut == 0;
    std::printf("%s\n", within ? "within the limit" : "OVER THE LIMIT");
    return within ? 0 : 2;
}
