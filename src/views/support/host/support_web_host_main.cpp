// The support chat's web engine in a process of its own. The application starts it when support
// first needs a page, hands it one end of a socket pair, and ends it when the last page goes: the
// engine cannot be shut down inside a process, so only its own process gives its memory back.
// It loads the same engine module the application would and decides nothing: every navigation,
// certificate and message goes to the application, which answers what the page may do.
#include "views/support/support_web_engine.h"
#include "views/support/support_web_wire.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLibrary>
#include <QLocalSocket>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

namespace kolven::views::support {
namespace {

// The window a page shows in. A key the page leaves unhandled comes up to it, as it would come
// up to the view's parent in the application: it goes back there.
// A press in it is the user choosing the page: the application's view takes the focus then.
class PageWindow final : public QWidget {
public:
    PageWindow(std::function<void(QKeyEvent*)> unhandled, std::function<void()> pressed)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint), m_unhandled(std::move(unhandled)),
          m_pressed(std::move(pressed))
    {
        // The engine takes the presses in a widget of its own, made when it likes.
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == this)
            m_pressed();
        return QWidget::eventFilter(watched, event);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override { m_unhandled(event); }
    // The engine takes every key that reaches it, Escape too, which closes what holds the page
    // in the application: it goes there as it is pressed (the page has no use for it).
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            m_unhandled(static_cast<QKeyEvent*>(event));
        return QWidget::event(event);
    }

private:
    std::function<void(QKeyEvent*)> m_unhandled;
    std::function<void()> m_pressed;
};

// The window is embedded in the application's, which keeps the keyboard: it is told it has the
// focus as an embedded window is (XEmbed), so the engine's page is focused and active while the X
// focus stays with the application.
void tellFocus(QWidget& window, bool in)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window.windowHandle())
        return;
    xcb_connection_t* connection = x11->connection();
    static const xcb_atom_t xembed = [connection] {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 7, "_XEMBED"), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return atom;
    }();
    if (xembed == XCB_ATOM_NONE)
        return;
    constexpr quint32 kFocusIn = 4, kFocusOut = 5, kFocusCurrent = 0;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = xembed;
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = in ? kFocusIn : kFocusOut;
    message.data.data32[2] = kFocusCurrent;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

class Host {
public:
    Host(SupportWebEngine& engine, QLocalSocket& socket) : m_engine(engine), m_socket(socket)
    {
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] { readAvailable(); });
        // The application ended this process (its last page went) or is gone: the pages close
        // and the engine shuts down with them, its own processes too; a hang does not keep it.
        QObject::connect(&m_socket, &QLocalSocket::disconnected, [this] {
            m_views.clear();
            QTimer::singleShot(3000, [] { leave(); });
            QCoreApplication::exit(0);
        });
    }

    void readAvailable()
    {
        m_buffer += m_socket.readAll();
        queueFrames();
        // While a question waits (the socket's wait reports new bytes here too), frames queue.
        if (m_waiting == 0)
            dispatch();
    }

private:
public:
    // The application is gone or spoke nonsense: nothing here outlives it.
    [[noreturn]] static void leave() { std::_Exit(0); }

private:

    void queueFrames()
    {
        bool broken = false;
        while (auto frame = wire::take(m_buffer, broken))
            m_inbox.push_back(std::move(*frame));
        if (broken)
            leave();
    }

    void dispatch()
    {
        // A frame handled here may ask the application something and wait: the frames that come
        // meanwhile are handled in order after it, never inside it.
        if (m_dispatching)
            return;
        m_dispatching = true;
        while (!m_inbox.empty()) {
            const QJsonObject frame = std::move(m_inbox.front());
            m_inbox.pop_front();
            handle(frame);
        }
        m_dispatching = false;
    }

    void send(QJsonObject frame)
    {
        wire::send(m_socket, frame);
        m_socket.flush();
    }

    // Each event carries the page's address as it stands, which the application keeps for url().
    void event(int id, QJsonObject frame)
    {
        frame[QStringLiteral("page")] = id;
        if (auto it = m_pages.find(id); it != m_pages.end())
            frame[QStringLiteral("url")] = it->second->url().toString();
        send(std::move(frame));
    }

    // Asks the application and waits for its answer, the engine's thread held meanwhile.
    bool ask(int id, QJsonObject question)
    {
        const int number = ++m_nextQuestion;
        question[QStringLiteral("t")] = QStringLiteral("ask");
        question[QStringLiteral("q")] = number;
        event(id, std::move(question));
        ++m_waiting;
        for (;;) {
            for (auto it = m_inbox.begin(); it != m_inbox.end(); ++it) {
                if (it->value(QStringLiteral("t")).toString() == QLatin1String("answer")
                    && it->value(QStringLiteral("q")).toInt() == number) {
                    const bool yes = it->value(QStringLiteral("yes")).toBool();
                    m_inbox.erase(it);
                    --m_waiting;
                    if (!m_inbox.empty())
                        QTimer::singleShot(0, [this] { dispatch(); });
                    return yes;
                }
            }
            if (m_socket.state() != QLocalSocket::ConnectedState || !m_socket.waitForReadyRead(-1))
                leave();
            m_buffer += m_socket.readAll();
            queueFrames();
        }
    }

    void handle(const QJsonObject& frame)
    {

        const QString type = frame.value(QStringLiteral("t")).toString();
        const int id = frame.value(QStringLiteral("page")).toInt();
        if (type == QLatin1String("create")) {
            create(id, frame);
            return;
        }
        auto it = m_pages.find(id);
        if (it == m_pages.end())
            return;
        SupportWebPage& page = *it->second;
        if (type == QLatin1String("destroy")) {
            m_views.erase(id);
            m_pages.erase(it);
        } else if (type == QLatin1String("evaluate")) {
            const int call = frame.value(QStringLiteral("call")).toInt();
            page.evaluate(frame.value(QStringLiteral("script")).toString(), [this, id, call](const QByteArray& json) {
                event(id, {{QStringLiteral("t"), QStringLiteral("evaluated")}, {QStringLiteral("call"), call},
                           {QStringLiteral("json"), QString::fromUtf8(json)}});
            });
        } else if (type == QLatin1String("load")) {
            page.loadDocument(QByteArray::fromBase64(frame.value(QStringLiteral("html")).toString().toLatin1()),
                              QUrl(frame.value(QStringLiteral("url")).toString()));
        } else if (type == QLatin1String("view")) {
            showView(id, page, frame);
        } else if (type == QLatin1String("dropView")) {
            m_views.erase(id);
        } else if (type == QLatin1String("input")) {
            input(id, frame);
        }
    }

    void create(int id, const QJsonObject& frame)
    {
        SupportWebPage::Setup setup;
        setup.userAgent = frame.value(QStringLiteral("userAgent")).toString();
        setup.frameScript = frame.value(QStringLiteral("frameScript")).toString();
        setup.navigation = [this, id](const QUrl& url, bool mainFrame, bool userGesture) {
            return ask(id, {{QStringLiteral("kind"), QStringLiteral("navigation")}, {QStringLiteral("target"), url.toString()},
                            {QStringLiteral("mainFrame"), mainFrame}, {QStringLiteral("userGesture"), userGesture}});
        };
        setup.loadFinished = [this, id](const QUrl& url) {
            event(id, {{QStringLiteral("t"), QStringLiteral("loadFinished")}, {QStringLiteral("target"), url.toString()}});
        };
        setup.loadFailed = [this, id](const QUrl& url, int status) {
            event(id, {{QStringLiteral("t"), QStringLiteral("loadFailed")}, {QStringLiteral("target"), url.toString()},
                       {QStringLiteral("status"), status}});
        };
        setup.download = [this, id](const QUrl& url) {
            event(id, {{QStringLiteral("t"), QStringLiteral("download")}, {QStringLiteral("target"), url.toString()}});
        };
        setup.newWindow = [this, id](const QUrl& url, bool userGesture) {
            event(id, {{QStringLiteral("t"), QStringLiteral("newWindow")}, {QStringLiteral("target"), url.toString()},
                       {QStringLiteral("userGesture"), userGesture}});
        };
        setup.message = [this, id](const QString& text) {
            event(id, {{QStringLiteral("t"), QStringLiteral("message")}, {QStringLiteral("text"), text}});
        };
        setup.trustCertificate = [this, id](const QList<QByteArray>& chain, const QString& host) {
            QJsonArray der;
            for (const QByteArray& certificate : chain)
                der.append(QString::fromLatin1(certificate.toBase64()));
            return ask(id, {{QStringLiteral("kind"), QStringLiteral("certificate")}, {QStringLiteral("chain"), der},
                            {QStringLiteral("host"), host}});
        };
        m_pages[id] = m_engine.createPage(std::move(setup));
    }

    // The page in a window of this process, which the application embeds where its view stands.
    // The window stays out of the window manager's hands and out of sight until it is embedded.
    void showView(int id, SupportWebPage& page, const QJsonObject& frame)
    {
        m_views.erase(id);
        auto* window = new PageWindow([this, id](QKeyEvent* key) {
            event(id, {{QStringLiteral("t"), QStringLiteral("unhandledKey")}, {QStringLiteral("key"), key->key()},
                       {QStringLiteral("modifiers"), int(key->modifiers())}, {QStringLiteral("text"), key->text()}});
        }, [this, id] { event(id, {{QStringLiteral("t"), QStringLiteral("pressed")}}); });
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page.createView(window));
        window->resize(std::max(1, frame.value(QStringLiteral("width")).toInt()), std::max(1, frame.value(QStringLiteral("height")).toInt()));
        window->move(-32000, -32000);
        window->show();
        m_views[id].reset(window);
        event(id, {{QStringLiteral("t"), QStringLiteral("window")}, {QStringLiteral("window"), QString::number(window->winId())}});
    }

    // What the application's view took of the keyboard and focus, given to the page's view as if
    // it had come here: the application's window keeps the keyboard and hands it on.
    void input(int id, const QJsonObject& frame)
    {
        auto view = m_views.find(id);
        if (view == m_views.end())
            return;
        QWidget* target = view->second->findChild<QWidget*>();
        if (!target)
            return;
        if (QWidget* proxy = target->focusProxy())
            target = proxy;
        const QString kind = frame.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("focusIn") || kind == QLatin1String("focusOut")) {
            const bool in = kind == QLatin1String("focusIn");
            tellFocus(*view->second, in);
            const auto reason = Qt::FocusReason(frame.value(QStringLiteral("reason")).toInt(Qt::OtherFocusReason));
            if (in)
                target->setFocus(reason);
            QFocusEvent focus(in ? QEvent::FocusIn : QEvent::FocusOut, reason);
            QApplication::sendEvent(target, &focus);
        } else if (kind == QLatin1String("keyPress") || kind == QLatin1String("keyRelease")) {
            const bool press = kind == QLatin1String("keyPress");
            const QString text = frame.value(QStringLiteral("text")).toString();
            const auto modifiers = Qt::KeyboardModifiers(frame.value(QStringLiteral("modifiers")).toInt());
            // A key handed over carries no native code, from which the engine reads the text a
            // key types: what it types comes as an input method's commit instead.
            const bool typed = !text.isEmpty() && text.front().isPrint()
                && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            if (typed) {
                if (press) {
                    QInputMethodEvent commit;
                    commit.setCommitString(text);
                    QApplication::sendEvent(target, &commit);
                }
                return;
            }
            QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, frame.value(QStringLiteral("key")).toInt(), modifiers,
                          text, frame.value(QStringLiteral("repeat")).toBool());
            QApplication::sendEvent(target, &key);
        } else if (kind == QLatin1String("commit")) {
            QInputMethodEvent commit;
            commit.setCommitString(frame.value(QStringLiteral("text")).toString());
            QApplication::sendEvent(target, &commit);
        }
    }

    SupportWebEngine& m_engine;
    QLocalSocket& m_socket;
    QByteArray m_buffer;
    std::deque<QJsonObject> m_inbox;
    bool m_dispatching = false;
    int m_waiting = 0;
    int m_nextQuestion = 0;
    std::map<int, std::unique_ptr<SupportWebPage>> m_pages;
    std::map<int, std::unique_ptr<QWidget>> m_views;
};

} // namespace
} // namespace kolven::views::support

int main(int argc, char** argv)
{
    // The application may die without a word: this process goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t parent = ::getppid();
    int fd = -1;
    QString module;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string_view(argv[i]) == "--fd")
            fd = std::atoi(argv[i + 1]);
        else if (std::string_view(argv[i]) == "--module")
            module = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (fd < 0 || parent == 1) {
        std::fprintf(stderr, "kolven-support-web: started by the application only\n");
        return 2;
    }
    // The engine draws its pages without the GPU; its view then needs no GL either, which spares
    // this process a GL driver of its own (a software one is as large as the engine's page).
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // The engine shares its GL contexts with the windows' and needs to know before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (module.isEmpty())
        module = QCoreApplication::applicationDirPath() + QStringLiteral("/kolven_support_web.so");
    QLibrary library(module);
    const auto entry = reinterpret_cast<KolvenSupportWebEntry>(library.resolve(KOLVEN_SUPPORT_WEB_ENTRY));
    kolven::views::support::SupportWebEngine* engine = entry ? entry() : nullptr;
    if (!engine) {
        std::fprintf(stderr, "kolven-support-web: no web engine: %s\n", qPrintable(library.errorString()));
        return 3;
    }
    QLocalSocket socket;
    if (!socket.setSocketDescriptor(fd)) {
        std::fprintf(stderr, "kolven-support-web: no channel to the application\n");
        return 2;
    }
    kolven::views::support::Host host(*engine, socket);
    // Frames that came before the loop ran.
    QTimer::singleShot(0, [&host] { host.readAvailable(); });
    return app.exec();
}
