#pragma once

#include "models/window_props.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace kolven::manager {

// The size of a new window on a display of the given size.
[[nodiscard]] QSizeF fittedWindowSize(const QSizeF& display);

// The application's controller of its one main window: the first set-up at start, showing
// and hiding, and the window of the start-up error screen. Closing is handed to the
// application, which decides. UI thread only.
class Window final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static Window& instance();

    static constexpr int kMinimumWidth = 380;
    static constexpr int kMinimumHeight = 400;

    // The top-level widget the window shows; the application's root element or the error screen.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    // Saved size, else one fitted to the primary display, else 848 x 640; minimum size; close
    // prevented. The window stays hidden.
    void init(int osVersion, const models::WindowProps& props);
    void show();
    void hide();
    [[nodiscard]] bool isVisible() const;
    // Shows the window of the error screen; its close button runs exit.
    void showInitFailure(std::function<void()> exit);

    // What a click on the close button does; the application decides.
    std::function<void()> onClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QPointer<QWidget> m_content;
    QSize m_size{848, 640};
    bool m_initialized = false;
};

} // namespace kolven::manager
