/*
 * Pairs a controller with the handle it gave out, so that a listener is removed from the
 * controller that holds it.
 */
#include "views/xboard/xboard_listening.h"

#include "xboard/controller.h"

namespace kolven::views::xboard {

XBoardListening::~XBoardListening()
{
    stop();
}

void XBoardListening::listen(std::shared_ptr<kolven::xboard::XBoardController> controller, std::function<void()> changed)
{
    // The old listener goes first, while m_controller and m_handle still belong together.
    stop();
    m_controller = std::move(controller);
    if (m_controller)
        m_handle = m_controller->addListener(std::move(changed));
}

void XBoardListening::stop()
{
    if (m_controller)
        m_controller->removeListener(m_handle);
    m_controller.reset();
    m_handle = 0;
}

} // namespace kolven::views::xboard
