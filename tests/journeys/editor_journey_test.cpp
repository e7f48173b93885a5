// The editor page as a user works in it: a profile's file opened from its card's form, typed
// into with a completion taken, found and replaced, undone and redone, checked by the core and
// saved; a text the core refuses keeps the edit with the caret where the complaint points; the
// runtime configuration shown read-only; an external provider's file edited from the plan's
// details and saved through the question on leaving.
#include "journey_fixture.h"

#include "platform/secure/local_config_encryption.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace kolven::journeys {

namespace {

// The demo account's subscription, as its card names it.
constexpr auto kDemoProfile = "KOLVEN Demo";

// The profiles' files in the data folder.
QStringList profileFiles(const QString& dataDir)
{
    QStringList out;
    for (const QFileInfo& f : QDir(QDir(dataDir).filePath(QStringLiteral("profiles"))).entryInfoList({QStringLiteral("*.yaml")}, QDir::Files))
        out << f.filePath();
    return out;
}

// A stored file as text: a sealed one (a panel's subscription) opened with the machine's
// configuration key, as the application does.
QByteArray readAll(const JourneyHome& home, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (!secure::LocalConfigEncryption::isEncrypted(bytes))
        return bytes;
    QFile key(home.path(QStringLiteral("data/com.zuvazaze.marvok.kolven-keys/config-key.v1")));
    if (!key.open(QIODevice::ReadOnly))
        return "<no key>";
    return secure::LocalConfigEncryption::openWithKey(bytes, key.readAll());
}

// The 1-based line of the caret in what the field tells of the text before it.
int lineOf(const AppRun::Caret& caret, const QString& text)
{
    return int(text.left(caret.position).count(QLatin1Char('\n'))) + 1;
}

} // namespace

class EditorJourney : public Journey {
protected:
    void SetUp() override
    {
#ifndef KOLVEN_HAS_PROFILES_SCREEN
        GTEST_SKIP() << "the profiles screen is not in this tree yet";
#endif
        Journey::SetUp();
    }

    // From the home (or the profiles screen left open) to the editor page of the demo profile's
    // file, through its card's form.
    ::testing::AssertionResult openProfileFile(AppRun& app)
    {
        const auto t = texts();
        if (!app.shown(t.profilesSort(), 300)) {
            if (auto r = openProfilesScreen(app); !r)
                return r;
        }
        // A press on a menu still opening is lost; the user opens it again.
        for (int attempt = 0;; ++attempt) {
            if (auto r = app.rightClick(QString::fromLatin1(kDemoProfile)); !r)
                return r;
            if (auto r = app.click(t.edit()); !r)
                return r;
            if (attempt == 2 || app.shown(t.profile(), 3000))
                break;
        }
        // The file row of the form, once the stored file's size is known.
        if (auto r = app.click(t.profile()); !r)
            return r;
        return app.shown(t.search());
    }

    // Waits until the focused field tells a caret (the editor has its text and the focus).
    std::optional<AppRun::Caret> caretOf(AppRun& app, const std::function<bool(const AppRun::Caret&)>& done,
                                         int timeoutMs = 8000)
    {
        QElapsedTimer clock;
        clock.start();
        std::optional<AppRun::Caret> c;
        while (clock.elapsed() < timeoutMs) {
            c = app.caret();
            if (c && done(*c))
                return c;
            QThread::msleep(50);
        }
        return c;
    }
};

TEST_F(EditorJourney, AProfilesFileIsTypedIntoCheckedByTheCoreSavedAndShownAgain)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(openProfileFile(*app));
    const QStringList stored = profileFiles(home.dataDir());
    ASSERT_EQ(stored.size(), 1) << "the demo profile's file";
    const QByteArray before = readAll(home, stored.front());
    ASSERT_TRUE(before.contains("MATCH,KOLVEN Demo")) << before.left(200).toStdString();

    // The text is there and takes the keys: a new first line, a key begun on it.
    ASSERT_TRUE(caretOf(*app, [](const AppRun::Caret& c) { return c.after.contains(QStringLiteral("mixed-port")); }));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+Home")));
    ASSERT_TRUE(app->key(QStringLiteral("Return")));
    ASSERT_TRUE(app->key(QStringLiteral("Up")));
    ASSERT_TRUE(app->type(QStringLiteral("unified-d")));
    // The completion list offers the key; Tab takes it, with its ": ".
    ASSERT_TRUE(app->shown(QStringLiteral("unified-delay")));
    ASSERT_TRUE(app->key(QStringLiteral("Tab")));
    ASSERT_TRUE(app->type(QStringLiteral("true")));
    auto typed = caretOf(*app, [](const AppRun::Caret& c) {
        return c.before == QStringLiteral("unified-delay: true") && c.after.startsWith(QStringLiteral("\nmixed-port"));
    });
    ASSERT_TRUE(typed) << (typed ? (typed->before + QStringLiteral("|") + typed->after.left(40)).toStdString() : std::string("no caret"));

    // Find and replace: every "Streaming" becomes "Media"; undo brings them back, redo again.
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+Alt+F")));
    ASSERT_TRUE(app->type(QStringLiteral("Streaming")));
    ASSERT_TRUE(app->shown(QStringLiteral("1/3")));
    ASSERT_TRUE(app->fill(t.replace(), QStringLiteral("Media")));
    ASSERT_TRUE(app->click(t.replaceAll()));
    ASSERT_TRUE(app->shown(t.none()));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.replaceAll()));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+Z")));
    ASSERT_TRUE(app->click(t.more()));
    ASSERT_TRUE(app->click(t.redo()));

    // Save hands the text to the core's check; it takes it, and the form stores it.
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->gone(t.search(), 10000)) << "the page closes once the core took the text";
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->shown(QString::fromLatin1(kDemoProfile), 10000));
    QByteArray after;
    QElapsedTimer clock;
    clock.start();
    while ((after = readAll(home, stored.front())) == before && clock.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_TRUE(after.startsWith("unified-delay: true\nmixed-port: 7890\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("- DOMAIN-KEYWORD,netflix,Media")) << after.toStdString();
    EXPECT_FALSE(after.contains("Streaming")) << after.toStdString();
    {
        QFile raw(stored.front());
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_TRUE(secure::LocalConfigEncryption::isEncrypted(raw.readAll())) << "the subscription stays sealed at rest";
    }

    // Opened again, the stored text is what the editor shows.
    ASSERT_TRUE(openProfileFile(*app));
    EXPECT_TRUE(caretOf(*app, [](const AppRun::Caret& c) { return c.after.startsWith(QStringLiteral("unified-delay: true\n")); }));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+End")));

    // A text the core refuses: its words in the "Tip" alert, the caret on the line it names,
    // the edit kept.
    ASSERT_TRUE(app->type(QStringLiteral("\nbroken: a: b")));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->shown(t.tip(), 10000));
    QString complaint;
    for (const QString& s : app->texts())
        if (s.contains(QStringLiteral(" line ")))
            complaint = s;
    const QRegularExpressionMatch named = QRegularExpression(QStringLiteral("line (\\d+)")).match(complaint);
    ASSERT_TRUE(named.hasMatch()) << complaint.toStdString();
    ASSERT_TRUE(app->click(t.confirm()));
    ASSERT_TRUE(app->gone(t.tip()));
    const QString edited = QString::fromUtf8(after) + QStringLiteral("\nbroken: a: b");
    const auto placed = caretOf(*app, [&](const AppRun::Caret& c) { return lineOf(c, edited) == named.captured(1).toInt(); });
    ASSERT_TRUE(placed);
    EXPECT_EQ(lineOf(*placed, edited), named.captured(1).toInt()) << complaint.toStdString() << "\nfocus: " << app->focusChain().left(200).toStdString();
    EXPECT_TRUE(app->shown(t.search())) << "the page stays open with the edit";

    // Leaving with the edit asks; declining drops it and nothing is written.
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(t.hasCacheChange()));
    ASSERT_TRUE(app->click(t.cancel()));
    ASSERT_TRUE(app->gone(t.search()));
    EXPECT_EQ(readAll(home, stored.front()), after);
}

TEST_F(EditorJourney, TheRuntimeConfigurationIsShownReadOnlyAsYamlFromItsTop)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(openProfilesScreen(*app));
    ASSERT_TRUE(app->rightClick(QString::fromLatin1(kDemoProfile)));
    ASSERT_TRUE(app->click(t.more()));
    ASSERT_TRUE(app->click(t.runtimeConfig()));
    ASSERT_TRUE(app->shown(t.search(), 15000));
    const auto shown = caretOf(*app, [](const AppRun::Caret& c) { return !c.after.isEmpty(); }, 15000);
    ASSERT_TRUE(shown) << app->focusChain().toStdString() << "\n" << app->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown->position, 0) << "opened at its top";
    EXPECT_TRUE(shown->before.isEmpty());
    // YAML, not the JSON it is built as.
    EXPECT_FALSE(shown->after.startsWith(QLatin1Char('{'))) << shown->after.left(200).toStdString();
    EXPECT_TRUE(shown->after.startsWith(QStringLiteral("mixed-port: 7890\n"))) << shown->after.left(400).toStdString();
    // Read-only: typed keys change nothing, and there is nothing to save.
    ASSERT_TRUE(app->type(QStringLiteral("zz")));
    const auto still = app->caret();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->position, 0);
    EXPECT_FALSE(still->after.startsWith(QStringLiteral("zz")));
    EXPECT_TRUE(app->gone(t.save(), 1000));
}

TEST_F(EditorJourney, AnExternalProvidersFileIsEditedAndSavedThroughTheLeaveQuestion)
{
    const auto t = texts();
    const QString provider = QStringLiteral("Ad Block");
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));

    // The plan's details list the rule list the subscription names, once the core has it.
    ASSERT_TRUE(app->click(t.xboardMyPlan()));
    ASSERT_TRUE(app->shown(t.providers(), 15000));
    ASSERT_TRUE(app->shown(provider, 15000));
    EXPECT_TRUE(app->shown(t.rulesCount(0, QStringLiteral("0")))) << "the downloaded list is empty";
    const QString path = home.appliedConfig()
                             .value(QStringLiteral("rule-providers")).toObject()
                             .value(provider).toObject()
                             .value(QStringLiteral("path")).toString();
    ASSERT_FALSE(path.isEmpty()) << "the core was given the provider's file";
    ASSERT_TRUE(path.startsWith(QDir(home.dataDir()).filePath(QStringLiteral("profiles/providers/")))) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the core downloaded it";
    EXPECT_EQ(file.readAll(), "payload: []\n");
    file.close();
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey-provider-details.png"))));

    // Its menu: a text file is edited (a compiled one would be previewed), then Upload, and Sync
    // for a list fetched over HTTP. A press on a menu still opening is lost; the user opens it again.
    for (int attempt = 0;; ++attempt) {
        ASSERT_TRUE(app->rightClick(provider));
        if (app->shown(t.upload(), 2000) || attempt == 2)
            break;
    }
    const QStringList menu = app->texts();
    const qsizetype edit = menu.indexOf(t.edit()), upload = menu.indexOf(t.upload()), sync = menu.indexOf(t.sync());
    EXPECT_TRUE(edit >= 0 && edit < upload && upload < sync) << menu.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(menu.contains(t.preview())) << "a text file has no Preview entry";
    EXPECT_FALSE(menu.contains(t.subscriptionInfo())) << "the list reports no usage";

    // Edit opens its text on the editor page; the user writes two domains in its place.
    ASSERT_TRUE(app->click(t.edit()));
    ASSERT_TRUE(app->shown(t.search()));
    ASSERT_TRUE(caretOf(*app, [](const AppRun::Caret& c) { return (c.before + c.after) == QStringLiteral("payload: []\n"); }));
    const QString written = QStringLiteral("payload: ['+.ads.example', '+.tracker.example']");
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+A")));
    ASSERT_TRUE(app->type(written));
    ASSERT_TRUE(caretOf(*app, [&](const AppRun::Caret& c) { return c.before == written && c.after.isEmpty(); }));

    // Leaving asks whether to keep the edit; Confirm saves it through the core and closes.
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(t.saveChanges()));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey-provider-save-question.png"))));
    ASSERT_TRUE(app->click(t.confirm()));
    ASSERT_TRUE(app->gone(t.search(), 10000)) << "the page closes once the core took the text";
    EXPECT_TRUE(app->logShows("sim: provider Ad Block side-loaded", 5000)) << "the core was handed the text";
    QByteArray stored;
    QElapsedTimer clock;
    clock.start();
    do {
        QFile f(path);
        stored = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (stored == written.toUtf8())
            break;
        QThread::msleep(50);
    } while (clock.elapsed() < 5000);
    EXPECT_EQ(stored, written.toUtf8());
    EXPECT_TRUE(app->shown(t.rulesCount(2, QStringLiteral("2")))) << "the row tells what the core now holds";

    // A tap on the row previews the file: the new text, read-only.
    ASSERT_TRUE(app->shown(provider));
    ASSERT_TRUE(app->click(provider));
    ASSERT_TRUE(app->shown(t.search()));
    EXPECT_TRUE(caretOf(*app, [&](const AppRun::Caret& c) { return (c.before + c.after) == written; }));
    EXPECT_TRUE(app->gone(t.save(), 1000));
    ASSERT_TRUE(app->click(t.back()));
    EXPECT_TRUE(app->gone(t.search()));
    EXPECT_TRUE(app->gone(t.saveChanges(), 500)) << "leaving a preview asks nothing";
}

} // namespace kolven::journeys
