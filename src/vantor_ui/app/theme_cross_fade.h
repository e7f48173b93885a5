#pragma once

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPixmap>
#include <QPointer>

namespace vantor_ui {

// Dissolves a theme change: just before the theme above changes it photographs its content
// with the old theme, lets the content repaint with the new one at once, and lays the photograph
// over it with an opacity falling from 1 to 0. Skipped (the change is instant) while animations
// are off, the window is hidden or nothing is laid out yet.
class ThemeCrossFade final : public LayerWidget {
    Q_OBJECT
public:
    explicit ThemeCrossFade(Duration duration = std::chrono::milliseconds(200), QWidget* parent = nullptr);

    [[nodiscard]] bool isFading() const { return !m_snapshot.isNull(); }
    [[nodiscard]] const QPixmap& snapshot() const { return m_snapshot; }
    [[nodiscard]] double progress() const { return m_controller.value(); }
    // Snapshots taken so far, for tests.
    [[nodiscard]] int captureCount() const { return m_captures; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class Overlay;
    void bindToTheme();
    void themeAboutToChange();
    void drop();

    Overlay* m_overlay = nullptr; // first: child events arrive while the members are made
    AnimationController m_controller;
    QPointer<QObject> m_boundScope;
    QMetaObject::Connection m_connection;
    QPixmap m_snapshot;
    QSize m_snapshotSize;
    int m_captures = 0;
};

} // namespace vantor_ui
