#include "journey_agent.h"

#include "vantor_ui/runtime/frame_clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

namespace kolven::journeys {

namespace {

QStringList textsOf(const QWidget* w)
{
    QStringList out;
    // The kit's labels, Qt's labels and buttons all carry what they show as "text"; a field's
    // typed text is not something to find it by.
    if (!qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QPlainTextEdit*>(w))
        out << w->property("text").toString();
    if (!w->accessibleName().isEmpty() && !out.contains(w->accessibleName()))
        out << w->accessibleName();
    out.removeAll(QString());
    return out;
}

// The top-level windows a user can see, the one in front (a popup, the active window) first.
QList<QWidget*> shownWindows()
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed())
            out << w;
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        const auto rank = [](QWidget* w) { return w == QApplication::activePopupWidget() ? 0 : w->isActiveWindow() ? 1 : 2; };
        return rank(a) < rank(b);
    });
    return out;
}

// Whether the middle of a widget can be seen: inside every ancestor, not under a later sibling
// of itself or of an ancestor (the navigator stacks all its routes; later ones paint on top).
bool reallyShown(const QWidget* w)
{
    if (!w->isVisible() || w->width() < 2 || w->height() < 2)
        return false;
    const QWidget* top = w->window();
    const QPoint middle = w->mapTo(top, w->rect().center());
    for (const QWidget* a = w; a != top; a = a->parentWidget()) {
        const QWidget* parent = a->parentWidget();
        const QPoint inParent = parent->mapFrom(top, middle);
        if (!a->geometry().contains(inParent))
            return false;
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(a)) + 1; i < siblings.size(); ++i) {
            const auto* s = qobject_cast<const QWidget*>(siblings[i]);
            if (s && !s->isWindow() && s->isVisible() && !s->testAttribute(Qt::WA_TransparentForMouseEvents)
                && s->geometry().contains(inParent))
                return false;
        }
    }
    return true;
}

// Whether a press on the widget does something: a kit press surface, a button or a field,
// itself or a few levels up (labels sit inside the button they name).
bool pressable(const QWidget* w)
{
    for (int depth = 0; w && depth < 5; ++depth, w = w->parentWidget()) {
        if (w->inherits("vantor_ui::PressSurface") || qobject_cast<const QAbstractButton*>(w)
            || w->inherits("vantor_ui::TextField") || qobject_cast<const QLineEdit*>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

struct Found {
    QWidget* widget = nullptr;
    QMenu* menu = nullptr;
    QAction* action = nullptr;
    // A row the kit's menu paints: its place in the widget, which is the menu.
    QRect row;
};

// What painted surfaces (the kit's menus, the proxies canvas, the editor's completion list) tell they show, with their labels,
// as the user sees them: a menu's card in front (an opened submenu) only, rows scrolled out of
// sight left out.
QList<std::pair<Found, QString>> menuRows(QWidget* top)
{
    QList<std::pair<Found, QString>> out;
    QList<QWidget*> all {top};
    all += top->findChildren<QWidget*>();
    for (QWidget* menu : all) {
        if (!menu->property("shownRows").isValid())
            continue;
        if (menu->inherits("vantor_ui::PopupMenu") ? !menu->isVisible() : !reallyShown(menu))
            continue;
        for (const QVariant& row : menu->property("shownRows").toList()) {
            const QVariantMap m = row.toMap();
            out.append({Found{menu, nullptr, nullptr, m.value(QStringLiteral("rect")).toRect()},
                        m.value(QStringLiteral("label")).toString()});
        }
    }
    return out;
}

bool matches(const QString& shown, const QString& wanted, bool contains)
{
    return contains ? shown.contains(wanted) : shown == wanted;
}

QList<Found> findShown(const QString& text, bool contains)
{
    QList<Found> out;
    for (QWidget* top : shownWindows()) {
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            for (QAction* a : menu->actions())
                if (a->isVisible() && matches(a->text().remove(QLatin1Char('&')), text, contains))
                    out << Found{nullptr, menu, a};
        }
        for (const auto& [row, label] : menuRows(top))
            if (matches(label, text, contains))
                out << row;
        QList<QWidget*> all {top};
        all += top->findChildren<QWidget*>();
        for (QWidget* w : all) {
            bool hit = false;
            for (const QString& t : textsOf(w))
                hit = hit || matches(t, text, contains);
            if (hit && reallyShown(w))
                out << Found{w};
        }
    }
    return out;
}

// What a user does when the control is below the fold: scrolls the list that holds it until it
// shows. True when a scroll moved, so the next look may find it.
bool scrollIntoView(const QString& text, bool contains)
{
    for (QWidget* top : shownWindows()) {
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible() || reallyShown(w))
                continue;
            bool hit = false;
            for (const QString& t : textsOf(w))
                hit = hit || matches(t, text, contains);
            // A painted surface below the fold tells its rows all the same.
            for (const QVariant& row : w->property("shownRows").toList())
                hit = hit || matches(row.toMap().value(QStringLiteral("label")).toString(), text, contains);
            if (!hit)
                continue;
            for (QWidget* a = w->parentWidget(); a && a != top; a = a->parentWidget()) {
                // A list that lays out its own rows (no QScrollArea) is turned by the wheel, as a
                // user does, a notch at a time towards the row.
                if (auto* list = qobject_cast<QAbstractScrollArea*>(a);
                    list && !qobject_cast<QScrollArea*>(a) && list->viewport()->isAncestorOf(w) && reallyShown(list)) {
                    QWidget* port = list->viewport();
                    const QRect row(w->mapTo(port, QPoint(0, 0)), w->size());
                    if (port->rect().contains(row))
                        continue;
                    const int notch = row.top() < 0 ? 120 : -120;
                    const QPoint at = port->rect().center();
                    QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                                      Qt::NoScrollPhase, false);
                    QCoreApplication::sendEvent(port, &wheel);
                    if (w->mapTo(port, QPoint(0, 0)) != row.topLeft())
                        return true;
                    continue;
                }
                auto* area = qobject_cast<QScrollArea*>(a);
                if (!area || !area->widget() || !area->widget()->isAncestorOf(w) || !reallyShown(area))
                    continue;
                const int before = area->verticalScrollBar()->value();
                area->ensureWidgetVisible(w, 0, 24);
                if (area->verticalScrollBar()->value() != before)
                    return true;
                // Inside the viewport yet covered (the page's bar lies over the top of its body):
                // brought to the middle of the viewport.
                const QPoint at = w->mapTo(area->widget(), QPoint(0, 0));
                area->verticalScrollBar()->setValue(at.y() + w->height() / 2 - area->viewport()->height() / 2);
                if (area->verticalScrollBar()->value() != before)
                    return true;
            }
        }
    }
    return false;
}

QStringList allShownTexts()
{
    QStringList out;
    for (QWidget* top : shownWindows()) {
        if (auto* menu = qobject_cast<QMenu*>(top))
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->text().isEmpty())
                    out << a->text().remove(QLatin1Char('&'));
        for (const auto& [row, label] : menuRows(top))
            if (!out.contains(label))
                out << label;
        QList<QWidget*> all {top};
        all += top->findChildren<QWidget*>();
        for (QWidget* w : all)
            if (reallyShown(w))
                for (const QString& t : textsOf(w))
                    if (!out.contains(t))
                        out << t;
    }
    return out;
}

QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            return w;
    return nullptr;
}

// Where a control stood at the last look. It rests when it stands there again and, if an
// animation was running, a frame came between the looks: under load two looks can fall in one
// frame of a page still sliding in, and the press would land on the page it covers.
struct LastSeen {
    QPointer<QWidget> widget;
    QPoint at;
    std::uint64_t frame = 0;
    bool animating = true;

    bool resting(QWidget* now, QPoint nowAt)
    {
        const vantor_ui::FrameClock& clock = vantor_ui::FrameClock::instance();
        const bool same = widget == now && at == nowAt && (!animating || clock.frameCount() != frame);
        *this = {now, nowAt, clock.frameCount(), clock.hasScheduledFrame()};
        return same;
    }
};

// A press where the user would put the pointer: the window system's event at that point, so
// whatever is on top there takes it.
void clickAt(QWidget* top, QPoint inTop, Qt::MouseButton button = Qt::LeftButton)
{
    QWindow* window = top->windowHandle();
    QTest::mouseMove(window, inTop);
    QTest::mouseClick(window, button, {}, inTop);
}

const QHash<QString, Qt::Key>& keyNames()
{
    static const QHash<QString, Qt::Key> names = [] {
        QHash<QString, Qt::Key> n {
            {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Escape"), Qt::Key_Escape},
            {QStringLiteral("Tab"), Qt::Key_Tab},       {QStringLiteral("Backspace"), Qt::Key_Backspace},
            {QStringLiteral("Delete"), Qt::Key_Delete}, {QStringLiteral("Space"), Qt::Key_Space},
            {QStringLiteral("Down"), Qt::Key_Down},     {QStringLiteral("Up"), Qt::Key_Up},
            {QStringLiteral("Left"), Qt::Key_Left},     {QStringLiteral("Right"), Qt::Key_Right},
            {QStringLiteral("Home"), Qt::Key_Home},     {QStringLiteral("End"), Qt::Key_End},
        };
        for (char c = 'A'; c <= 'Z'; ++c)
            n.insert(QString(QLatin1Char(c)), Qt::Key(Qt::Key_A + (c - 'A')));
        return n;
    }();
    return names;
}

// A chord as a user names it ("Ctrl+Alt+F", "Shift+Tab"): the key last, its modifiers before.
std::optional<std::pair<Qt::Key, Qt::KeyboardModifiers>> chordOf(const QString& text)
{
    QStringList parts = text.split(QLatin1Char('+'));
    const QString key = parts.takeLast();
    if (!keyNames().contains(key))
        return std::nullopt;
    Qt::KeyboardModifiers modifiers;
    for (const QString& m : parts) {
        if (m == QLatin1String("Ctrl"))
            modifiers |= Qt::ControlModifier;
        else if (m == QLatin1String("Alt"))
            modifiers |= Qt::AltModifier;
        else if (m == QLatin1String("Shift"))
            modifiers |= Qt::ShiftModifier;
        else
            return std::nullopt;
    }
    return std::pair{keyNames().value(key), modifiers};
}

QJsonObject fail(const QString& why)
{
    QJsonObject o {{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
    o[QStringLiteral("shown")] = QJsonArray::fromStringList(allShownTexts());
    return o;
}

QJsonObject ok(QJsonObject o = {})
{
    o[QStringLiteral("ok")] = true;
    return o;
}

} // namespace

void JourneyAgent::installFromEnvironment()
{
    const QString name = qEnvironmentVariable("KOLVEN_JOURNEY_AGENT");
    if (!name.isEmpty())
        new JourneyAgent(name);
}

JourneyAgent::JourneyAgent(const QString& socketName) : QObject(qApp)
{
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &JourneyAgent::poll);
    connect(&m_socket, &QLocalSocket::readyRead, this, &JourneyAgent::readRequests);
    m_socket.connectToServer(socketName);
}

void JourneyAgent::readRequests()
{
    m_pending += m_socket.readAll();
    qsizetype end;
    while (!m_busy && (end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        begin(QJsonDocument::fromJson(line).object());
    }
}

void JourneyAgent::begin(const QJsonObject& request)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    const QString text = request.value(QStringLiteral("text")).toString();
    const bool contains = request.value(QStringLiteral("contains")).toBool();
    const int nth = request.value(QStringLiteral("nth")).toInt();
    m_waitingFor = op + QLatin1Char(' ') + text;
    m_deadline = QDateTime::currentMSecsSinceEpoch() + request.value(QStringLiteral("timeout")).toInt(5000);

    if (op == QLatin1String("shown")) {
        m_attempt = [text, contains]() -> std::optional<QJsonObject> {
            if (findShown(text, contains).isEmpty()) {
                (void)scrollIntoView(text, contains);
                return std::nullopt;
            }
            return ok();
        };
    } else if (op == QLatin1String("described")) {
        // What a screen reader reads after the name: a shown widget of that name with that description.
        const QString description = request.value(QStringLiteral("description")).toString();
        m_attempt = [text, description]() -> std::optional<QJsonObject> {
            for (const Found& f : findShown(text, false))
                if (f.widget && f.widget->accessibleDescription() == description)
                    return ok();
            return std::nullopt;
        };
    } else if (op == QLatin1String("gone")) {
        m_attempt = [text, contains]() -> std::optional<QJsonObject> {
            if (!findShown(text, contains).isEmpty())
                return std::nullopt;
            return ok();
        };
    } else if (op == QLatin1String("click")) {
        // A user presses where the control has come to rest: a bar that is still laid out moves
        // its buttons between the look and the press, and the press lands beside them.
        auto lastSeen = std::make_shared<LastSeen>();
        const Qt::MouseButton button = request.value(QStringLiteral("button")).toString() == QLatin1String("right")
                                           ? Qt::RightButton
                                           : Qt::LeftButton;
        m_attempt = [text, contains, nth, lastSeen, button]() -> std::optional<QJsonObject> {
            QList<Found> found = findShown(text, contains);
            QList<Found> pressables;
            // An open menu stands in front of the window it opened from.
            for (const Found& f : found)
                if (f.menu || !f.row.isNull())
                    pressables << f;
            for (const Found& f : found)
                if (!f.menu && f.row.isNull() && pressable(f.widget))
                    pressables << f;
            // Controls carry their name as an accessible name; a heading with the same words does not.
            QList<Found> named;
            for (const Found& f : found)
                if (f.widget && matches(f.widget->accessibleName(), text, contains))
                    named << f;
            if (!pressables.isEmpty())
                found = pressables;
            else if (!named.isEmpty())
                found = named;
            if (found.size() <= nth) {
                (void)scrollIntoView(text, contains);
                return std::nullopt;
            }
            const Found& f = found[nth];
            if (f.menu) {
                clickAt(f.menu, f.menu->actionGeometry(f.action).center());
            } else if (!f.row.isNull()) {
                // A painted row moves while its surface animates (a group unfolding): pressed once
                // it stands where it stood at the last look.
                const QPoint at = f.widget->mapTo(f.widget->window(), f.row.center());
                if (!lastSeen->resting(f.widget, at))
                    return std::nullopt;
                // A context menu comes from the window system's press, as over a widget.
                if (button == Qt::RightButton) {
                    clickAt(f.widget->window(), at, button);
                    return ok();
                }
                // The menu's card takes its own presses (the layer around it only dismisses).
                QTest::mouseMove(f.widget, f.row.center());
                QTest::mouseClick(f.widget, Qt::LeftButton, {}, f.row.center());
            } else {
                QWidget* top = f.widget->window();
                const QPoint at = f.widget->mapTo(top, f.widget->rect().center());
                if (!lastSeen->resting(f.widget, at))
                    return std::nullopt;
                clickAt(top, at, button);
            }
            return ok();
        };
    } else if (op == QLatin1String("drag")) {
        const QString onto = request.value(QStringLiteral("onto")).toString();
        m_attempt = [text, onto, contains]() -> std::optional<QJsonObject> {
            const QList<Found> from = findShown(text, contains);
            const QList<Found> to = findShown(onto, contains);
            if (from.isEmpty() || to.isEmpty() || !from.front().widget || !to.front().widget)
                return std::nullopt;
            QWidget* top = from.front().widget->window();
            QWindow* window = top->windowHandle();
            const QPoint start = from.front().widget->mapTo(top, from.front().widget->rect().center());
            // Straight up or down (a sideways move is a page's back gesture), a little past the
            // other text's middle, so the dragged row settles in its place.
            const QPoint end(start.x(), to.front().widget->mapTo(top, to.front().widget->rect().center()).y() + 6);
            QTest::mouseMove(window, start);
            QTest::mousePress(window, Qt::LeftButton, {}, start);
            constexpr int kSteps = 12;
            for (int step = 1; step <= kSteps; ++step) {
                QTest::qWait(16);
                QTest::mouseMove(window, start + (end - start) * step / kSteps);
            }
            QTest::qWait(16);
            QTest::mouseRelease(window, Qt::LeftButton, {}, end);
            return ok();
        };
    } else if (op == QLatin1String("type")) {
        m_attempt = [text]() -> std::optional<QJsonObject> {
            // The window a user typed into is active (see the keys below).
            if (!QApplication::activeWindow()) {
                if (QWidget* top = mainWindow())
                    top->activateWindow();
                return std::nullopt;
            }
            QWidget* focus = QApplication::focusWidget();
            if (!focus)
                return std::nullopt;
            // A web page takes text as a user's input method hands it over; synthetic key
            // presses reach it as keys without text. An input method hands text only to a field
            // that takes it: the page moves its caret into its field a moment after the view has
            // the keyboard, and the engine learns that later still under load. Text committed
            // before goes to the frame the engine last knew had the focus, and is lost.
            if (focus->inherits("QQuickWidget")) {
                if (!focus->inputMethodQuery(Qt::ImEnabled).toBool())
                    return std::nullopt;
                QInputMethodEvent commit;
                commit.setCommitString(text);
                QApplication::sendEvent(focus, &commit);
                return ok();
            }
            // A line break is the Return key (test clicks have no key for the character).
            const QStringList lines = text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(focus, Qt::Key_Return);
                QTest::keyClicks(focus, lines[i]);
            }
            return ok();
        };
    } else if (op == QLatin1String("key")) {
        const auto chord = chordOf(text);
        const Qt::KeyboardModifiers extra = request.value(QStringLiteral("ctrl")).toBool() ? Qt::ControlModifier : Qt::NoModifier;
        m_attempt = [text, chord, extra]() -> std::optional<QJsonObject> {
            if (!chord)
                return fail(QStringLiteral("unknown key ") + text);
            QWidget* focus = QApplication::focusWidget();
            QWidget* target = focus ? focus : mainWindow();
            if (!target)
                return std::nullopt;
            // Keys go to the active window; a user's click has made it active, which the
            // offscreen platform leaves undone.
            if (!QApplication::activeWindow()) {
                target->window()->activateWindow();
                return std::nullopt;
            }
            const Qt::KeyboardModifiers modifiers = chord->second | extra;
            const Qt::Key key = chord->first;
            // The text X11 gives the chord: a letter held with Control is its control character,
            // as a keyboard sends it (test clicks would give the letter, which reads as typed text).
            if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
                const QString control(QChar(char16_t(key - Qt::Key_A + 1)));
                QTest::sendKeyEvent(QTest::Click, target, key, control, modifiers);
            } else {
                QTest::keyClick(target, key, modifiers);
            }
            return ok();
        };
    } else if (op == QLatin1String("caret")) {
        // What an input method reads of the focused field: the text about the caret and where it is.
        m_attempt = []() -> std::optional<QJsonObject> {
            // The field a user looks at is in the active window (see the keys above).
            if (!QApplication::activeWindow()) {
                if (QWidget* top = mainWindow())
                    top->activateWindow();
                return std::nullopt;
            }
            QWidget* focus = QApplication::focusWidget();
            if (!focus)
                return std::nullopt;
            return ok({{QStringLiteral("before"), focus->inputMethodQuery(Qt::ImTextBeforeCursor).toString()},
                       {QStringLiteral("after"), focus->inputMethodQuery(Qt::ImTextAfterCursor).toString()},
                       {QStringLiteral("position"), focus->inputMethodQuery(Qt::ImAbsolutePosition).toLongLong()}});
        };
    } else if (op == QLatin1String("settled")) {
        // No spinner is shown: what the user waits for before going on.
        m_attempt = []() -> std::optional<QJsonObject> {
            for (QWidget* top : shownWindows())
                for (QWidget* w : top->findChildren<QWidget*>())
                    if (w->inherits("vantor_ui::ActivityIndicator") && reallyShown(w))
                        return std::nullopt;
            return ok();
        };
    } else if (op == QLatin1String("texts")) {
        m_attempt = []() -> std::optional<QJsonObject> {
            return ok({{QStringLiteral("shown"), QJsonArray::fromStringList(allShownTexts())}});
        };
    } else if (op == QLatin1String("focus")) {
        m_attempt = []() -> std::optional<QJsonObject> {
            QStringList chain;
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                chain << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') + w->accessibleName();
            return ok({{QStringLiteral("focus"), chain.join(QStringLiteral(" < "))}});
        };
    } else if (op == QLatin1String("grab")) {
        const QString path = request.value(QStringLiteral("path")).toString();
        m_attempt = [path]() -> std::optional<QJsonObject> {
            QWidget* top = mainWindow();
            if (!top)
                return std::nullopt;
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!top->grab().save(path))
                return fail(QStringLiteral("cannot save ") + path);
            return ok();
        };
    } else if (op == QLatin1String("geometry")) {
        m_attempt = []() -> std::optional<QJsonObject> {
            QWidget* top = mainWindow();
            if (!top)
                return std::nullopt;
            const QRect g = top->geometry();
            return ok({{QStringLiteral("x"), g.x()}, {QStringLiteral("y"), g.y()}, {QStringLiteral("width"), g.width()},
                       {QStringLiteral("height"), g.height()}});
        };
    } else if (op == QLatin1String("place")) {
        // What a window manager does when the user drags or resizes the window.
        const QRect g(request.value(QStringLiteral("x")).toInt(), request.value(QStringLiteral("y")).toInt(),
                      request.value(QStringLiteral("width")).toInt(), request.value(QStringLiteral("height")).toInt());
        m_attempt = [g]() -> std::optional<QJsonObject> {
            QWidget* top = mainWindow();
            if (!top)
                return std::nullopt;
            top->windowHandle()->setGeometry(g);
            return ok();
        };
    } else {
        m_attempt = [op]() -> std::optional<QJsonObject> { return fail(QStringLiteral("unknown request ") + op); };
    }
    m_busy = true;
    poll();
}

void JourneyAgent::poll()
{
    if (!m_busy)
        return;
    std::optional<QJsonObject> answer = m_attempt();
    if (!answer && QDateTime::currentMSecsSinceEpoch() >= m_deadline)
        answer = fail(QStringLiteral("timed out: ") + m_waitingFor);
    if (!answer) {
        if (!m_poll.isActive())
            m_poll.start();
        return;
    }
    m_poll.stop();
    reply(*answer);
}

void JourneyAgent::reply(QJsonObject answer)
{
    m_busy = false;
    m_attempt = {};
    m_socket.write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    if (!m_pending.isEmpty())
        QTimer::singleShot(0, this, &JourneyAgent::readRequests);
}

} // namespace kolven::journeys
