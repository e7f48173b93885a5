// Live support in the real web engine: the chat opens from the home and loads the desk's chat,
// a message typed there reaches the desk and is answered, and with the page closed an agent's
// answer arrives as the card that opens the conversation again; a dismissed card stays dismissed
// across a restart, and signing out takes the chat's tokens with the session.
#include "journey_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <map>

namespace kolven::journeys {

namespace {

// The sealed file the chat's visitor and session tokens are kept in for the signed-in account.
QString supportTokensFile(const JourneyHome& home)
{
    return home.dataDir() + QStringLiteral("/xboard-credentials/marvok.xboard.support-tokens.v1.enc");
}

// On a display the engine runs in a helper process whose window the application embeds; offscreen
// (or when asked) it runs in the application.
bool engineInHelper()
{
    return !qEnvironmentVariableIsEmpty("KOLVEN_JOURNEY_DISPLAY") && qgetenv("KOLVEN_SUPPORT_WEB") != "in-process";
}

// The web engine's helper processes the application started.
int helpersOf(qint64 app)
{
    int count = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QByteArray name = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        const qint64 parent = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        count += parent == app && name.startsWith("kolven-support") ? 1 : 0;
    }
    return count;
}

// The process's parent, and whether it is still alive (a zombie has ended; only its entry waits).
struct ProcessState {
    qint64 parent = 0;
    bool alive = false;
};
ProcessState stateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return {fields.value(1).toLongLong(), fields.value(0) != "Z" && fields.value(0) != "X"};
}

// The helper the application started and every process below it (the engine's zygotes and
// renderer), by id.
QList<qint64> helperTreeOf(qint64 app)
{
    QList<qint64> tree;
    std::map<qint64, qint64> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number)
            parents[pid] = stateOf(pid).parent;
    }
    for (const auto& [pid, parent] : parents) {
        qint64 at = pid;
        for (int depth = 0; depth < 16 && at > 1; ++depth) {
            const qint64 up = parents.count(at) ? parents[at] : 0;
            if (up == app) {
                QFile comm(QStringLiteral("/proc/%1/comm").arg(at));
                if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("kolven-support"))
                    tree << pid;
                break;
            }
            at = up;
        }
    }
    return tree;
}

// The chat's view has the keyboard: the engine's own, or the embedded helper's.
bool chatHasFocus(AppRun& app)
{
    const QString chain = app.focusChain();
    return chain.contains(QStringLiteral("QWebEngineView")) || chain.contains(QStringLiteral("SupportWebHostView"));
}

// Support opened from the home bar: the host page framed the desk's chat and the chat said it
// is loaded.
::testing::AssertionResult openTheChat(AppRun& app, const l10n::AppLocalizations& t)
{
    if (auto r = app.click(t.xboardSupport()); !r)
        return r;
    // The form is up (its bar's refresh is there, greyed while the chat loads): only then does
    // the loading cover's absence say the chat has loaded. The home bar's button keeps the
    // support title, so that title says nothing.
    if (auto r = app.shown(t.xboardRefresh(), 20000); !r)
        return r;
    if (auto r = app.gone(t.xboardSupportLoading(), 30000); !r)
        return r << app.log().toStdString();
    if (app.shown(t.xboardSupportUnavailable(), 500))
        return ::testing::AssertionFailure() << "support says it is unavailable";
    return ::testing::AssertionSuccess();
}

// A keyboard user tabs into the chat, whose first stop is its message field, and sends a line.
::testing::AssertionResult sendInTheChat(AppRun& app, const QString& text)
{
    // A slow machine may still be opening the page: after a round of the window's stops, tab on
    // more slowly for a while.
    for (int i = 0; i < 40 && !chatHasFocus(app); ++i) {
        if (auto r = app.key(QStringLiteral("Tab")); !r)
            return r;
        if (i >= 12)
            QThread::msleep(250);
    }
    if (!chatHasFocus(app))
        return ::testing::AssertionFailure() << "the chat never took the focus: " << app.focusChain().toStdString();
    // The page moves its own focus to the field a moment after the view has it: the text goes in
    // once the caret is there, as a user types once they see it.
    if (auto r = app.type(text, 20000); !r)
        return r;
    return app.key(QStringLiteral("Return"));
}

} // namespace

TEST_F(Journey, AMessageToSupportIsAnsweredAndALaterAnswerIsAnnouncedWithThePageClosed)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(openTheChat(*app, t));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("support-chat.png"))));
    ASSERT_TRUE(sendInTheChat(*app, QStringLiteral("My connection drops every hour")));
    // The desk has it: the stand-in's agent answers every message a moment later, in the chat.
    ASSERT_TRUE(panel->served("desk POST /api/v1/widget/chat/messages -> 200", 20000));
    (void)app->shown(QStringLiteral("the agent answers"), 2500);
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("support-answered.png"))));

    // Closed: the chat runs on hidden and announces the agent's answer beside the headset.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.xboardRefresh(), 5000));
    panel->command("reply Your connection is fixed now");
    ASSERT_TRUE(app->shown(QStringLiteral("Mira"), 20000));
    // A preview tells only the first five characters of what the agent wrote.
    EXPECT_TRUE(app->shown(QStringLiteral("Your ...")));
    // The card fades in over 180 ms; the picture is of the card at rest.
    QThread::msleep(400);
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("support-reply-card.png"))));

    // The card opens the same conversation, and the card has gone.
    ASSERT_TRUE(app->click(QStringLiteral("Mira")));
    ASSERT_TRUE(app->shown(t.xboardSupport()));
    EXPECT_TRUE(app->gone(QStringLiteral("Your ..."), 5000));
    EXPECT_TRUE(QFileInfo::exists(supportTokensFile(home)));

    // Closed again, a second answer comes as a card; its cross dismisses it and tells the desk.
    // The chat is hidden from the moment the form starts to close: an answer sent at once, while
    // the form is still on its way out, comes as the card too.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    panel->command("reply Second answer");
    ASSERT_TRUE(app->gone(t.xboardRefresh(), 5000));
    ASSERT_TRUE(app->shown(QStringLiteral("Secon..."), 20000));
    ASSERT_TRUE(app->click(t.close()));
    EXPECT_TRUE(panel->served("/dismiss-reply-preview -> 200"));
    EXPECT_TRUE(app->gone(QStringLiteral("Mira"), 5000));
    ASSERT_TRUE(app->quit());

    // The desk remembers the dismissal: the inbox check of the next start shows no card.
    auto again = start();
    const int checksBefore = panel->servedCount("desk GET /api/v1/widget/chat/conversations -> 200");
    ASSERT_TRUE(again->shown(t.updateNodes(), 20000));
    ASSERT_TRUE(panel->served("desk GET /api/v1/widget/chat/conversations -> 200", 30000, checksBefore + 1));
    EXPECT_TRUE(again->gone(QStringLiteral("Mira"), 1500));

    // Signing out removes the chat's tokens with the session.
    ASSERT_TRUE(signOut(*again, t));
    ASSERT_TRUE(again->quit());
    EXPECT_FALSE(QFileInfo::exists(supportTokensFile(home)));
}

// A panel that vouches for its users: the chat asks for the signed identity, the application
// has the panel sign it and hands it to the chat, and the desk signs the user in by it. No
// visitor token is made, and a message reaches the user's own conversation.
TEST_F(Journey, APanelVouchedIdentitySignsTheUserInToTheDesk)
{
    const auto t = texts();
    panel = std::make_unique<PanelSim>(home.path(QStringLiteral("panel-signed")), QStringList{QStringLiteral("--signed-identity")});
    ASSERT_TRUE(panel->running()) << panel->output().toStdString();
    ASSERT_TRUE(panel->output().contains("support identity signed with the key in")) << panel->output().toStdString();
    home.setClientDocument(panel->clientDocument());
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(openTheChat(*app, t));
    EXPECT_TRUE(panel->served("GET /api/v1/support-sync-lite/identity -> 200"));
    EXPECT_TRUE(panel->served("desk POST /api/v1/widget/chat/auth/exchange -> 200"));
    EXPECT_EQ(panel->servedCount("desk POST /api/v1/widget/chat/visitor"), 0) << "no visitor for a vouched user";
    ASSERT_TRUE(sendInTheChat(*app, QStringLiteral("Signed in by the panel")));
    EXPECT_TRUE(panel->served("desk POST /api/v1/widget/chat/messages -> 200", 20000));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("support-signed.png"))));
    EXPECT_EQ(helpersOf(app->pid()), engineInHelper() ? 1 : 0);

    // Signing out closes support for good: the helper and its memory go.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(signOut(*app, t));
    for (int i = 0; i < 50 && helpersOf(app->pid()) > 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(helpersOf(app->pid()), 0) << "the web engine's helper outlived sign-out";
}

} // namespace kolven::journeys

namespace kolven::journeys {

// The application killed outright, with no chance to close its support: the helper and the
// engine's processes below it end on their own, none left running for nobody.
TEST_F(Journey, TheSupportHelperAndItsEngineEndWhenTheApplicationIsKilled)
{
    if (!engineInHelper())
        GTEST_SKIP() << "the engine runs in the application here";
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInToHome(*app));
    ASSERT_TRUE(openTheChat(*app, t));
    // The helper, the engine's zygote and the page's renderer at least.
    QList<qint64> tree;
    for (int i = 0; i < 50 && tree.size() < 3; ++i, QThread::msleep(100))
        tree = helperTreeOf(app->pid());
    ASSERT_GE(tree.size(), 3) << "the helper's processes were not found";

    const QList<qint64> cores = corePids(app->pid());
    ASSERT_EQ(::kill(pid_t(app->pid()), SIGKILL), 0);
    ASSERT_TRUE(app->process().waitForFinished(5000));
    // The core is not what this test is about, and nothing ends it now.
    for (qint64 pid : cores)
        ::kill(pid_t(pid), SIGKILL);
    QList<qint64> left = tree;
    for (int i = 0; i < 100 && !left.isEmpty(); ++i) {
        QThread::msleep(100);
        left.removeIf([](qint64 pid) { return !stateOf(pid).alive; });
    }
    QStringList names;
    for (qint64 pid : left) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        names << QString::number(pid) + QLatin1Char(' ')
                + (comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString());
    }
    EXPECT_TRUE(left.isEmpty()) << "still running 10 s after the application died: " << names.join(QStringLiteral(", ")).toStdString();
    for (qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace kolven::journeys
