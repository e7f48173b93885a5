/*
 * Runs support pages in a separate helper process and talks to it in JSON frames over a socket
 * pair. HostEngine keeps the current HostRun, one per process, and gives each page a PageLink
 * whose number travels in the "page" field of the frames. Calls go out through HostRun::send;
 * answers and events come back through readAvailable and handle, which find the link and call its
 * Setup callbacks. RemotePage owns the link, while the run and the view hold it weakly, so
 * destroying the RemotePage is what takes a page out. When a run's last page goes its helper is
 * ended, and the next createPage starts another.
 */
#include "views/support/support_web_host.h"

#include "platform/runtime/common_print.h"
#include "views/support/support_web_wire.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <map>

namespace kolven::views::support {
namespace host {

// What a page here knows of its page in the helper. The run holds it weakly: a callback that
// releases the page leaves the link alive until the call is over.
struct PageLink {
    // 0 until HostRun::add numbers the link; frames can be sent for it only after that.
    int id = 0;
    SupportWebPage::Setup setup;
    // The last address known here, set by loadDocument and by frames that carry a "url", so url()
    // answers without asking the helper.
    QUrl url;
    bool lost = false;
    // Callbacks waiting for an "evaluated" frame, by call number. Each is moved out before it
    // runs, so it runs at most once.
    std::map<int, std::function<void(const QByteArray&)>> evaluations;
    int nextEvaluation = 0;
    // Clears itself when the view is destroyed, so a late window or key frame finds null and is
    // dropped.
    QPointer<SupportWebHostView> view;
};

// One helper process and its socket. It ends when its last page goes, or when the helper dies,
// which every page still on it hears as a failed load.
class HostRun final : public QObject, public std::enable_shared_from_this<HostRun> {
public:
    // Each failure returns early with m_ready still false. The object then exists but counts as
    // ended, which createPage tests; nothing is thrown.
    HostRun(const QString& helperPath, const QString& modulePath)
    {
        int fds[2];
        // Both ends close on exec, so other programs the application starts do not inherit them.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            runtime::logWarning(QStringLiteral("support view: no channel for the web host"));
            return;
        }
        const int child = fds[1];
        // The application owns it: one still ending when the application quits goes with it.
        m_process = new QProcess(QCoreApplication::instance());
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->setProgram(helperPath);
        // A forked child keeps its descriptor numbers, so the number itself can be the argument:
        // if fds[1] is 27, the helper is given "--fd 27".
        QStringList arguments{QStringLiteral("--fd"), QString::number(child)};
        if (!modulePath.isEmpty())
            arguments << QStringLiteral("--module") << modulePath;
        m_process->setArguments(arguments);
        // The helper keeps its end of the pair, and dies with the thread that started it.
        m_process->setChildProcessModifier([child] {
            ::fcntl(child, F_SETFD, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        // The fork happens inside start(), so this side's copy of the child's end can be closed
        // right after. Left open, it would keep the socket from ever reporting that the helper's
        // end closed.
        m_process->start();
        ::close(child);
        // Blocks the calling thread, for ten seconds at most.
        if (!m_process->waitForStarted(10000)) {
            runtime::logWarning(QStringLiteral("support view: the web host did not start: ") + m_process->errorString());
            ::close(fds[0]);
            return;
        }
        m_pid = m_process->processId();
        m_socket = new QLocalSocket(this);
        // Once this succeeds the QLocalSocket owns fds[0]; until then each way out has to close it
        // by hand.
        if (!m_socket->setSocketDescriptor(fds[0])) {
            ::close(fds[0]);
            return;
        }
        connect(m_socket, &QLocalSocket::readyRead, this, [this] { readAvailable(); });
        // A dying helper may be noticed by its socket or by its process first. Both lead to
        // lose(), and the second call does nothing.
        connect(m_socket, &QLocalSocket::disconnected, this, [this] { lose(); });
        QObject::connect(m_process, &QProcess::finished, this, [this] { lose(); });
        m_ready = true;
    }

    ~HostRun() override { end(); }

    // Closes the helper's socket: it shuts its engine down and exits; one that hangs is ended.
    // Views that still show one of its pages show nothing from then on.
    void end()
    {
        // The signals are cut before abort(), which would otherwise emit disconnected and report a
        // deliberate end to the pages as a failure.
        if (m_socket) {
            disconnect(m_socket, nullptr, this, nullptr);
            m_socket->abort();
        }
        m_lost = true;
        // Taking the pointer out makes a second call stop here: pageGone ends the run, and the
        // destructor calls end() again.
        QProcess* process = std::exchange(m_process, nullptr);
        if (!process)
            return;
        disconnect(process, nullptr, this, nullptr);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
            return;
        }
        // From here the process object outlives the run and deletes itself once finished. It is
        // also the timer's context, so an exit within five seconds cancels the kill.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QTimer::singleShot(5000, process, [process] { process->kill(); });
    }

    // True both for a run that never started and for one that was lost or ended; m_lost is never
    // reset.
    [[nodiscard]] bool ended() const { return m_lost || !m_ready; }
    [[nodiscard]] qint64 pid() const { return ended() ? 0 : m_pid; }

    int add(const std::shared_ptr<PageLink>& link)
    {
        // Numbers are not reused within a run: if page 1 goes, the next page is still 2, so a late
        // frame for page 1 cannot reach another page.
        link->id = ++m_nextPage;
        m_pages[link->id] = link;
        return link->id;
    }
    // Whether pages remain.
    bool remove(int id)
    {
        m_pages.erase(id);
        return !m_pages.empty();
    }

    void send(int page, QJsonObject frame)
    {
        // Dropping the frame here lets pages and views call send at any time, also from their
        // destructors, and covers a failed start, where m_socket may be null.
        if (ended())
            return;
        frame[QStringLiteral("page")] = page;
        wire::send(*m_socket, frame);
    }

    // A helper that never started fails its pages the way one that died does, a moment later.
    void loseLater()
    {
        // createPage calls this before the link is added and before its caller has the page. The
        // zero timer fires from the event loop, when the link is in m_pages and can be told.
        QTimer::singleShot(0, this, [this] { lose(); });
    }

private:
    void readAvailable()
    {
        // A page a frame's callback releases may be the last that holds this run.
        auto keep = shared_from_this();
        // The stream does not keep frame borders: one read may bring half a frame or several, and
        // what is incomplete waits in m_buffer for the next read.
        m_buffer += m_socket->readAll();
        bool broken = false;
        // Tested for every frame, because a callback may release the last page and so end the run;
        // frames still in the buffer are then left alone.
        while (!ended()) {
            auto frame = wire::take(m_buffer, broken);
            if (!frame)
                break;
            handle(*frame);
        }
        if (broken) {
            runtime::logWarning(QStringLiteral("support view: the web host sent a broken frame"));
            // The order matters: end() sets m_lost, so calling it first would make lose() return
            // at once and no page would hear of the failure.
            lose();
            end();
        }
    }

    void handle(const QJsonObject& frame);

    void lose()
    {
        if (m_lost)
            return;
        m_lost = true;
        runtime::logWarning(QStringLiteral("support view: the web host ended"));
        // Each page hears it in turn; a page a callback releases is skipped.
        std::vector<std::weak_ptr<PageLink>> pages;
        // Copied first, because a callback that releases its page erases it from m_pages through
        // remove(), which would break a loop over the map itself.
        for (const auto& [id, link] : m_pages)
            pages.push_back(link);
        // The callbacks below may drop the last outside reference to this run while it is still
        // looping.
        auto keep = shared_from_this();
        for (const auto& weak : pages)
            if (auto link = weak.lock())
                lost(*link);
    }

    static void lost(PageLink& link);

    // Owned by the application object, not by this run; null after end().
    QProcess* m_process = nullptr;
    QLocalSocket* m_socket = nullptr;
    qint64 m_pid = 0;
    bool m_ready = false;
    bool m_lost = false;
    QByteArray m_buffer;
    int m_nextPage = 0;
    // Weak, so the run does not keep pages alive; an entry stays until remove() takes it out.
    std::map<int, std::weak_ptr<PageLink>> m_pages;
};

} // namespace host

SupportWebHostView::SupportWebHostView(std::shared_ptr<host::PageLink> link, std::shared_ptr<host::HostRun> run, QWidget* parent)
    : QWidget(parent), m_link(link), m_run(std::move(run))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // handle() finds the view through the link when the helper's "window" frame arrives.
    link->view = this;
    m_run->send(link->id, {{QStringLiteral("t"), QStringLiteral("view")}, {QStringLiteral("width"), width()},
                           {QStringLiteral("height"), height()}});
}

SupportWebHostView::~SupportWebHostView()
{
    // If the page went first there is no link and nothing to send. The view's own share in the run
    // keeps that object callable even after its helper has ended.
    if (auto link = m_link.lock())
        m_run->send(link->id, {{QStringLiteral("t"), QStringLiteral("dropView")}});
}

void SupportWebHostView::embed(WId window)
{
    // A further "window" frame replaces the embedded window rather than adding one beside it.
    delete m_container;
    m_container = nullptr;
    // Only a platform with native windows can hold another process's window; elsewhere the page
    // runs without a picture here.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QWindow* foreign = QWindow::fromWinId(window);
    if (!foreign)
        return;
    // The container takes ownership of the QWindow wrapper, so deleting the container is enough to
    // release it.
    m_container = QWidget::createWindowContainer(foreign, this);
    m_container->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(m_container);
}

void SupportWebHostView::passOn(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Sent to the parent, not to this view, whose keyPressEvent would hand the key straight back
    // to the helper. Delivery is synchronous, so an event on the stack will do.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(parent, &press);
}

void SupportWebHostView::keyPressEvent(QKeyEvent* event)
{
    forwardKey(event, QStringLiteral("keyPress"));
}

void SupportWebHostView::keyReleaseEvent(QKeyEvent* event)
{
    forwardKey(event, QStringLiteral("keyRelease"));
}

void SupportWebHostView::inputMethodEvent(QInputMethodEvent* event)
{
    // Only finished text is passed on; an event that merely updates a composition has no commit
    // string and is just accepted.
    if (!event->commitString().isEmpty())
        input({{QStringLiteral("kind"), QStringLiteral("commit")}, {QStringLiteral("text"), event->commitString()}});
    event->accept();
}

void SupportWebHostView::focusInEvent(QFocusEvent* event)
{
    // The reason goes too: the page starts at its first field when tabbed into.
    input({{QStringLiteral("kind"), QStringLiteral("focusIn")}, {QStringLiteral("reason"), int(event->reason())}});
}

void SupportWebHostView::focusOutEvent(QFocusEvent* event)
{
    input({{QStringLiteral("kind"), QStringLiteral("focusOut")}, {QStringLiteral("reason"), int(event->reason())}});
}

void SupportWebHostView::forwardKey(QKeyEvent* event, const QString& kind)
{
    // Escape closes what holds the page, as it does over the engine's own view.
    if (event->key() == Qt::Key_Escape) {
        // An ignored key event goes on to the parent widget. This holds for the press and the
        // release alike.
        event->ignore();
        return;
    }
    // Shift+A, for example, goes out as key 65 with text "A" and modifiers 33554432.
    input({{QStringLiteral("kind"), kind}, {QStringLiteral("key"), event->key()},
           {QStringLiteral("modifiers"), int(event->modifiers())}, {QStringLiteral("text"), event->text()},
           {QStringLiteral("repeat"), event->isAutoRepeat()}});
    event->accept();
}

void SupportWebHostView::input(QJsonObject frame)
{
    frame[QStringLiteral("t")] = QStringLiteral("input");
    if (auto link = m_link.lock())
        m_run->send(link->id, std::move(frame));
}

namespace host {

void HostRun::lost(PageLink& link)
{
    // Set before any callback runs, so an evaluate() made from one is answered with nothing by its
    // timer and does not wait on a helper that is gone.
    link.lost = true;
    // Calls waiting on the page end with nothing (see evaluate), then the page's load has failed.
    auto evaluations = std::move(link.evaluations);
    link.evaluations.clear();
    for (auto& [call, done] : evaluations)
        done(QByteArray());
    // No status came from the helper, so 0 goes with the last known address.
    if (link.setup.loadFailed)
        link.setup.loadFailed(link.url, 0);
}

void HostRun::handle(const QJsonObject& frame)
{
    const QString type = frame.value(QStringLiteral("t")).toString();
    const int id = frame.value(QStringLiteral("page")).toInt();
    const auto found = m_pages.find(id);
    // The strong reference keeps the link, and with it the callback being run, alive if that
    // callback destroys the page. Frames for an unknown page are dropped.
    auto link = found == m_pages.end() ? nullptr : found->second.lock();
    if (!link)
        return;
    // Updated before the callbacks below, so one that reads url() sees the new address. A frame
    // without the field leaves the old one.
    if (frame.contains(QStringLiteral("url")))
        link->url = QUrl(frame.value(QStringLiteral("url")).toString());
    const QUrl target(frame.value(QStringLiteral("target")).toString());
    const SupportWebPage::Setup& setup = link->setup;
    if (type == QLatin1String("ask")) {
        // The helper waits for this: answer at once, and refuse what has no one to ask.
        bool yes = false;
        // An unknown kind or an unset callback leaves the answer at false.
        if (frame.value(QStringLiteral("kind")).toString() == QLatin1String("navigation")) {
            yes = setup.navigation
                && setup.navigation(target, frame.value(QStringLiteral("mainFrame")).toBool(),
                                    frame.value(QStringLiteral("userGesture")).toBool());
        } else if (frame.value(QStringLiteral("kind")).toString() == QLatin1String("certificate")) {
            // Each certificate arrives as base64 of its DER bytes and keeps its place in the
            // chain.
            QList<QByteArray> chain;
            for (const QJsonValue& der : frame.value(QStringLiteral("chain")).toArray())
                chain << QByteArray::fromBase64(der.toString().toLatin1());
            yes = setup.trustCertificate && setup.trustCertificate(chain, frame.value(QStringLiteral("host")).toString());
        }
        // "q" goes back unchanged, tying the answer to its question.
        send(id, {{QStringLiteral("t"), QStringLiteral("answer")}, {QStringLiteral("q"), frame.value(QStringLiteral("q"))},
                  {QStringLiteral("yes"), yes}});
    } else if (type == QLatin1String("evaluated")) {
        const auto call = link->evaluations.find(frame.value(QStringLiteral("call")).toInt());
        if (call == link->evaluations.end())
            return;
        // Taken out of the map before the call, because the callback may start another evaluation
        // or release the page.
        auto done = std::move(call->second);
        link->evaluations.erase(call);
        done(frame.value(QStringLiteral("json")).toString().toUtf8());
    } else if (type == QLatin1String("window")) {
        // The window id travels as decimal text and is read as a full 64-bit number.
        if (link->view)
            link->view->embed(WId(frame.value(QStringLiteral("window")).toString().toULongLong()));
    } else if (type == QLatin1String("pressed")) {
        // The click landed in the helper's window, so Qt gave this view no focus for it. Taking it
        // here also sends the page a "focusIn" through focusInEvent.
        if (link->view && !link->view->hasFocus())
            link->view->setFocus(Qt::MouseFocusReason);
    } else if (type == QLatin1String("unhandledKey")) {
        if (link->view)
            link->view->passOn(frame.value(QStringLiteral("key")).toInt(),
                               Qt::KeyboardModifiers(frame.value(QStringLiteral("modifiers")).toInt()),
                               frame.value(QStringLiteral("text")).toString());
    } else if (type == QLatin1String("loadFinished")) {
        if (setup.loadFinished)
            setup.loadFinished(target);
    } else if (type == QLatin1String("loadFailed")) {
        if (setup.loadFailed)
            setup.loadFailed(target, frame.value(QStringLiteral("status")).toInt());
    } else if (type == QLatin1String("download")) {
        if (setup.download)
            setup.download(target);
    } else if (type == QLatin1String("newWindow")) {
        if (setup.newWindow)
            setup.newWindow(target, frame.value(QStringLiteral("userGesture")).toBool());
    } else if (type == QLatin1String("message")) {
        if (setup.message)
            setup.message(frame.value(QStringLiteral("text")).toString());
    }
}

} // namespace host

namespace {

using host::HostRun;
using host::PageLink;

class HostEngine;

// The application's handle on one page: its methods turn into frames, and its lifetime is the
// page's. It keeps a plain reference to the engine, which therefore must outlive it.
class RemotePage final : public SupportWebPage {
public:
    RemotePage(HostEngine& engine, std::shared_ptr<HostRun> run, std::shared_ptr<PageLink> link)
        : m_engine(engine), m_run(std::move(run)), m_link(std::move(link))
    {
    }
    ~RemotePage() override;

    void evaluate(const QString& script, std::function<void(const QByteArray&)> done) override
    {
        // The callback is put off to the event loop, so it does not run inside evaluate() even
        // when the answer is already known.
        if (m_link->lost || m_run->ended()) {
            QTimer::singleShot(0, [done = std::move(done)] { done(QByteArray()); });
            return;
        }
        // Pairs answer and callback: the page's third call is sent as 3, and the "evaluated" frame
        // with call 3 finds it.
        const int call = ++m_link->nextEvaluation;
        m_link->evaluations[call] = std::move(done);
        m_run->send(m_link->id, {{QStringLiteral("t"), QStringLiteral("evaluate")}, {QStringLiteral("call"), call},
                                 {QStringLiteral("script"), script}});
    }
    QUrl url() const override { return m_link->url; }
    void loadDocument(const QByteArray& html, const QUrl& url) override
    {
        // Set at once, so url() is right before the helper answers. The document goes as base64,
        // which carries its bytes through JSON unchanged whatever their encoding.
        m_link->url = url;
        m_run->send(m_link->id, {{QStringLiteral("t"), QStringLiteral("load")},
                                 {QStringLiteral("html"), QString::fromLatin1(html.toBase64())},
                                 {QStringLiteral("url"), url.toString()}});
    }
    QWidget* createView(QWidget* parent) override { return new SupportWebHostView(m_link, m_run, parent); }

private:
    HostEngine& m_engine;
    std::shared_ptr<HostRun> m_run;
    std::shared_ptr<PageLink> m_link;
};

class HostEngine final : public SupportWebEngine {
public:
    HostEngine(QString helperPath, QString modulePath) : m_helperPath(std::move(helperPath)), m_modulePath(std::move(modulePath)) {}

    std::unique_ptr<SupportWebPage> createPage(SupportWebPage::Setup setup) override
    {
        // A dead run is replaced here, while its remaining pages keep their own share in it until
        // they go.
        if (!m_run || m_run->ended()) {
            m_run = std::make_shared<HostRun>(m_helperPath, m_modulePath);
            if (m_run->ended())
                m_run->loseLater();
        }
        auto link = std::make_shared<PageLink>();
        link->setup = std::move(setup);
        // Must come before the "create" frame, since this is what gives the link its number.
        m_run->add(link);
        m_run->send(link->id, {{QStringLiteral("t"), QStringLiteral("create")},
                               {QStringLiteral("userAgent"), link->setup.userAgent},
                               {QStringLiteral("frameScript"), link->setup.frameScript}});
        return std::make_unique<RemotePage>(*this, m_run, std::move(link));
    }

    void pageGone(const std::shared_ptr<HostRun>& run, int id)
    {
        // Sent while the socket is still open; end() below closes it.
        run->send(id, {{QStringLiteral("t"), QStringLiteral("destroy")}});
        // Support closed for good: the helper goes, and its memory with it.
        if (run->remove(id))
            return;
        run->end();
        // A page of an earlier, dead run may go after a new one has started; the new run must then
        // stay.
        if (run == m_run)
            m_run.reset();
    }

    [[nodiscard]] qint64 pid() const { return m_run ? m_run->pid() : 0; }

private:
    QString m_helperPath;
    QString m_modulePath;
    std::shared_ptr<HostRun> m_run;
};

RemotePage::~RemotePage()
{
    m_link->lost = true;
    // The page's own share keeps the run alive through this call, even when the engine drops its
    // share.
    m_engine.pageGone(m_run, m_link->id);
}

HostEngine* hostEngine = nullptr;

} // namespace

// The paths count in the first call only; later calls get the same engine whatever they pass.
SupportWebEngine& supportWebHostEngine(const QString& helperPath, const QString& modulePath)
{
    // Kept for the process: pages may go as the application shuts down.
    if (!hostEngine)
        hostEngine = new HostEngine(helperPath, modulePath);
    return *hostEngine;
}

qint64 supportWebHostProcess()
{
    return hostEngine ? hostEngine->pid() : 0;
}

} // namespace kolven::views::support
