/*
 * Steers the one main window, while the widget it shows comes from outside through setContent.
 * init chooses the size and setContent brings the widget; apply waits until both have happened, so
 * they may run in either order. A close asked for by the user is caught in eventFilter and handed
 * to onClose instead of closing the widget.
 */
#include "manager/window.h"

#include "util/common_print.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace kolven::manager {

// Each side is capped on its own: a 1920 x 1080 display gives 848 x 640, an 800 x 1000 one gives
// 800 x 640.
QSizeF fittedWindowSize(const QSizeF& display)
{
    return {std::fmin(848.0, display.width()), std::fmin(640.0, display.height())};
}

Window& Window::instance()
{
    static Window* window = new Window();
    return *window;
}

void Window::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    if (m_content) {
        m_content->installEventFilter(this);
        apply();
    }
}

void Window::apply()
{
    if (!m_content || !m_initialized)
        return;
    m_content->setWindowTitle(QStringLiteral("KOLVEN"));
    m_content->setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_content->resize(m_size);
}

void Window::init(int, const models::WindowProps& props)
{
    if (const auto saved = props.savedSize()) {
        m_size = saved->toSize();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry().isEmpty() ? screen->geometry() : screen->availableGeometry();
        m_size = fittedWindowSize(QSizeF(visible.size())).toSize();
    }
    if (m_size.isEmpty())
        m_size = {848, 640};
    m_initialized = true;
    apply();
}

void Window::show()
{
    if (!m_content)
        return;
    m_content->show();
    m_content->raise();
    m_content->activateWindow();
}

void Window::hide()
{
    if (m_content)
        m_content->hide();
}

bool Window::isVisible() const
{
    return m_content && m_content->isVisible();
}

void Window::showInitFailure(std::function<void()> exit)
{
    onClose = std::move(exit);
    if (!m_initialized) {
        // Start-up can fail before init has run; without the flag apply would return early and
        // leave the error screen unsized and untitled.
        m_initialized = true;
        apply();
    }
    if (!isVisible())
        show();
}

bool Window::eventFilter(QObject* watched, QEvent* event)
{
    // Spontaneous means sent by the window system; a close() made in code is left to the widget.
    if (watched == m_content && event->type() == QEvent::Close && event->spontaneous()) {
        event->ignore();
        if (onClose)
            onClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kolven::manager
