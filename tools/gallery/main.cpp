// kolven-gallery <outdir> [--only <id-substring>] [--dpr 1|2] [--light|--dark] [--locale <name>]
// kolven-gallery --check <dir>   fails when a picture is missing content (one flat colour), a state
//                                 looks as at rest, or a picture whose texts fit has a text cut
#include "gallery.h"
#include "render.h"

#include "l10n/app_localizations.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

int check(const QString& dir)
{
    int total = 0;
    QStringList flat;
    QDirIterator it(dir, {QStringLiteral("*.png")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        ++total;
        if (!gallery::hasContent(QImage(path)))
            flat << path;
    }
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
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--check"))
        return check(args[1]);

    QString outPath, only, runLocale;
    bool unknown = false;
    std::vector<double> ratios{1.0, 2.0};
    std::vector<vantor_ui::Brightness> brightnesses{vantor_ui::Brightness::light, vantor_ui::Brightness::dark};
    // The application loads its language before any page reads it: English, unless --locale
    // names another one below.
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(QStringLiteral("en")));
    for (int i = 0; i < args.size(); ++i) {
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
        std::fprintf(stderr, "usage: kolven-gallery <outdir> [--only <id>] [--dpr 1|2] [--light|--dark] [--locale ja]\n"
                             "       kolven-gallery --check <dir>\n");
        return 2;
    }
    if (!runLocale.isEmpty())
        gallery::setRunLocale(runLocale);
    QDir out(outPath);
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outPath));
        return 1;
    }

    std::vector<gallery::Picture> pictures;
    int failures = 0;
    QFile cutFile(out.filePath(QStringLiteral("cuts.txt")));
    if (!cutFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write cuts.txt\n");
        return 1;
    }
    QTextStream cutLog(&cutFile);
    for (const gallery::Entry& entry : gallery::entries()) {
        if (!only.isEmpty() && !entry.id.contains(only))
            continue;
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
            if (!locale.isEmpty())
                gallery::useLocale(locale);
            const bool inOtherLanguage = !locale.isEmpty();
            for (gallery::State state : entry.states)
                for (vantor_ui::Brightness b : brightnesses)
                    for (double dpr : ratios) {
                        if (inOtherLanguage && (state != gallery::State::rest || b != brightnesses.front() || dpr != ratios.front()))
                            continue;
                        const gallery::Shot shot{state, b, dpr, variant, size, textScale, locale};
                        std::vector<vantor_ui::Elision> cuts;
                        const QImage image = gallery::renderShot(entry, shot, size, &cuts);
                        const QString file = gallery::fileNameOf(entry, shot);
                        if (!image.save(out.filePath(file))) {
                            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                            ++failures;
                            continue;
                        }
                        // Every cut goes to the log for the eye; in a picture whose texts fit,
                        // beside the picture too, for the check.
                        QFile::remove(out.filePath(gallery::cutsFileOf(file)));
                        QString listed;
                        for (const vantor_ui::Elision& c : cuts)
                            listed += QStringLiteral("  \"%1\" shown as \"%2\": needs %3, has %4\n")
                                          .arg(c.text, c.shown)
                                          .arg(c.needed, 0, 'f', 1)
                                          .arg(c.width, 0, 'f', 1);
                        if (!listed.isEmpty()) {
                            cutLog << file << ":\n" << listed;
                            if (entry.textsFit) {
                                QFile side(out.filePath(gallery::cutsFileOf(file)));
                                if (side.open(QIODevice::WriteOnly | QIODevice::Truncate))
                                    side.write(listed.toUtf8());
                            }
                        }
                        pictures.push_back({&entry, shot, file, size});
                    }
            if (!locale.isEmpty())
                gallery::useRunLocale();
        }
    }
    if (!gallery::writeIndex(out, pictures)) {
        std::fprintf(stderr, "cannot write index.html\n");
        return 1;
    }
    std::printf("%zu pictures written to %s\n", pictures.size(), qPrintable(out.absolutePath()));
    return failures == 0 ? 0 : 1;
}
