// kolven-gallery <outdir> [--only <id-substring>] [--dpr 1|2] [--light|--dark] [--locale <name>] [--jobs N]
// kolven-gallery --check <dir>   fails when a picture is missing content (one flat colour), a state
//                                 looks as at rest, a picture whose texts fit has a text cut, or a
//                                 picture in every language cuts a fixed text of the interface
#include "gallery.h"
#include "render.h"

#include "l10n/app_localizations.h"
#include "l10n/intl.h"
#include "l10n/message_lookup.h"
#include "platform/runtime/qt_scheduler.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace {

int check(const QString& dir)
{
    QStringList paths;
    QDirIterator it(dir, {QStringLiteral("*.png")}, QDir::Files);
    while (it.hasNext())
        paths << it.next();
    // Decoding the pictures is the check's cost: one per core.
    const QList<bool> content = QtConcurrent::blockingMapped(paths, [](const QString& path) { return gallery::hasContent(QImage(path)); });
    const auto total = static_cast<int>(paths.size());
    QStringList flat;
    for (int i = 0; i < total; ++i)
        if (!content[i])
            flat << paths[i];
    for (const QString& f : flat)
        std::fprintf(stderr, "flat picture: %s\n", qPrintable(f));
    if (total == 0) {
        std::fprintf(stderr, "no pictures in %s\n", qPrintable(dir));
        return 1;
    }
    const QStringList same = gallery::statesShownAsRest(dir);
    for (const QString& f : same)
        std::fprintf(stderr, "state looks as at rest: %s\n", qPrintable(f));
    const QStringList cut = gallery::picturesWithCuts(dir);
    for (const QString& f : cut)
        std::fprintf(stderr, "text cut with room to spare in %s\n", qPrintable(f));
    std::printf("%d pictures checked, %lld flat, %lld states as at rest, %lld with cut texts\n", total,
                static_cast<long long>(flat.size()), static_cast<long long>(same.size()), static_cast<long long>(cut.size()));
    return flat.isEmpty() && same.isEmpty() && cut.isEmpty() ? 0 : 1;
}

// One picture to make.
struct Job {
    const gallery::Entry* entry;
    gallery::Shot shot;
};

// Every picture of the run, in the order of the entries, their sizes and states.
std::vector<Job> plan(const QString& only, const std::vector<double>& ratios,
                      const std::vector<vantor_ui::Brightness>& brightnesses, const QString& runLocale)
{
    std::vector<Job> jobs;
    int serial = 0;
    for (const gallery::Entry& entry : gallery::entries()) {
        // Numbered over every entry, so that a picture keeps its number when --only leaves
        // others out.
        const bool picked = only.isEmpty() || entry.id.contains(only);
        struct Sized {
            QString variant;
            QSize size;
            double textScale = 1.0;
            QString locale;
        };
        std::vector<Sized> sizes{{QString(), entry.size}};
        for (const auto& [variant, size] : entry.variants)
            sizes.push_back({variant, size});
        for (double scale : entry.textScales)
            sizes.push_back({QStringLiteral("text%1").arg(std::lround(scale * 100)), entry.size, scale});
        // The same sizes in each other interface language, at rest in one brightness and ratio.
        if (entry.everyLanguage) {
            const std::vector<Sized> own(sizes.begin(), sizes.begin() + 1 + qsizetype(entry.variants.size()));
            for (const QString& language : gallery::interfaceLanguages())
                if (language != (runLocale.isEmpty() ? QStringLiteral("en") : runLocale))
                    for (const Sized& s : own)
                        sizes.push_back({s.variant, s.size, 1.0, language});
        }
        for (const auto& [variant, size, textScale, locale] : sizes) {
            const bool inOtherLanguage = !locale.isEmpty();
            for (gallery::State state : entry.states)
                for (vantor_ui::Brightness b : brightnesses)
                    for (double dpr : ratios) {
                        if (inOtherLanguage && (state != gallery::State::rest || b != brightnesses.front() || dpr != ratios.front()))
                            continue;
                        const int number = serial++;
                        if (picked)
                            jobs.push_back({&entry, gallery::Shot{state, b, dpr, variant, size, textScale, locale, number}});
                    }
        }
    }
    return jobs;
}

// The file names more than one picture of the plan would write, each once: a second picture
// would silently overwrite the first.
QStringList sharedFileNames(const std::vector<Job>& jobs)
{
    std::map<QString, int> count;
    QStringList shared;
    for (const auto& [entry, shot] : jobs)
        if (++count[gallery::fileNameOf(*entry, shot)] == 2)
            shared << gallery::fileNameOf(*entry, shot);
    return shared;
}

// The fixed texts of the interface in the language loaded now, each with its message key.
const std::map<QString, QString>& interfaceTexts()
{
    static std::map<QString, std::map<QString, QString>> byLanguage;
    const QString language = kolven::l10n::intl::defaultLocale();
    auto [it, fresh] = byLanguage.try_emplace(language);
    if (!fresh)
        return it->second;
    const auto& english = kolven::l10n::MessageLookup::english();
    for (int id = 0; id < kolven::l10n::MessageLookup::keyCount(); ++id) {
        const auto entry = english.entry(id);
        // A template's words stand around its arguments: only whole texts are matched.
        if (!entry || !entry->text || entry->phraseCount > 0 || std::strpbrk(entry->text, "\001\002"))
            continue;
        const QString key = kolven::l10n::MessageLookup::key(id);
        const QString text = kolven::l10n::AppLocalizations::message(key, QString::fromUtf8(entry->text));
        if (!text.isEmpty())
            it->second.emplace(text, key);
    }
    return it->second;
}

// The interface's own texts cut in a picture made in every language: the cuts painted with room
// to show something (a layer laid out at no width shows nothing) whose text is a fixed message
// that the entry does not let it cut.
std::vector<vantor_ui::Elision> interfaceCuts(const gallery::Entry& entry, const std::vector<vantor_ui::Elision>& cuts)
{
    std::vector<vantor_ui::Elision> out;
    if (!entry.everyLanguage)
        return out;
    const auto& texts = interfaceTexts();
    for (const vantor_ui::Elision& c : cuts) {
        const auto it = texts.find(c.text);
        if (c.width <= 0 || it == texts.end())
            continue;
        if (std::find(entry.cutsAllowed.begin(), entry.cutsAllowed.end(), it->second) == entry.cutsAllowed.end())
            out.push_back(c);
    }
    return out;
}

// Renders the jobs [begin, end) and writes the texts cut in them to the log.
bool render(const std::vector<Job>& jobs, const QDir& out, const QString& logName, std::size_t begin, std::size_t end)
{
    QFile cutFile(out.filePath(logName));
    if (!cutFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(logName));
        return false;
    }
    QTextStream cutLog(&cutFile);
    int failures = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const auto& [entry, shot] = jobs[i];
        if (!shot.locale.isEmpty())
            gallery::useLocale(shot.locale);
        std::vector<vantor_ui::Elision> cuts;
        const QImage image = gallery::renderShot(*entry, shot, shot.size, &cuts);
        // Read in the picture's language, before the run's comes back.
        const std::vector<vantor_ui::Elision> faults = entry->textsFit ? cuts : interfaceCuts(*entry, cuts);
        if (!shot.locale.isEmpty())
            gallery::useRunLocale();
        const QString file = gallery::fileNameOf(*entry, shot);
        if (!image.save(out.filePath(file))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
            continue;
        }
        // Every cut goes to the log for the eye; the faults (any cut in a picture whose texts
        // fit, the interface's own texts cut in a picture in every language) beside the picture
        // too, for the check.
        QFile::remove(out.filePath(gallery::cutsFileOf(file)));
        const auto listOf = [](const std::vector<vantor_ui::Elision>& list) {
            QString listed;
            for (const vantor_ui::Elision& c : list)
                listed += QStringLiteral("  \"%1\" shown as \"%2\": needs %3, has %4\n")
                              .arg(c.text, c.shown)
                              .arg(c.needed, 0, 'f', 1)
                              .arg(c.width, 0, 'f', 1);
            return listed;
        };
        const QString listed = listOf(cuts);
        if (!listed.isEmpty())
            cutLog << file << ":\n" << listed;
        if (!faults.empty()) {
            QFile side(out.filePath(gallery::cutsFileOf(file)));
            if (side.open(QIODevice::WriteOnly | QIODevice::Truncate))
                side.write(listOf(faults).toUtf8());
        }
    }
    cutLog.flush();
    return failures == 0 && cutFile.error() == QFileDevice::NoError;
}

struct Shard {
    std::size_t index = 0;
    std::size_t count = 1;
};

// Where each of `count` shares of the run begins (and the last ends): runs of whole entries of
// about the same number of pictures, in the run's order. A picture can depend on the ones a
// process made before it (the fonts and caches they warmed), so each entry is made as the run in
// one process makes it: its own pictures in their order, after the entries before it in the run.
std::vector<std::size_t> shareBounds(const std::vector<Job>& jobs, std::size_t count)
{
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 1; i < jobs.size() && bounds.size() < count; ++i)
        if (jobs[i].entry != jobs[i - 1].entry && i >= jobs.size() * bounds.size() / count)
            bounds.push_back(i);
    bounds.resize(count, jobs.size());
    bounds.push_back(jobs.size());
    return bounds;
}

QString shardLogName(std::size_t index)
{
    return QStringLiteral("cuts.%1.txt").arg(index);
}

// Makes the run's pictures in up to `processes` copies of this program at once (the widgets paint
// on one thread per process), a few shares each, the next share to the first copy done, then joins
// their cut logs in the run's order.
bool renderInProcesses(const std::vector<Job>& jobs, const QDir& out, const QStringList& args, int processes)
{
    const int shares = processes * 4;
    int next = 0;
    bool ok = true;
    std::vector<std::pair<int, std::unique_ptr<QProcess>>> running;
    while (next < shares || !running.empty()) {
        while (next < shares && static_cast<int>(running.size()) < processes) {
            auto child = std::make_unique<QProcess>();
            child->setProcessChannelMode(QProcess::ForwardedChannels);
            child->start(QCoreApplication::applicationFilePath(),
                         args + QStringList{QStringLiteral("--shard"), QStringLiteral("%1/%2").arg(next).arg(shares)});
            running.emplace_back(next++, std::move(child));
        }
        for (auto it = running.begin(); it != running.end();) {
            QProcess& child = *it->second;
            if (child.state() != QProcess::NotRunning && !child.waitForFinished(20)) {
                ++it;
                continue;
            }
            if (child.error() == QProcess::FailedToStart || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
                std::fprintf(stderr, "share %d of %d of the pictures failed (%s)\n", it->first + 1, shares,
                             qPrintable(child.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : child.errorString()));
                ok = false;
            }
            it = running.erase(it);
        }
    }
    // A share's log holds blocks of "<file>:" and the cut lines below it, two spaces in.
    std::map<QString, QString> cutsOf;
    for (int k = 0; k < shares; ++k) {
        QFile log(out.filePath(shardLogName(k)));
        if (!log.open(QIODevice::ReadOnly))
            continue;
        QString file;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String("  ")) && line.endsWith(QLatin1Char(':')))
                file = line.chopped(1);
            else
                cutsOf[file] += line + QLatin1Char('\n');
        }
        log.close();
        log.remove();
    }
    QFile cutFile(out.filePath(QStringLiteral("cuts.txt")));
    if (!cutFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write cuts.txt\n");
        return false;
    }
    QTextStream cutLog(&cutFile);
    for (const auto& [entry, shot] : jobs) {
        const QString file = gallery::fileNameOf(*entry, shot);
        if (const auto it = cutsOf.find(file); it != cutsOf.end())
            cutLog << file << ":\n" << it->second;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Pages read the application's data and settings folders: fresh empty ones keep the pictures
    // the same on every machine, whatever a run of the application left there.
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString dir = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        qputenv(name, QFile::encodeName(dir));
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path())); // private, as the runtime folder must be
    QApplication app(argc, argv);
    // Live figures (clocks, run times, dates "three hours ago", a spinner's turn) read the held
    // clocks, which only the pictures' frames move: each run draws them the same.
    if (auto* scheduler = dynamic_cast<kolven::runtime::QtScheduler*>(&kolven::runtime::Scheduler::instance()))
        scheduler->holdClocks(gallery::kPictureClockMs);
    gallery::startPictureClock();
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--check"))
        return check(args[1]);

    QString outPath, only, runLocale;
    bool unknown = false;
    int workers = QThread::idealThreadCount();
    std::optional<Shard> shard;
    std::vector<double> ratios{1.0, 2.0};
    std::vector<vantor_ui::Brightness> brightnesses{vantor_ui::Brightness::light, vantor_ui::Brightness::dark};
    // The application loads its language before any page reads it: English, unless --locale
    // names another one below.
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--jobs") && i + 1 < args.size()) {
            bool number = false;
            workers = args[++i].toInt(&number);
            unknown = unknown || !number || workers < 1;
            continue;
        }
        if (args[i] == QLatin1String("--shard") && i + 1 < args.size()) {
            const QStringList parts = args[++i].split(QLatin1Char('/'));
            bool a = false, b = false;
            shard = Shard{static_cast<std::size_t>(parts.value(0).toULongLong(&a)),
                          static_cast<std::size_t>(parts.value(1).toULongLong(&b))};
            unknown = unknown || parts.size() != 2 || !a || !b || shard->index >= shard->count;
            continue;
        }
        if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == QLatin1String("--dpr") && i + 1 < args.size())
            ratios = {args[++i].toDouble()};
        else if (args[i] == QLatin1String("--light"))
            brightnesses = {vantor_ui::Brightness::light};
        else if (args[i] == QLatin1String("--dark"))
            brightnesses = {vantor_ui::Brightness::dark};
        else if (args[i] == QLatin1String("--locale") && i + 1 < args.size())
            runLocale = args[++i];
        else if (args[i].startsWith(QLatin1Char('-')))
            unknown = true; // an option it does not know is no folder to write into
        else
            outPath = args[i];
    }
    if (outPath.isEmpty() || unknown) {
        std::fprintf(stderr, "usage: kolven-gallery <outdir> [--only <id>] [--dpr 1|2] [--light|--dark] [--locale ja] [--jobs N]\n"
                             "       kolven-gallery --check <dir>\n");
        return 2;
    }
    gallery::setRunLocale(runLocale);
    QDir out(outPath);
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outPath));
        return 1;
    }

    // Checked over every entry, whatever --only picks, so that any run finds two entries that
    // would write one file.
    const QStringList shared = sharedFileNames(plan(QString(), ratios, brightnesses, runLocale));
    for (const QString& file : shared)
        std::fprintf(stderr, "two pictures would write %s\n", qPrintable(file));
    if (!shared.isEmpty())
        return 1;
    const std::vector<Job> jobs = plan(only, ratios, brightnesses, runLocale);
    std::vector<gallery::Picture> pictures;
    pictures.reserve(jobs.size());
    for (const Job& job : jobs)
        pictures.push_back({job.entry, job.shot, gallery::fileNameOf(*job.entry, job.shot), job.shot.size});

    if (shard) {
        // One share of a run several processes make: its pictures and its part of the cut log.
        const std::vector<std::size_t> bounds = shareBounds(jobs, shard->count);
        return render(jobs, out, shardLogName(shard->index), bounds[shard->index], bounds[shard->index + 1]) ? 0 : 1;
    }
    const int processes = std::min<int>(workers, static_cast<int>(jobs.size()));
    bool made = true;
    if (processes <= 1) {
        made = render(jobs, out, QStringLiteral("cuts.txt"), 0, jobs.size());
    } else {
        // Each process is started as this one was, less the process count.
        QStringList shareArgs;
        for (int i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--jobs"))
                ++i;
            else
                shareArgs << args[i];
        }
        made = renderInProcesses(jobs, out, shareArgs, processes);
    }
    if (!gallery::writeIndex(out, pictures)) {
        std::fprintf(stderr, "cannot write index.html\n");
        return 1;
    }
    std::printf("%zu pictures written to %s\n", pictures.size(), qPrintable(out.absolutePath()));
    return made ? 0 : 1;
}
