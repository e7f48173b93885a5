/*
 * Grabs global hot keys on the X server through xcb and reports presses with the pressed signal.
 * The first call to watchEvents or setHotKeys opens the connection and starts a reader thread that
 * waits for events. setHotKeys then has a worker replace the whole set of grabs, and the reader
 * looks each press up in the resulting table; the mutex keeps the two apart. On destruction the
 * reader is woken and joined before the connection is closed.
 */
#include "platform/velkar/hot_keys.h"

#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QMetaObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <map>
#include <mutex>
#include <thread>

namespace kolven::velkar {

namespace {

constexpr std::uint32_t kKeyboardPage = 0x07;

// Keyboard-page usages 0x04.. in order, as evdev codes (0 = no key).
constexpr std::uint16_t kEvdevFromUsage[] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, // a-z
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11,                                                                         // 1-0
    28, 1, 14, 15, 57, 12, 13, 26, 27, 43, 43, 39, 40, 41, 51, 52, 53, 58,                                  // enter .. caps
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88,                                                         // F1-F12
    99, 70, 119, 110, 102, 104, 111, 107, 109, 106, 105, 108, 103,                                          // print .. up
};

// Alt and Meta are taken to be on Mod1 and Mod4, their usual places. Fn has no X modifier bit, so
// its 0 adds nothing and apply refuses such specs itself.
std::uint16_t maskOf(HotKeyModifier m)
{
    switch (m) {
    case HotKeyModifier::shift: return XCB_MOD_MASK_SHIFT;
    case HotKeyModifier::capsLock: return XCB_MOD_MASK_LOCK;
    case HotKeyModifier::control: return XCB_MOD_MASK_CONTROL;
    case HotKeyModifier::alt: return XCB_MOD_MASK_1;
    case HotKeyModifier::meta: return XCB_MOD_MASK_4;
    case HotKeyModifier::fn: return 0;
    }
    return 0;
}

// NumLock is likewise taken to be on Mod2; the server's modifier mapping is not asked.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;

} // namespace

// The high 16 bits hold the page and the low 16 the usage: 0x70004 is page 7, usage 4, so index 0
// and evdev code 30.
std::optional<std::uint32_t> evdevCodeForHidUsage(std::uint32_t usage)
{
    if ((usage >> 16) != kKeyboardPage)
        return std::nullopt;
    const std::uint32_t u = usage & 0xFFFF;
    // The lower bound is tested first because the unsigned subtraction would wrap below 0x04.
    if (u < 0x04 || u - 0x04 >= std::size(kEvdevFromUsage))
        return std::nullopt;
    return kEvdevFromUsage[u - 0x04];
}

// The connection fields are set before the reader starts and then stay as they are. grabbed and
// grabs change under the mutex.
struct HotKeys::Impl {
    std::mutex mutex;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_window_t wakeWindow = 0; // ours: a message sent to it wakes the reader for shutdown
    // Set on the first attempt, so a failed connection is not tried again and connectError keeps
    // answering.
    bool tried = false;
    QString connectError;
    std::thread reader;
    // (keycode, modifiers without lock bits) -> id
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint32_t> grabbed;
    // Ungrabbing needs the exact modifiers of each grab, which grabbed does not hold.
    std::vector<std::pair<std::uint8_t, std::uint16_t>> grabs; // every variant grabbed

    // Caller holds mutex.
    bool connect(HotKeys* owner)
    {
        if (tried)
            return conn != nullptr;
        tried = true;
        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
        // xcb_connect returns an object even on failure, and that object still has to be released.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            connectError = QStringLiteral("Global hot keys need an X11 display, and none is reachable");
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Steps to the screen the display name selects, whose root window receives the grabs.
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        conn = c;
        root = it.data->root;
        wakeWindow = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, wakeWindow, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(c);
        QPointer<HotKeys> guard(owner);
        reader = std::thread([this, guard] {
            // The wait also returns null when the connection breaks, which ends the thread without
            // a wake message.
            while (xcb_generic_event_t* e = xcb_wait_for_event(conn)) {
                // The top bit marks events sent by a client, as the wake message is, so it is
                // masked off before the type is compared.
                if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE
                    && reinterpret_cast<xcb_client_message_event_t*>(e)->window == wakeWindow) {
                    free(e);
                    break;
                }
                if ((e->response_type & 0x7F) == XCB_KEY_PRESS) {
                    const auto* press = reinterpret_cast<xcb_key_press_event_t*>(e);
                    // Bits above the low eight are mouse buttons. Control with NumLock on arrives
                    // as 0x14 and is looked up as 0x04.
                    const std::uint16_t mods = press->state & ~(XCB_MOD_MASK_LOCK | kNumLock) & 0xFF;
                    std::optional<std::uint32_t> id;
                    {
                        std::lock_guard lock(mutex);
                        // A spec that names CapsLock is stored with the lock bit.
                        auto found = grabbed.find({press->detail, mods});
                        if (found == grabbed.end())
                            found = grabbed.find({press->detail, static_cast<std::uint16_t>(mods | (press->state & XCB_MOD_MASK_LOCK))});
                        if (found != grabbed.end())
                            id = found->second;
                    }
                    // The queued call emits the signal on the thread this object lives in, not on
                    // the reader, and after the mutex is released.
                    if (id && guard)
                        QMetaObject::invokeMethod(guard.data(), [guard, v = *id] { if (guard) emit guard->pressed(v); }, Qt::QueuedConnection);
                }
                free(e);
            }
        });
        return true;
    }

    // Replaces all grabs with those in specs and returns one failure for each spec that could not
    // be grabbed. It holds the mutex throughout, so the reader never sees a half-built table.
    std::vector<HotKeyFailure> apply(const std::vector<HotKeySpec>& specs)
    {
        std::lock_guard lock(mutex);
        std::vector<HotKeyFailure> failures;
        if (!conn) {
            for (const auto& s : specs)
                failures.push_back({s.id, connectError});
            return failures;
        }
        // The old set goes first; otherwise combinations absent from the new specs would stay
        // grabbed.
        for (const auto& [code, mods] : grabs)
            xcb_ungrab_key(conn, code, root, mods);
        grabs.clear();
        grabbed.clear();
        for (const auto& s : specs) {
            const auto evdev = evdevCodeForHidUsage(s.key);
            if (!evdev) {
                failures.push_back({s.id, QStringLiteral("Key 0x%1 has no X11 keycode").arg(s.key, 0, 16)});
                continue;
            }
            std::uint16_t mods = 0;
            bool fn = false;
            for (HotKeyModifier m : s.modifiers) {
                mods |= maskOf(m);
                fn = fn || m == HotKeyModifier::fn;
            }
            if (fn) {
                failures.push_back({s.id, QStringLiteral("The Fn modifier cannot be grabbed on X11")});
                continue;
            }
            // X keycodes on evdev keyboards are the evdev code plus 8, so 30 becomes 38.
            const auto code = static_cast<std::uint8_t>(*evdev + 8);
            // A grab matches modifiers exactly, so each lock state needs its own: Control alone
            // takes 0x04, 0x14, 0x06 and 0x16. A spec that names CapsLock gets just two, both with
            // the lock bit.
            std::vector<std::uint16_t> variants{mods, static_cast<std::uint16_t>(mods | kNumLock)};
            if (!(mods & XCB_MOD_MASK_LOCK)) {
                variants.push_back(mods | XCB_MOD_MASK_LOCK);
                variants.push_back(mods | XCB_MOD_MASK_LOCK | kNumLock);
            }
            std::vector<std::uint16_t> done;
            QString error;
            for (std::uint16_t v : variants) {
                // The checked form lets the next line wait for the server's verdict on this one
                // grab.
                xcb_void_cookie_t cookie = xcb_grab_key_checked(conn, 1, root, v, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t* err = xcb_request_check(conn, cookie)) {
                    error = err->error_code == XCB_ACCESS ? QStringLiteral("The key combination is taken by another application")
                                                          : QStringLiteral("X11 refused the key grab (error %1)").arg(err->error_code);
                    free(err);
                    break;
                }
                done.push_back(v);
            }
            // A hot key is grabbed in all its variants or not at all, so it cannot work in only
            // some lock states.
            if (!error.isEmpty()) {
                for (std::uint16_t v : done)
                    xcb_ungrab_key(conn, code, root, v);
                failures.push_back({s.id, error});
                continue;
            }
            for (std::uint16_t v : done)
                grabs.emplace_back(code, v);
            // Stored without NumLock, as the reader looks it up. A later spec with the same
            // combination takes over the id.
            grabbed[{code, mods}] = s.id;
        }
        // A round trip, not just a flush: the released grabs must be gone on the server before we
        // return, or another client grabbing them right after is refused.
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        return failures;
    }
};

HotKeys::HotKeys() : d(std::make_unique<Impl>()) { }

HotKeys::~HotKeys()
{
    // Without a connection no reader was started, so there is nothing to stop.
    if (!d->conn)
        return;
    // The reader must leave xcb_wait_for_event before the connection goes.
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = d->wakeWindow;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is this connection.
    xcb_send_event(d->conn, 0, d->wakeWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    // Left in the output buffer, the message would not wake the reader and the join would not
    // return.
    xcb_flush(d->conn);
    if (d->reader.joinable())
        d->reader.join();
    xcb_disconnect(d->conn);
}

HotKeys& HotKeys::instance()
{
    static HotKeys* keys = new HotKeys(); // lives for the process; its reader thread may block in X
    return *keys;
}

// Unlike instance, the caller owns this one, and destroying it stops the reader and closes the
// connection.
std::unique_ptr<HotKeys> HotKeys::createDetached() { return std::unique_ptr<HotKeys>(new HotKeys()); }

void HotKeys::requireEvents()
{
    if (const std::optional<QString> error = watchEvents())
        throw VelkarError(*error);
}

std::optional<QString> HotKeys::watchEvents()
{
    VelkarLib::requireInitialized();
    std::lock_guard lock(d->mutex);
    if (!d->connect(this))
        return d->connectError;
    return std::nullopt;
}

QCoro::Task<std::vector<HotKeyFailure>> HotKeys::setHotKeys(std::vector<HotKeySpec> specs)
{
    VelkarLib::requireInitialized();
    {
        // The block releases the mutex before the worker is awaited, since apply locks it too. A
        // failed connection is not reported here: apply returns it for each spec.
        std::lock_guard lock(d->mutex);
        d->connect(this);
    }
    // The worker gets a plain pointer, so this object must outlive the task.
    Impl* impl = d.get();
    auto task = runtime::runInWorker([impl, specs = std::move(specs)] { return impl->apply(specs); });
    co_return co_await std::move(task);
}

} // namespace kolven::velkar
