#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace vantor_ui {

// Whether the user is moving through the application by keyboard: on at Tab, Enter, select or
// an arrow key outside text fields, off at the next pointer press. It only observes events,
// never consumes them. Listening runs while at least one adapter is attached. UI thread only.
class FocusMovedByKey final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static FocusMovedByKey& instance();

    [[nodiscard]] bool moved() const { return m_moved; }
    // Notifies only when the value changes.
    void setMoved(bool moved);
    [[nodiscard]] int attachCount() const { return m_attachCount; }

    void attach();
    void detach();

    // Whether arrows edit text in the widget that has focus, and so do not navigate.
    [[nodiscard]] static bool arrowsMoveCaret(const QWidget* focus);
    // The keys that count as navigation (arrows only when they do not move a caret).
    [[nodiscard]] static bool isNavigationKey(const QKeyEvent& e, bool arrowsMoveCaret);

signals:
    void changed(bool moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusMovedByKey() = default;
    int m_attachCount = 0;
    bool m_moved = false;
};

} // namespace vantor_ui
