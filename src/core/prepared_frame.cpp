/*
 * Parses raw bytes into a frame and, for a message callback, moves on to reading its events and
 * problems.
 */
#include "core/prepared_frame.h"

namespace kolven::core {

std::shared_ptr<PreparedFrame> prepareFrame(const QByteArray& bytes)
{
    auto p = std::make_shared<PreparedFrame>();
    p->frame = parseFrame(bytes);
    if (auto* call = std::get_if<CoreMethodCall>(&p->frame); call && call->method == CoreMethod::message) {
        p->isEvents = true;
        readCallbackEvents(call->arguments, p->events, p->problems);
        // Must come last, because call points into the frame being replaced.
        p->frame = FrameParseError{};
    }
    return p;
}

} // namespace kolven::core
