#pragma once

#include "manager/application_duties.h"
#include "manager/link_questions.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"

#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace kolven::app {

// The root element the start sequence runs once the state exists: the kit's root with the
// home page, and the duties that start after the first frame (the attach, the periodic update
// and the deep-link listener). UI thread only.
class Application final : public QWidget {
    Q_OBJECT
public:
    explicit Application(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~Application() override;

    [[nodiscard]] manager::ApplicationDuties& duties() { return *m_duties; }
    // The accepted profile link: show the window and ask before adding it (links that come
    // together are asked about once).
    void offerProfileLink(const QString& url);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QCoro::Task<void> afterFirstFrame();
    [[nodiscard]] QWidget* buildHome(QWidget* parent);
    void rebuildHome();

    reactive::ProviderContainer& m_container;
    QWidget* m_root = nullptr;
    QWidget* m_home = nullptr;
    QVBoxLayout* m_homeLayout = nullptr;
    std::unique_ptr<manager::ApplicationDuties> m_duties;
    manager::LinkQuestions m_linkQuestions;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::app
