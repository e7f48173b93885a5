/*
 * Keeps a ViewScope filled with the view size, the mobile layout and the window-button space for
 * the widgets below. A resize lays out the child and hands the new size to the theme action; the
 * listeners set up in the constructor republish the facts when one of the three providers changes.
 * The container is held by reference and must outlive the widget.
 */
#include "manager/integration/theme_manager.h"

#include "providers/runtime_state.h"
#include "providers/updating_action.h"

#include <QResizeEvent>

namespace kolven::manager::integration {

using namespace kolven::providers;

QSizeF windowButtonSpace(bool isMobile, int macosMajorVersion, bool macos)
{
    // Version 10 gives no space, version 11 gives 78 x 32 unless the layout is mobile.
    if (!macos || isMobile || macosMajorVersion <= 10)
        return {0, 0};
    return {78, 32};
}

double guardedTopInset(double topInset, double viewHeight)
{
    // For a height of 800 the limit is 240: an inset of 300 becomes 20, one of 100 stays. With a
    // height of 0 any positive inset becomes 20.
    return topInset > 0.3 * viewHeight ? 20.0 : topInset;
}

ThemeManager::ThemeManager(reactive::ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_child(child)
{
    // The widget tree now owns the child; m_child is a QPointer and turns null if the child is
    // deleted earlier.
    if (child)
        child->setParent(this);
    m_scope = vantor_ui::ViewScope::install(this, viewFacts());
    // The listener runs while the provider still stores its new value, so it takes the value
    // it is given: reading the provider back there would be a cycle.
    m_subscriptions.push_back(
        m_container.listen(isMobileViewProvider, [this](const bool& isMobile) { publishScope(isMobile); }));
    m_subscriptions.push_back(m_container.listen(viewSizeProvider, [this](const QSizeF&) { publishScope(); }));
    m_subscriptions.push_back(m_container.listen(versionProvider, [this](const int&) { publishScope(); }));
}

vantor_ui::ViewScopeData ThemeManager::viewFacts() const
{
    return viewFactsWith(m_container.read(isMobileViewProvider));
}

vantor_ui::ViewScopeData ThemeManager::viewFactsWith(bool isMobile) const
{
    vantor_ui::ViewScopeData data;
    // Size and version are read from the container here; only the mobile flag comes from the
    // caller, which may hold a value the provider has not finished storing.
    data.viewSize = m_container.read(viewSizeProvider);
    data.isMobile = isMobile;
#ifdef Q_OS_MACOS
    constexpr bool macos = true;
#else
    constexpr bool macos = false;
#endif
    data.windowControls = windowButtonSpace(data.isMobile, m_container.read(versionProvider), macos);
    return data;
}

void ThemeManager::publishScope(std::optional<bool> isMobile)
{
    if (m_scope)
        m_scope->setValue(isMobile ? viewFactsWith(*isMobile) : viewFacts());
}

void ThemeManager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    m_container.read(themeActionProvider.notifier())->updateViewSize(QSizeF(event->size()));
}

} // namespace kolven::manager::integration
