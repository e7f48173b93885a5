#pragma once

#include <QObject>

namespace kolven::host {

// The application's answers to the desktop: it never quits by itself, neither when its last
// window closes nor when asked to quit. A quit request becomes the window event
// "should-terminate" (once the window plug-in is registered) and the library decides.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // Installs the delegate on the application object.
    static AppDelegate* install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kolven::host
