#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"

#include <QObject>
#include <QStringList>

class QWidget;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::manager::integration {

// The application lifecycle the visible flag follows.
enum class AppLifecycle { resumed, inactive, hidden, paused, detached };
[[nodiscard]] AppLifecycle lifecycleOf(Qt::ApplicationState state);
// True for no state, resumed and inactive.
[[nodiscard]] bool isVisibleLifecycle(std::optional<AppLifecycle> state);

// Binds the running application to its own state: the visible flag follows the lifecycle and
// whether the window it lives in is shown and not minimised, the
// settings document is saved 600 ms after the last change, icons are cached ahead, the groups
// are refreshed when their view needs it, the Wi-Fi suspension and the system-DNS flag are
// handed on. UI thread only.
class AppStateManager final : public QObject {
    Q_OBJECT
public:
    using Precache = std::function<void(const QStringList& icons)>;

    AppStateManager(reactive::ProviderContainer& container, Precache precache, QObject* parent = nullptr);
    ~AppStateManager() override;

    // The lifecycle as the platform reports it; public for tests.
    void lifecycleChanged(AppLifecycle state);
    void brightnessChanged();
    // What a resume does besides the visible flag; the default refreshes nothing.
    std::function<void()> onResumed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateVisible(std::optional<AppLifecycle> state);
    [[nodiscard]] QWidget* ownWindow() const;
    [[nodiscard]] bool windowShown() const;

    reactive::ProviderContainer& m_container;
    Precache m_precache;
    std::optional<AppLifecycle> m_lifecycle;
    std::vector<reactive::Subscription> m_subscriptions;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::manager::integration
