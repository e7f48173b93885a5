#include "platform/runtime/lifetime_scope.h"

#include <unordered_map>

namespace kolven::runtime::detail {

namespace {
// Which relay holds which task's frame: a dropped frame wakes its holder instead of leaving it
// waiting for an end that never comes. Tasks run on the UI thread; the map is per thread anyway.
std::unordered_map<void*, GuardLinkBase*>& heldFrames()
{
    thread_local std::unordered_map<void*, GuardLinkBase*> held;
    return held;
}
} // namespace

void holdFrame(void* frame, GuardLinkBase* link)
{
    heldFrames()[frame] = link;
}

void releaseHeldFrame(void* frame, GuardLinkBase* link)
{
    auto& held = heldFrames();
    const auto it = held.find(frame);
    if (it != held.end() && it->second == link)
        held.erase(it);
}

std::coroutine_handle<> GuardLinkBase::finish()
{
    if (innerFrame)
        releaseHeldFrame(std::exchange(innerFrame, nullptr), this);
    if (waiterGone || !waiter)
        return {};
    const std::coroutine_handle<> w = std::exchange(waiter, {});
    if (!ownerGone())
        return w;
    // The owner went: the value is discarded and the waiting frame ends without resuming.
    dropFrame(w, release);
    return {};
}

void GuardLinkBase::wakeDropped()
{
    if (innerFrame)
        releaseHeldFrame(std::exchange(innerFrame, nullptr), this);
    innerDropped = true;
    relay.resume();
}

void dropFrame(std::coroutine_handle<> frame, bool (*release)(std::coroutine_handle<>))
{
    auto& held = heldFrames();
    const auto it = held.find(frame.address());
    GuardLinkBase* holder = it == held.end() ? nullptr : it->second;
    if (release(frame)) {
        frame.destroy();
        return;
    }
    // Its task is still held: the holder lets it go, and its frame goes with the task.
    if (holder)
        holder->wakeDropped();
}

} // namespace kolven::runtime::detail
