/*
 * Tracks whether focus is being moved by keys, through one event filter on the application object.
 * Attach and detach count the listeners, and the filter is installed for the first and removed
 * with the last. Key presses turn the flag on, pointer presses turn it off, and a real change
 * emits the signal.
 */
#include "vantor_ui/focus/focus_moved_by_key.h"

#include "vantor_ui/runtime/assign.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vantor_ui {

FocusMovedByKey& FocusMovedByKey::instance()
{
    // Allocated once and not deleted, so a detach from a widget destroyed late at exit still finds
    // its object.
    static FocusMovedByKey* self = new FocusMovedByKey();
    return *self;
}

void FocusMovedByKey::setMoved(bool moved)
{
    if (assignIfChanged(m_moved, moved))
        emit changed(moved);
}

void FocusMovedByKey::attach()
{
    if (++m_attachCount == 1 && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void FocusMovedByKey::detach()
{
    // A surplus detach is ignored, which keeps the count from going below zero.
    if (m_attachCount == 0)
        return;
    if (--m_attachCount == 0) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        m_moved = false; // silently, as the last listener is gone
    }
}

bool FocusMovedByKey::arrowsMoveCaret(const QWidget* focus)
{
    // Walks up the parents because focus may sit on an inner child of an editor. With no focus
    // widget the loop does not run, and arrows count as navigation.
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
            return true;
        if (w->property("vantorEditableText").toBool())
            return true;
    }
    return false;
}

bool FocusMovedByKey::isNavigationKey(const QKeyEvent& e, bool caret)
{
    switch (e.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Select:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // In a line edit Left moves the caret and is not counted; on a button it is.
        return !caret;
    default:
        return false;
    }
}

bool FocusMovedByKey::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // The same key reaches the filter once per receiver up the chain; the first is enough.
        if (!m_moved && isNavigationKey(*static_cast<QKeyEvent*>(event), arrowsMoveCaret(QApplication::focusWidget())))
            setMoved(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setMoved(false);
        break;
    default:
        break;
    }
    // The base filter returns false, so the event goes on to its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace vantor_ui
