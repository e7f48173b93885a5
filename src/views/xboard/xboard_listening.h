#pragma once

#include <functional>
#include <memory>

namespace kolven::xboard {
class XBoardController;
} // namespace kolven::xboard

namespace kolven::views::xboard {

// A screen's subscription to one panel controller's changes: following another controller drops
// the first, and the subscription ends with its owner. UI thread only.
class XBoardListening final {
public:
    XBoardListening() = default;
    XBoardListening(const XBoardListening&) = delete;
    XBoardListening& operator=(const XBoardListening&) = delete;
    ~XBoardListening();

    // Calls changed on every change of controller (none: listens to nothing).
    void listen(std::shared_ptr<kolven::xboard::XBoardController> controller, std::function<void()> changed);
    [[nodiscard]] const std::shared_ptr<kolven::xboard::XBoardController>& controller() const { return m_controller; }

private:
    void stop();

    std::shared_ptr<kolven::xboard::XBoardController> m_controller;
    int m_handle = 0;
};

} // namespace kolven::views::xboard
