#pragma once

// The support chat's web engine in a helper process ("kolven-support-web" beside the executable):
// the pages live there and the application embeds their windows, so ending the helper when the
// last page goes gives all of the engine's memory back. Every navigation, certificate and message
// is still decided here, through the pages' callbacks, which the helper waits on.
#include "views/support/support_web_engine.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <memory>

namespace kolven::views::support {

// The engine that runs its pages in the helper at `helperPath`, started at the first page and
// ended when the last goes; the next page starts a new one. Made once, kept for the process.
[[nodiscard]] SupportWebEngine& supportWebHostEngine(const QString& helperPath, const QString& modulePath);

// The helper's process id while one runs, else 0.
[[nodiscard]] qint64 supportWebHostProcess();

namespace host {
struct PageLink;
class HostRun;
} // namespace host

// Where a page of the helper shows here: the helper's window for it, embedded. It keeps the
// keyboard focus on the application's side (so the window stays active and its shortcuts work)
// and hands the page what is typed and where the focus goes.
class SupportWebHostView final : public QWidget {
    Q_OBJECT
public:
    SupportWebHostView(std::shared_ptr<host::PageLink> link, std::shared_ptr<host::HostRun> run, QWidget* parent);
    ~SupportWebHostView() override;
    // The helper's window for the page, to be shown where this view stands.
    void embed(WId window);
    // A key the page left unhandled: it goes on up from here, as over the engine's own view.
    void passOn(int key, Qt::KeyboardModifiers modifiers, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void forwardKey(QKeyEvent* event, const QString& kind);
    void input(QJsonObject frame);

    std::weak_ptr<host::PageLink> m_link;
    std::shared_ptr<host::HostRun> m_run;
    QWidget* m_container = nullptr;
};

} // namespace kolven::views::support
