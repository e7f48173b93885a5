// Starts the application and a bare window alternately, each in a fresh process, and reports
// the time from process start to its first frame, the UI thread's CPU time to it, and its
// resident memory after a quiet three seconds.
// The core is a process of its own and is not counted.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Sample {
    double firstFrameMs = -1;
    double uiCpuMs = -1;
    double rssMb = -1;
};

// The time the process's main (UI) thread spent on a core so far: unlike the wall clock, it
// does not count the waits for a core on a loaded machine.
double uiThreadCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return stat.readAll().split(' ').first().toDouble() / 1e6;
}

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void stopTree(QProcess& process)
{
    const qint64 pid = process.processId();
    QStringList children;
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (list.open(QIODevice::ReadOnly))
        children = QString::fromLatin1(list.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    for (const QString& child : children)
        ::kill(child.toInt(), SIGKILL);
}

Sample run(const QString& program, const QProcessEnvironment& env)
{
    Sample s;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted())
        return s;
    QByteArray out;
    while (clock.elapsed() < 20000) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
            break;
        out += process.readAll();
        if (out.contains("[APP] first frame")) {
            s.firstFrameMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            s.uiCpuMs = uiThreadCpuMs(process.processId());
            break;
        }
    }
    if (s.firstFrameMs >= 0) {
        // Idle: let the start settle, then read the resident set.
        QThread::msleep(3000);
        s.rssMb = residentMb(process.processId());
    }
    stopTree(process);
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // startup_bench [rounds] [--before OTHER_KOLVEN] [--display :N]: the other build (e.g. main's)
    // is started in the same rounds, so both stand beside the same bare window under the same
    // load. With a display (an X server, e.g. Xvfb) every process draws on it through xcb, as
    // users run it, instead of offscreen.
    int rounds = 5;
    QString beforePath;
    QString display;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--before" && i + 1 < argc)
            beforePath = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--display" && i + 1 < argc)
            display = QString::fromLocal8Bit(argv[++i]);
        else
            rounds = std::max(1, atoi(argv[i]));
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));

    // A copy of another build (bin/ and lib/ side by side) loads its own libraries, not the ones
    // its run path names, which may be this build's.
    QProcessEnvironment beforeEnv = env;
    if (!beforePath.isEmpty()) {
        const QString lib = QFileInfo(beforePath).absolutePath() + QStringLiteral("/../lib");
        if (QFileInfo::exists(lib + QStringLiteral("/libApp.so")))
            beforeEnv.insert(QStringLiteral("LD_LIBRARY_PATH"), QDir(lib).canonicalPath());
    }

    const QString appPath = QStringLiteral(KOLVEN_BIN_DIR "/KOLVEN");
    const QString barePath = QStringLiteral(KOLVEN_BENCH_DIR "/startup_bare_window");
    // One unmeasured start creates the data directory, so every measured start is a warm one.
    (void)run(appPath, env);
    if (!beforePath.isEmpty())
        (void)run(beforePath, beforeEnv);

    std::vector<double> appFrame, appCpu, appRss, bareFrame, bareCpu, bareRss, beforeFrame, beforeCpu, beforeRss;
    for (int i = 0; i < rounds; ++i) {
        const Sample a = run(appPath, env);
        const Sample b = run(barePath, env);
        appFrame.push_back(a.firstFrameMs);
        appCpu.push_back(a.uiCpuMs);
        appRss.push_back(a.rssMb);
        bareFrame.push_back(b.firstFrameMs);
        bareCpu.push_back(b.uiCpuMs);
        bareRss.push_back(b.rssMb);
        std::printf("round %d: KOLVEN %.0f ms (UI thread %.1f) %.1f MB | bare window %.0f ms (%.1f) %.1f MB", i + 1,
                    a.firstFrameMs, a.uiCpuMs, a.rssMb, b.firstFrameMs, b.uiCpuMs, b.rssMb);
        if (!beforePath.isEmpty()) {
            const Sample o = run(beforePath, beforeEnv);
            beforeFrame.push_back(o.firstFrameMs);
            beforeCpu.push_back(o.uiCpuMs);
            beforeRss.push_back(o.rssMb);
            std::printf(" | before %.0f ms (%.1f) %.1f MB", o.firstFrameMs, o.uiCpuMs, o.rssMb);
        }
        std::printf("\n");
    }
    const double af = median(appFrame), ac = median(appCpu), ar = median(appRss);
    const double bf = median(bareFrame), bc = median(bareCpu), br = median(bareRss);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\n%s\n", display.isEmpty() ? "offscreen" : qPrintable(QStringLiteral("xcb on ") + display));
    std::printf("median of %d      first frame   UI-thread CPU to it   idle RSS\n", rounds);
    std::printf("KOLVEN            %8.0f ms      %8.1f ms      %6.1f MB   (goals: <= 2x and <= 1.6x the bare window)\n",
                af, ac, ar);
    std::printf("bare QApplication %8.0f ms      %8.1f ms      %6.1f MB\n", bf, bc, br);
    std::printf("ratio             %8.2f x       %8.2f x       %6.2f x\n", ratio(af, bf), ratio(ac, bc), ratio(ar, br));
    if (!beforePath.isEmpty()) {
        const double of = median(beforeFrame), oc = median(beforeCpu), orss = median(beforeRss);
        std::printf("before            %8.0f ms      %8.1f ms      %6.1f MB\n", of, oc, orss);
        std::printf("before ratio      %8.2f x       %8.2f x       %6.2f x\n", ratio(of, bf), ratio(oc, bc), ratio(orss, br));
    }
    std::FILE* load = std::fopen("/proc/loadavg", "r");
    char line[128] = {};
    if (load && std::fgets(line, sizeof line, load))
        std::printf("load average at the end: %s", line);
    if (load)
        std::fclose(load);
    return 0;
}
