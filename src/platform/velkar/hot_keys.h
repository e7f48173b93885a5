#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::velkar {

enum class HotKeyModifier { alt, capsLock, control, fn, meta, shift };

struct HotKeySpec {
    std::uint32_t id = 0;
    std::uint32_t key = 0; // USB HID usage: page in the upper 16 bits, usage in the lower 16
    std::vector<HotKeyModifier> modifiers;
    bool operator==(const HotKeySpec&) const = default;
};

struct HotKeyFailure {
    std::uint32_t id = 0;
    QString message;
    bool operator==(const HotKeyFailure&) const = default;
};

// Linux input (evdev) code of a keyboard-page HID usage; the X keycode is this plus 8.
std::optional<std::uint32_t> evdevCodeForHidUsage(std::uint32_t usage);

// System-wide hot keys through X11 key grabs. Each spec is grabbed with and without NumLock
// and, unless CapsLock is one of its modifiers, with and without CapsLock, so those lock
// states do not stop it. Without an X display every spec fails. Presses arrive as pressed()
// on the thread that owns the object (the UI thread).
class HotKeys final : public QObject {
    Q_OBJECT
public:
    static HotKeys& instance();
    // A separate set with its own display connection, opened on first use (for tests).
    static std::unique_ptr<HotKeys> createDetached();
    ~HotKeys() override;

    // Makes specs the whole registered set; the result has one failure per spec not grabbed.
    QCoro::Task<std::vector<HotKeyFailure>> setHotKeys(std::vector<HotKeySpec> specs);
    // Throws VelkarError when presses cannot be watched (no X display).
    void requireEvents();
    // The same, asked: why presses cannot be watched, or nothing when they can.
    [[nodiscard]] std::optional<QString> watchEvents();

    struct Impl;

signals:
    void pressed(std::uint32_t id);

private:
    HotKeys();
    std::unique_ptr<Impl> d;
};

inline QCoro::Task<std::vector<HotKeyFailure>> setHotKeys(std::vector<HotKeySpec> specs)
{
    return HotKeys::instance().setHotKeys(std::move(specs));
}

} // namespace kolven::velkar
