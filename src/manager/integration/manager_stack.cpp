/*
 * Builds the tree of widgets and objects wrapped around the page content, and implements three of
 * its members: the safe-mode banner, the locale publisher and the system proxy watcher. Control
 * runs through subscriptions: each of the three listens to a provider and reacts, by showing the
 * banner, loading messages or queueing a proxy change. Construction order matters in
 * buildManagerStack, where widgets nest from the content outwards and the crash repair of the
 * proxy is requested before the proxy watcher exists. The outermost widget is the Qt parent of the
 * rest, so deleting it takes the stack down.
 */
#include "manager/integration/manager_stack.h"

#include "l10n/app_localizations.h"
#include "manager/integration/app_state_manager.h"
#include "manager/integration/connectivity_manager.h"
#include "manager/integration/hot_key_manager.h"
#include "manager/integration/integration_state.h"
#include "manager/integration/system_action.h"
#include "manager/integration/system_proxy.h"
#include "manager/integration/terminate_signals.h"
#include "manager/integration/theme_manager.h"
#include "platform/runtime/scheduler.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kolven::manager::integration {

using namespace kolven::providers;

namespace {

// The ribbon across the top end corner.
class SafeModeBanner final : public QWidget {
public:
    // The widget covers a square of the window's corner, so mouse events must pass through it to
    // the controls underneath; skipping the system background leaves the area outside the ribbon
    // showing the child.
    explicit SafeModeBanner(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Moves the origin to the top end corner and turns the axes, so the ribbon can be laid out
        // as a plain horizontal rectangle. Its centre, 26 units below the origin, lands about 18
        // pixels in and 18 down from the corner; the ends run past the widget's edge and are
        // clipped.
        p.translate(rtl ? 0 : width(), 0);
        p.rotate(rtl ? -45 : 45);
        const QRectF ribbon(-60, 18, 120, 16);
        p.fillRect(ribbon, QColor(0xD3, 0x2F, 0x2F, 0xE6));
        QFont font = p.font();
        font.setPixelSize(10);
        font.setPointSizeF(10.2 * 0.75);
        font.setWeight(QFont::Black);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(ribbon, Qt::AlignCenter, QStringLiteral("SAFE MODE"));
    }
};

} // namespace

// The banner is created after the child is reparented, which places it higher in the stacking
// order. The provider is read once for the starting state, and the listener handles later changes.
AppEnvManager::AppEnvManager(reactive::ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    if (child)
        child->setParent(this);
    m_banner = new SafeModeBanner(this);
    m_banner->setVisible(container.read(safeModeProvider));
    m_safeMode = container.listen(safeModeProvider, [this](const bool& safe) {
        m_banner->setVisible(safe);
        m_banner->raise();
    });
}

bool AppEnvManager::showsBanner() const
{
    // isHidden reflects the banner's own flag; isVisible would also be false while the surrounding
    // window has not been shown.
    return m_banner && !m_banner->isHidden();
}

void AppEnvManager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    constexpr int kCorner = 90;
    // The square sits at the right edge, or at the left in right-to-left layouts: a width of 800
    // gives x = 710. It must be large enough for the rotated ribbon, whose far corner reaches
    // about 66 pixels along each edge.
    m_banner->setGeometry(layoutDirection() == Qt::RightToLeft ? 0 : width() - kCorner, 0, kCorner, kCorner);
    m_banner->raise();
}

LocaleManager::LocaleManager(reactive::ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
{
    m_setting = m_container.listen(
        appSettingProvider.select([](const models::AppSettingProps& p) { return p.locale; }),
        [this](const std::optional<QString>&) { dependenciesChanged(); }, true);
}

LocaleManager::~LocaleManager() = default;

void LocaleManager::dependenciesChanged()
{
    const l10n::Locale resolved = l10n::startupLocale(m_container.read(appSettingProvider).locale,
                                                      l10n::Locale::fromQLocale(QLocale::system()));
    const QString name = l10n::AppLocalizations::localeNameFor(resolved);
    // Compares the resolved message set rather than the setting, so a changed setting that
    // resolves to the same language causes neither a reload nor a rebuild.
    if (m_locale == name)
        return;
    m_locale = name;
    // Texts read from here on are the new language's; the window rebuilds once the locale is recorded.
    l10n::AppLocalizations::load(resolved);
    // The callback carries the name it was queued for. If the locale goes from A to B to C within
    // a frame, the callback for B finds C in m_locale and returns, and only C is recorded.
    runtime::Scheduler::instance().afterFrame(m_scope.bind([this, resolved, name] {
        if (m_locale != name)
            return;
        m_container.read(loadedLocaleProvider.notifier())->setState(resolved);
    }));
}

ProxyManager::ProxyManager(reactive::ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    m_state = container.listen(
        proxyStateProvider,
        [](const models::ProxyState* previous, const models::ProxyState& next) {
            // The first call may have no previous state and must go through; after that, equal
            // states are dropped so the queue gets real changes only.
            if (previous && *previous == next)
                return;
            if (SystemProxyQueue* queue = SystemProxyQueue::instance())
                (void)queue->apply(next);
        },
        true);
}

// The container is captured by reference in the SIGTERM handler and handed to the managers, so it
// must outlive the returned widget. The handler uses env as its context object, which ends the
// connection when the stack is destroyed.
QWidget* buildManagerStack(reactive::ProviderContainer& container, QWidget* content,
                           std::function<void(const std::vector<ConnectivityKind>&)> onConnectivityChanged,
                           TerminateSignals& terminateSignals, ManagerStackSlots extras)
{
    // Built from the inside out; each manager takes the next one as its child.
    QWidget* inner = extras.windowHeader ? extras.windowHeader(content) : content; // 11
    auto* hotKeys = new HotKeyManager(container, inner); // 6
    if (extras.escapeBack)
        hotKeys->setEscapeBack(extras.escapeBack);
    auto* theme = new ThemeManager(container, hotKeys); // 3
    auto* env = new AppEnvManager(container, theme); // 1

    new LocaleManager(container, env); // 2
    // The status-bar item and the window's events show nothing: objects owned by the stack.
    if (extras.trayManager)
        extras.trayManager(env); // 5
    if (extras.windowManager)
        extras.windowManager(env, terminateSignals); // 4
    // A SIGTERM is a quit like the host's "should-terminate"; the window manager takes it when
    // there is one.
    if (!extras.windowManager)
        QObject::connect(&terminateSignals, &TerminateSignals::received, env,
                         [&container] { (void)container.read(systemActionProvider.notifier())->handleExit(); });
    // A proxy a crashed run left behind is dealt with before the first change is queued.
    if (SystemProxyQueue* queue = SystemProxyQueue::instance())
        (void)queue->repairAfterCrash();
    new ProxyManager(container, env); // 7
    new AppStateManager(container, extras.precacheIcons, env); // 8
    if (extras.coreManager)
        extras.coreManager(env); // 9
    new ConnectivityManager(container, std::move(onConnectivityChanged), ConnectivityMonitor::instance(), {}, env); // 10
    return env;
}

} // namespace kolven::manager::integration
