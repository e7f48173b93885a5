/*
 * Keeps one web view alive while the elements that show it come and go. beginAttach() must come
 * first, as attach() and detach() do nothing unless they bring the current lease number. Both hand
 * the view to m_bind, and what the factory or m_bind throws goes to m_onError, not to the caller.
 */
#include "xboard/support_transport.h"

#include "xboard/xboard_errors.h"

namespace kolven::xboard {

XBoardSupportTransport::XBoardSupportTransport(Factory factory, XBoardSupportWebController::Callbacks callbacks, Bind bind,
                                               OnError onError)
    : m_factory(std::move(factory))
    , m_callbacks(std::move(callbacks))
    , m_bind(std::move(bind))
    , m_onError(std::move(onError))
{
}

bool XBoardSupportTransport::owns(const XBoardSupportWebController* controller) const
{
    return !m_disposed && controller && controller == m_controller.get();
}

int XBoardSupportTransport::beginAttach()
{
    if (m_disposed)
        throw StateError(QStringLiteral("Support transport was disposed"));
    if (m_attached)
        throw StateError(QStringLiteral("Support view is already attached"));
    m_attached = true;
    // dispose() raises the number too, so a late detach() with lease 1 cannot end the attachment
    // of lease 2.
    return ++m_lease;
}

std::shared_ptr<XBoardSupportWebController> XBoardSupportTransport::attach(int lease)
{
    if (m_disposed || lease != m_lease || !m_attached)
        return nullptr;
    try {
        // A factory that throws leaves m_controller null, so a later attach() calls it again.
        if (!m_controller)
            m_controller = m_factory(m_callbacks);
        bindCurrent();
    } catch (...) {
        if (m_onError)
            m_onError(std::current_exception());
    }
    return m_controller;
}

void XBoardSupportTransport::detach(int lease)
{
    if (m_disposed || lease != m_lease || !m_attached)
        return;
    // Cleared before the bind, so that the callback already sees attached() as false.
    m_attached = false;
    // The view lives on hidden; the client hears that it is its own again.
    if (m_controller) {
        try {
            bindCurrent();
        } catch (...) {
            if (m_onError)
                m_onError(std::current_exception());
        }
    }
}

void XBoardSupportTransport::bindCurrent()
{
    if (m_bind && m_controller)
        m_bind(m_controller);
}

void XBoardSupportTransport::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_attached = false;
    ++m_lease;
    m_controller.reset();
}

} // namespace kolven::xboard
