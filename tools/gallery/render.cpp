#include "render.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/qt_scheduler.h"
#include "ui/kit_labels.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/theme/font_fallback.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QRawFont>
#include <QTextStream>
#include <QtConcurrentMap>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace gallery {

namespace {

std::optional<QLocale>& galleryLocale()
{
    static std::optional<QLocale> locale;
    return locale;
}

// The language the run was started in: its name ("" for English) and the default QLocale then.
struct RunLocale {
    QString name;
    QLocale qlocale;
};
RunLocale& runLocale()
{
    static RunLocale run{QString(), QLocale()};
    return run;
}

// The page the component stands on: the theme's page colour with a margin.
class Stage final : public QWidget {
public:
    Stage(QWidget* content, bool fullBleed) : m_content(content), m_margin(fullBleed ? 0 : 24)
    {
        content->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_content->setGeometry(rect().adjusted(m_margin, m_margin, -m_margin, -m_margin)); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), vantor_ui::Theme::of(this)->scaffoldBackgroundColor().toQColor());
    }

private:
    QWidget* m_content;
    int m_margin;
};

std::optional<kolven::runtime::Millis>& pictureClockOrigin()
{
    static std::optional<kolven::runtime::Millis> origin;
    return origin;
}

// A whole number of turns of every spinner's loop (1, 1.2, 1.8 and 3.2 s all divide it).
constexpr kolven::runtime::Millis kSpinnerPeriod{3'600'000};

// Moves the held clock on to the next whole period since the stopwatch started: a spinner then
// stands where its own frames put it, whatever pictures this process made before (which a run
// shared among another number of processes changes).
void alignPictureClock()
{
    auto* held = dynamic_cast<kolven::runtime::QtScheduler*>(&kolven::runtime::Scheduler::instance());
    if (!held || !pictureClockOrigin())
        return;
    const auto since = held->now() - *pictureClockOrigin();
    const auto into = since % kSpinnerPeriod;
    if (into.count() > 0)
        held->advanceHeldClock(kSpinnerPeriod - into);
}

// The application's default face as the bytes of a font file, put together from its tables
// (Qt gives a face's tables, never its file); empty where the face has none.
QByteArray defaultFaceFile()
{
    const QRawFont face = QRawFont::fromFont(QFont());
    std::vector<std::pair<QByteArray, QByteArray>> tables; // tag and table, by tag as the directory wants
    for (const char* tag : {"CFF ", "OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx", "loca", "maxp",
                            "name", "post", "prep"}) {
        const QByteArray table = face.fontTable(tag);
        if (!table.isEmpty())
            tables.emplace_back(QByteArray(tag), table);
    }
    const auto has = [&tables](const char* tag) {
        return std::any_of(tables.begin(), tables.end(), [tag](const auto& t) { return t.first == tag; });
    };
    if (!has("head") || !has("name") || !has("maxp"))
        return {};
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly); // big-endian, as the font format is
    const auto count = static_cast<quint16>(tables.size());
    quint16 range = 1, selector = 0;
    while (range * 2 <= count) {
        range *= 2;
        ++selector;
    }
    out << quint32(has("CFF ") ? 0x4F54544F : 0x00010000) << count << quint16(range * 16) << selector
        << quint16(count * 16 - range * 16);
    auto offset = static_cast<quint32>(12 + 16 * tables.size());
    for (const auto& [tag, table] : tables) {
        out.writeRawData(tag.constData(), 4);
        out << quint32(0) << offset << quint32(table.size()); // the checksum goes unread
        offset += (quint32(table.size()) + 3) & ~3u;
    }
    for (const auto& [tag, table] : tables) {
        out.writeRawData(table.constData(), int(table.size()));
        out.writeRawData("\0\0\0", int((4 - table.size() % 4) % 4));
    }
    return file;
}

// Empties Qt's font caches, as a process that made no picture before has them. A face's glyphs
// keep the sizes and advances of where they were last drawn: "Profiles" in a large title at 2x is
// placed otherwise after the same title was drawn at 1x, so it would depend on the pictures this
// process made before (which a run shared among another number of processes changes). Qt drops its
// caches whenever the fonts it knows change: a face added and removed again does it.
void emptyFontCaches()
{
    static const QByteArray face = defaultFaceFile();
    static bool warned = false;
    const int id = face.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(face);
    if (id < 0 || !QFontDatabase::removeApplicationFont(id)) {
        if (!std::exchange(warned, true))
            std::fprintf(stderr, "the font caches cannot be emptied: a picture may differ with what was drawn before it\n");
    }
}

QString escape(const QString& s)
{
    return s.toHtmlEscaped();
}

} // namespace

QString fileNameOf(const Entry& entry, const Shot& shot)
{
    QString name = entry.id;
    if (!shot.variant.isEmpty())
        name += QLatin1Char('-') + shot.variant;
    if (!shot.locale.isEmpty())
        name += QLatin1Char('-') + shot.locale;
    name += QLatin1Char('-') + stateName(shot.state);
    name += shot.brightness == vantor_ui::Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    name += QStringLiteral("@%1x.png").arg(shot.devicePixelRatio);
    return name;
}

void useLocale(const QString& name)
{
    const auto locale = kolven::l10n::getLocaleForString(name);
    if (!locale)
        return;
    kolven::l10n::AppLocalizations::load(*locale);
    const QLocale qlocale(name);
    QLocale::setDefault(qlocale);
    galleryLocale() = qlocale;
}

void setRunLocale(const QString& name)
{
    if (!name.isEmpty())
        useLocale(name);
    runLocale() = {name, QLocale()};
}

void useRunLocale()
{
    const RunLocale& run = runLocale();
    kolven::l10n::AppLocalizations::load(kolven::l10n::Locale::fromSubtags(run.name.isEmpty() ? QStringLiteral("en") : run.name));
    QLocale::setDefault(run.qlocale);
    if (run.name.isEmpty())
        galleryLocale().reset();
    else
        galleryLocale() = run.qlocale;
}

void startPictureClock()
{
    if (pictureClockOrigin())
        return;
    pictureClockOrigin() = kolven::runtime::Scheduler::instance().now();
    (void)vantor_ui::ActivityPaint::clockPhase(vantor_ui::Duration(1'000'000));
}

QImage renderShot(const Entry& entry, const Shot& shot, QSize logicalSize, std::vector<vantor_ui::Elision>* cuts)
{
    alignPictureClock();
    emptyFontCaches();
    vantor_ui::ManualFrameDriver driver;
    vantor_ui::FocusMovedByKey::instance().setMoved(false);

    // The kit's labels as the application gives them: in its scope and to views built before
    // they are placed, in English unless a locale was asked for.
    vantor_ui::UiLocalizations::setFallback(kolven::ui::kitLabels());
    // An empty state's illustration is chosen at random: the same one for an entry in every run.
    vantor_ui::EmptyIllustration::seedChoices(qChecksum(entry.id.toUtf8()));
    QWidget* content = entry.make(shot);
    auto* stage = new Stage(content, entry.fullBleed);
    vantor_ui::VantorAppOptions options;
    std::optional<QStringList> fallback;
    if (galleryLocale()) {
        fallback = vantor_ui::appFontFamilyFallback(std::nullopt, {*galleryLocale()});
        options.locale = *galleryLocale();
        options.supportedLocales = {*galleryLocale()};
    }
    options.uiLocalizations = kolven::ui::kitLabels();
    if (shot.textScale != 1.0)
        options.textScale = shot.textScale;
    options.theme = vantor_ui::ThemeData::create({.brightness = vantor_ui::Brightness::light, .fontFamilyFallback = fallback});
    options.darkTheme = vantor_ui::ThemeData::create({.brightness = vantor_ui::Brightness::dark, .fontFamilyFallback = fallback});
    options.themeMode = shot.brightness == vantor_ui::Brightness::dark ? vantor_ui::ThemeMode::dark
                                                                       : vantor_ui::ThemeMode::light;
    options.home = stage;
    options.emojiFont = vantor_ui::EmojiFontData{vantor_ui::EmojiFont::defaultFamily(),
                                                 vantor_ui::EmojiFont::defaultPattern()};
    vantor_ui::VantorApp app(std::move(options));
    app.resize(logicalSize);
    app.show();
    QApplication::processEvents();
    // Showing the window hands focus to its first field; an entry that pictures its focused
    // state shows focus there alone, so each picture shows its state as it is.
    const bool picturesFocus = std::find(entry.states.begin(), entry.states.end(), State::focused) != entry.states.end();
    if (picturesFocus && shot.state != State::focused)
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();

    if (entry.applyState)
        entry.applyState(content, shot);
    else
        applyDefaultState(content, shot);
    // What the state posted (a list's layout that binds its rows) comes before the frames, as
    // the event loop would deliver it, so the animations it starts settle too.
    QApplication::processEvents();
    auto* held = dynamic_cast<kolven::runtime::QtScheduler*>(&kolven::runtime::Scheduler::instance());
    for (int i = 0; i < entry.settleFrames; ++i) {
        driver.pump();
        // The held monotonic clock keeps step with the frames (a spinner turns with them).
        if (held)
            held->advanceHeldClock(std::chrono::duration_cast<kolven::runtime::Millis>(driver.interval()));
    }
    // A size hint that changed late (a row rebound when its data arrived) climbs to the row one
    // posted layout request per level; the event loop would deliver them all before a paint.
    for (int i = 0; i < 6; ++i)
        QApplication::processEvents();

    QImage image(logicalSize * shot.devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(shot.devicePixelRatio);
    image.fill(Qt::transparent);
    {
        const vantor_ui::ElisionRecord record;
        app.render(&image);
        if (cuts)
            *cuts = record.elisions();
    }
    app.hide();
    return image;
}

bool writeIndex(const QDir& out, const std::vector<Picture>& pictures)
{
    QFile file(out.filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream html(&file);
    html << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>KOLVEN gallery</title>\n"
            "<style>body{font-family:sans-serif;margin:24px;background:#f4f4f6;color:#1d1b20}"
            "h2{margin-top:40px}h3{margin:24px 0 8px}table{border-collapse:collapse}"
            "td,th{padding:6px;vertical-align:top;font-size:12px;text-align:left}"
            "img{display:block;border:1px solid #ccc}</style></head><body>\n<h1>KOLVEN gallery</h1>\n";
    // Page, then entry (in registration order), then the pictures of that entry.
    std::vector<QString> pages;
    std::map<QString, std::vector<const Entry*>> entriesOf;
    std::map<const Entry*, std::vector<const Picture*>> picturesOf;
    for (const Picture& p : pictures) {
        auto& list = entriesOf[p.entry->page];
        if (list.empty())
            pages.push_back(p.entry->page);
        if (std::find(list.begin(), list.end(), p.entry) == list.end())
            list.push_back(p.entry);
        picturesOf[p.entry].push_back(&p);
    }
    for (const QString& page : pages) {
        html << "<h2>" << escape(page) << "</h2>\n";
        for (const Entry* e : entriesOf[page]) {
            html << "<h3>" << escape(e->title) << " <small>(" << escape(e->id) << ")</small></h3>\n<table><tr>";
            for (const Picture* p : picturesOf[e]) {
                const Shot& s = p->shot;
                html << "<td>" << escape(stateName(s.state)) << " · "
                     << (s.brightness == vantor_ui::Brightness::dark ? "dark" : "light") << " · @" << s.devicePixelRatio
                     << "x" << (s.variant.isEmpty() ? QString() : QStringLiteral(" · ") + escape(s.variant))
                     << (s.locale.isEmpty() ? QString() : QStringLiteral(" · ") + escape(s.locale))
                     << "<img src=\"" << escape(p->file) << "\" width=\"" << p->logicalSize.width() << "\" height=\""
                     << p->logicalSize.height() << "\"></td>";
            }
            html << "</tr></table>\n";
        }
    }
    html << "</body></html>\n";
    return true;
}

bool hasContent(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return false;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (line[x] != first)
                return true;
    }
    return false;
}

QString cutsFileOf(const QString& pictureFile)
{
    return pictureFile + QStringLiteral(".cuts.txt");
}

QStringList picturesWithCuts(const QString& dir)
{
    QStringList out;
    const QDir folder(dir);
    for (const QString& file : folder.entryList({QStringLiteral("*.cuts.txt")}, QDir::Files)) {
        QFile f(folder.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        out << folder.filePath(file).chopped(9) + QStringLiteral(":\n") + QString::fromUtf8(f.readAll()).trimmed();
    }
    return out;
}

QStringList statesShownAsRest(const QString& dir)
{
    const QDir folder(dir);
    QList<std::pair<QString, QString>> pairs; // (picture of the state, the same picture at rest)
    for (const char* state : {"focused", "disabled"}) {
        const QString marker = QStringLiteral("-%1-").arg(QLatin1String(state));
        for (const QString& file : folder.entryList({QStringLiteral("*%1*.png").arg(marker)}, QDir::Files)) {
            QString rest = file;
            rest.replace(rest.lastIndexOf(marker), marker.size(), QStringLiteral("-rest-"));
            if (folder.exists(rest))
                pairs.append({folder.filePath(file), folder.filePath(rest)});
        }
    }
    // Decoding is the cost: the pairs compare on every core.
    const QList<bool> equal = QtConcurrent::blockingMapped(pairs, [](const std::pair<QString, QString>& pair) {
        return QImage(pair.first).convertToFormat(QImage::Format_ARGB32) == QImage(pair.second).convertToFormat(QImage::Format_ARGB32);
    });
    QStringList same;
    for (qsizetype i = 0; i < pairs.size(); ++i)
        if (equal[i])
            same << pairs[i].first;
    return same;
}

} // namespace gallery
