/*
 * Fades from the old theme to the new one by keeping a picture of the old look and drawing it,
 * ever fainter, above the live content. A theme scope's aboutToChange signal triggers the capture
 * and starts the controller; value changes repaint the overlay, and completion frees the picture.
 * The widget follows the nearest scope above it and looks for it again when its parent changes.
 * The overlay has to stay the topmost child, so it is raised when children arrive, the size
 * changes or a fade starts.
 */
#include "vantor_ui/app/theme_cross_fade.h"

#include "vantor_ui/theme/media.h"

#include <QPainter>
#include <QResizeEvent>

namespace vantor_ui {

// Paints the old look over the new one: new × (1 − a) + old × a, also for translucent content.
class ThemeCrossFade::Overlay final : public QWidget {
public:
    explicit Overlay(ThemeCrossFade* owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap& snapshot = m_owner->m_snapshot;
        if (snapshot.isNull())
            return;
        const double a = 1.0 - m_owner->m_controller.value();
        // After a resize mid-fade the picture no longer fits and would be stretched, so nothing is
        // drawn. The negated test also stops on NaN.
        if (!(a > 0.0) || m_owner->m_snapshotSize != m_owner->size())
            return;
        QPainter p(this);
        // DestinationOut first scales what is already painted by 1 − a, then Plus adds the picture
        // times a: at progress 0.25, a is 0.75 and a pixel becomes 0.25 new + 0.75 old.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, a));
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.setOpacity(a);
        p.drawPixmap(rect(), snapshot);
    }

private:
    ThemeCrossFade* m_owner;
};

ThemeCrossFade::ThemeCrossFade(Duration duration, QWidget* parent)
    : LayerWidget(parent, "ThemeCrossFade"), m_controller(duration, this)
{
    m_overlay = new Overlay(this);
    connect(&m_controller, &Animation::valueChanged, m_overlay, qOverload<>(&QWidget::update));
    connect(&m_controller, &Animation::statusChanged, this, [this](AnimationStatus s) {
        if (s == AnimationStatus::completed)
            drop();
    });
    bindToTheme();
}

bool ThemeCrossFade::event(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        bindToTheme();
    // m_overlay is still null while the overlay itself is being added.
    if (e->type() == QEvent::ChildAdded && m_overlay)
        m_overlay->raise();
    return LayerWidget::event(e);
}

void ThemeCrossFade::resizeEvent(QResizeEvent* e)
{
    LayerWidget::resizeEvent(e);
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void ThemeCrossFade::bindToTheme()
{
    ThemeScope* scope = ThemeScope::nearestOf(parentWidget());
    // Staying on the same scope keeps the one connection; a second would capture twice per change.
    if (scope == m_boundScope.data())
        return;
    disconnect(m_connection);
    m_boundScope = scope;
    if (scope)
        m_connection = connect(scope, &ThemeScope::aboutToChange, this, [this] { themeAboutToChange(); });
}

void ThemeCrossFade::themeAboutToChange()
{
    // Runs before the new theme reaches anything below, so a grab still shows the old look.
    if (MediaQuery::of(this, false).disableAnimations)
        return;
    const AppLifecycleState life = PlatformDispatcher::instance().lifecycleState();
    if (life == AppLifecycleState::hidden || life == AppLifecycleState::paused || life == AppLifecycleState::detached)
        return;
    if (!window()->isVisible() || size().isEmpty())
        return;
    QPixmap image = grab(); // the current composite, so a second change mid-fade starts from what shows
    if (image.isNull())
        return;
    m_snapshot = std::move(image);
    m_snapshotSize = size();
    ++m_captures;
    m_overlay->raise();
    m_controller.forward(0.0);
    m_overlay->update();
}

void ThemeCrossFade::drop()
{
    m_snapshot = QPixmap();
    m_snapshotSize = QSize();
    m_overlay->update();
}

} // namespace vantor_ui
