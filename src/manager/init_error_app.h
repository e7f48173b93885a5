#pragma once

#include "manager/startup_surface.h"
#include "platform/runtime/lifetime_scope.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::manager {

// What the start-up error screen is built with: the error and its stack as text, the
// clear-data action and the exit action.
struct InitErrorArgs {
    QString error;
    QString stackTrace;
    std::function<QCoro::Task<void>()> clearData;
    std::function<QCoro::Task<void>()> exit;
    // The confirmation before clearing; the screen's own dialog unless replaced.
    std::function<QCoro::Task<bool>(QWidget* screen)> confirmClearData;
};

// The text "Copy" puts on the clipboard.
[[nodiscard]] QString initErrorDetails(const QString& error, const QString& stackTrace);

class InitErrorScreen;

// The application shown instead of a start that failed: it needs nothing the failed start may
// not have built, only the kit and the messages. Seeded from the default blue, light or dark as
// the system is.
[[nodiscard]] vantor_ui::VantorApp* buildInitErrorApp(InitErrorArgs args);

// The screen: badge, title, explanation, error and stack, then Clear data, Copy and Exit, and a
// notice over the bottom. UI thread only.
class InitErrorScreen final : public QWidget {
    Q_OBJECT
public:
    explicit InitErrorScreen(InitErrorArgs args, QWidget* parent = nullptr);
    ~InitErrorScreen() override;

    static constexpr int kNoticeMs = 4000;
    static constexpr int kMaxContentWidth = 720;

    // The buttons' operations, reachable for tests.
    void copyDetails();
    QCoro::Task<void> clearData();
    QCoro::Task<void> exit();

    [[nodiscard]] bool isBusy() const { return m_busy; }
    // The notice's text while it is visible.
    [[nodiscard]] std::optional<QString> visibleNotice() const;
    [[nodiscard]] QWidget* clearButton() const;
    [[nodiscard]] QWidget* copyButton() const;
    [[nodiscard]] QWidget* exitButton() const;

    // The kit's alert over the screen; yields true only for Confirm.
    static QCoro::Task<bool> confirmInOverlay(QWidget* screen);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showNotice(const QString& text);
    void setBusy(bool busy);
    void placeNotice();
    void fadeNotice(double to);

    struct Parts;
    InitErrorArgs m_args;
    std::unique_ptr<Parts> m_parts;
    bool m_busy = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager
