// A MITM module written from a request the core captured: the connection's HTTP requests, a
// reject rule for one of them put into a new module on the editor page, the text edited and
// saved, the module's scripts offered behind the risk question and turned on; then a map-local
// rule added to the stored module and saved through the leave question, with the captured body
// attached.
#include "journey_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace kolven::journeys {

namespace {

// The host whose HTTPS the user has the core open and record.
constexpr auto kHost = "api.github.com";
// What the simulating core records on each intercepted connection.
constexpr auto kRequest = "GET /api/status";
constexpr auto kResponseBody = R"({"status":"ok","host":"api.github.com"})";
constexpr auto kModuleName = "Module from a request";
constexpr auto kScriptLine = R"(status = type=http-response,pattern=^https://api\.github\.com/,script-path=status.js)";

// The settings document of a user who turned interception and its capture on for the host.
bool interceptHost(const JourneyHome& home)
{
    const QJsonObject mitm{{QStringLiteral("enable"), true},
                           {QStringLiteral("capture"), true},
                           {QStringLiteral("hostname"), QJsonArray{QString::fromLatin1(kHost)}}};
    const QJsonObject config{{QStringLiteral("patchClashConfig"), QJsonObject{{QStringLiteral("mitm"), mitm}}}};
    const QJsonObject stored{
        {QStringLiteral("config"), QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}};
    if (!QDir().mkpath(home.dataDir()))
        return false;
    ::chmod(QFile::encodeName(home.dataDir()).constData(), 0700);
    QFile file(QDir(home.dataDir()).filePath(QStringLiteral("shared_preferences.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(QJsonDocument(stored).toJson()) > 0;
}

// The stored modules' texts, and the stored resources' bytes.
QStringList filesIn(const QString& dir, const QString& pattern = QStringLiteral("*"))
{
    QStringList out;
    for (const QFileInfo& f : QDir(dir).entryInfoList({pattern}, QDir::Files))
        out << f.filePath();
    return out;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class MitmJourney : public Journey {
protected:
    // The caret's view of the focused text once it holds what is asked.
    std::optional<AppRun::Caret> textHolding(AppRun& app, const QString& part, int timeoutMs = 8000)
    {
        QElapsedTimer clock;
        clock.start();
        std::optional<AppRun::Caret> c;
        while (clock.elapsed() < timeoutMs) {
            c = app.caret();
            if (c && (c->before + c->after).contains(part))
                return c;
            QThread::msleep(50);
        }
        return c;
    }

    // From the connection's page: a menu entry of the captured request, then the module to put
    // the rule in. A press on a menu still opening is lost; the user opens it again.
    ::testing::AssertionResult addRule(AppRun& app, const QString& entry, const QString& module)
    {
        for (int attempt = 0;; ++attempt) {
            if (auto r = app.rightClick(QString::fromLatin1(kRequest), 0, 10000, true); !r)
                return r;
            if (auto r = app.click(entry); !r)
                return r;
            if (app.shown(module, 2000) || attempt == 2)
                break;
        }
        if (auto r = app.click(module); !r)
            return r;
        return app.shown(texts().search());
    }

    QString modulesDir() const { return QDir(home.dataDir()).filePath(QStringLiteral("mitm/modules")); }
    QString resourcesDir() const { return QDir(home.dataDir()).filePath(QStringLiteral("mitm/resources")); }
};

TEST_F(MitmJourney, ARuleFromACapturedRequestIsWrittenIntoAModuleItsScriptsOfferedAndSaved)
{
    const auto t = texts();
    ASSERT_TRUE(interceptHost(home));
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(pressStart(*app));

    // The intercepted connection's page has its HTTP requests, with what the core recorded.
    ASSERT_TRUE(openLiveConnections(*app));
    ASSERT_TRUE(app->click(QString::fromLatin1(kHost), 0, 10000, true));
    ASSERT_TRUE(app->click(t.httpRequests()));
    ASSERT_TRUE(app->shown(QString::fromLatin1(kRequest), 10000, true)) << app->texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey-mitm-requests.png"))));

    // A reject rule for it opens a new module on the editor page, the line already in place
    // (the field tells the lines around the caret).
    ASSERT_TRUE(addRule(*app, t.mitmAddRejectRule(), t.mitmNewModule()));
    EXPECT_TRUE(app->shown(t.mitmNewModule()));
    const QString nameLine = QStringLiteral("#!name=") + t.mitmModule() + u'\n';
    ASSERT_TRUE(textHolding(*app, QStringLiteral("\n"))) << "the editor never took the focus";
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+Home")));
    const auto top = textHolding(*app, nameLine);
    ASSERT_TRUE(top && top->before.isEmpty() && top->after.startsWith(nameLine))
        << (top ? (top->before + u'|' + top->after).toStdString() : std::string("no caret"));
    const QString rejectLine = QStringLiteral(R"(^https://api\.github\.com/api/status(\?|$) reject)");
    for (int line = 0; line < 4; ++line)
        ASSERT_TRUE(app->key(QStringLiteral("Down")));
    const auto rule = textHolding(*app, rejectLine);
    ASSERT_TRUE(rule && (rule->before + rule->after).contains(QStringLiteral("[URL Rewrite]\n") + rejectLine))
        << (rule ? (rule->before + u'|' + rule->after).toStdString() : std::string("no caret"));

    // The user names the module and gives it a script.
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+Home")));
    ASSERT_TRUE(app->key(QStringLiteral("End")));
    ASSERT_TRUE(app->type(QStringLiteral(" from a request")));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+End")));
    ASSERT_TRUE(app->type(QStringLiteral("\n[Script]\n") + QString::fromLatin1(kScriptLine)));
    const auto edited = textHolding(*app, QString::fromLatin1(kScriptLine));
    ASSERT_TRUE(edited && edited->before.endsWith(QStringLiteral("[Script]\n") + QString::fromLatin1(kScriptLine)))
        << (edited ? (edited->before + u'|' + edited->after).toStdString() : std::string("no caret"));

    // Pictured once its entrance has ended.
    QThread::msleep(600);
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey-mitm-editor.png"))));

    // Saved, the page closes; the module runs a script, so it is stored off and the risk
    // question asks to turn it on.
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->gone(t.search(), 10000)) << "the page closes once the module is stored";
    ASSERT_TRUE(app->shown(t.mitmScriptRiskTitle(), 10000));
    EXPECT_TRUE(app->shown(t.mitmScriptRisk()));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey-mitm-offer.png"))));
    ASSERT_TRUE(app->click(t.turnOn()));
    ASSERT_TRUE(app->gone(t.mitmScriptRiskTitle()));
    const QStringList stored = filesIn(modulesDir(), QStringLiteral("*.txt"));
    ASSERT_EQ(stored.size(), 1) << "one module file";
    const QString first = QString::fromUtf8(contents(stored.front()));
    EXPECT_TRUE(first.startsWith(QStringLiteral("#!name=") + QString::fromLatin1(kModuleName) + u'\n')) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("[URL Rewrite]\n") + rejectLine + u'\n')) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("[Script]\n") + QString::fromLatin1(kScriptLine))) << first.toStdString();

    // A map-local rule goes into the stored module, offered by the name its text gave it, and
    // opens with the stored text.
    ASSERT_TRUE(addRule(*app, t.mitmAddMapLocalRule(), QString::fromLatin1(kModuleName)));
    EXPECT_TRUE(app->shown(QString::fromLatin1(kModuleName)));
    const QString storedName = QStringLiteral("#!name=") + QString::fromLatin1(kModuleName) + u'\n';
    ASSERT_TRUE(textHolding(*app, QStringLiteral("\n"))) << "the editor never took the focus";
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+Home")));
    const auto reopened = textHolding(*app, storedName);
    ASSERT_TRUE(reopened && reopened->after.startsWith(storedName))
        << (reopened ? (reopened->before + u'|' + reopened->after).toStdString() : std::string("no caret"));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+End")));
    const QString mapLocal = QStringLiteral("[Map Local]\n^https://api\\.github\\.com/api/status(\\?|$) data-type=file data=status");
    const auto added = textHolding(*app, mapLocal);
    ASSERT_TRUE(added && (added->before + added->after).contains(mapLocal))
        << (added ? (added->before + u'|' + added->after).toStdString() : std::string("no caret"));

    // Leaving the changed page asks; Confirm saves and closes. The module is on already, so
    // nothing is asked about its scripts.
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(t.saveChanges()));
    ASSERT_TRUE(app->click(t.confirm()));
    ASSERT_TRUE(app->gone(t.search(), 10000));
    EXPECT_FALSE(app->shown(t.mitmScriptRiskTitle(), 1500)) << "a module already on is not asked about";
    const QString saved = QString::fromUtf8(contents(stored.front()));
    EXPECT_TRUE(saved.startsWith(first.trimmed())) << saved.toStdString();
    EXPECT_TRUE(saved.contains(mapLocal)) << saved.toStdString();
    // The captured response is kept beside the module as its attachment.
    QStringList bodies;
    for (const QString& path : filesIn(resourcesDir()))
        if (contents(path) == kResponseBody)
            bodies << path;
    EXPECT_EQ(bodies.size(), 1) << filesIn(resourcesDir()).join(QStringLiteral(", ")).toStdString();
}

} // namespace kolven::journeys
