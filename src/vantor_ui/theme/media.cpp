/*
 * Keeps the platform facts of the process in one dispatcher and turns them into the MediaData a
 * widget reads. The setters emit changed() only when assignIfChanged returns true. MediaQuery
 * prefers a scope above the context and otherwise builds the data from the dispatcher and the
 * motion policy. The overlay style is a separate global without a signal.
 */
#include "vantor_ui/theme/media.h"

#include "vantor_ui/runtime/motion_policy.h"
#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/runtime/assign.h"

#include <QGuiApplication>
#include <QPalette>

namespace vantor_ui {

PlatformDispatcher& PlatformDispatcher::instance()
{
    // Allocated once and never deleted, so code that runs during static destruction can still
    // reach it.
    static PlatformDispatcher* dispatcher = new PlatformDispatcher();
    return *dispatcher;
}

PlatformDispatcher::PlatformDispatcher()
{
    resetToSystem();
}

void PlatformDispatcher::resetToSystem()
{
    Brightness b = Brightness::light;
    // The palette needs a GUI application; without one the brightness stays light. Lightness runs
    // from 0 to 255, so 127 counts as dark and 128 as light.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        b = QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
    // Compared before the assignments, so four changed fields give one signal, sent when all of
    // them are in place.
    const bool same = b == m_brightness && m_textScale == 1.0 && m_lifecycle == AppLifecycleState::resumed &&
                      m_locales == QList<QLocale>{QLocale::system()};
    m_brightness = b;
    m_textScale = 1.0;
    m_lifecycle = AppLifecycleState::resumed;
    m_locales = {QLocale::system()};
    if (!same)
        emit changed();
}

void PlatformDispatcher::setPlatformBrightness(Brightness b)
{
    if (assignIfChanged(m_brightness, b))
        emit changed();
}

void PlatformDispatcher::setTextScaleFactor(double scale)
{
    if (assignIfChanged(m_textScale, scale))
        emit changed();
}

void PlatformDispatcher::setLifecycleState(AppLifecycleState s)
{
    if (assignIfChanged(m_lifecycle, s))
        emit changed();
}

void PlatformDispatcher::setLocales(QList<QLocale> locales)
{
    if (assignIfChanged(m_locales, std::move(locales)))
        emit changed();
}

MediaData MediaData::fromPlatform()
{
    const PlatformDispatcher& p = PlatformDispatcher::instance();
    MediaData d;
    // Size, padding and device pixel ratio keep their defaults, as the dispatcher holds none of
    // them.
    d.textScale = p.textScaleFactor();
    d.platformBrightness = p.platformBrightness();
    d.disableAnimations = !MotionPolicy::instance().animationsEnabled();
    return d;
}

MediaQuery::ScopeType* MediaQuery::install(QWidget* host, const MediaData& data)
{
    return installScope<ScopeType>(host, data);
}

MediaData MediaQuery::of(QWidget* context, bool listen)
{
    auto d = ScopeType::maybeOf(context, listen);
    return d ? *d : MediaData::fromPlatform();
}

std::optional<MediaData> MediaQuery::maybeOf(QWidget* context, bool listen)
{
    return ScopeType::maybeOf(context, listen);
}

} // namespace vantor_ui

namespace vantor_ui {

namespace {
SystemUiOverlayStyle g_overlayStyle = SystemUiOverlayStyle::dark;
} // namespace

SystemUiOverlayStyle SystemChrome::overlayStyle()
{
    return g_overlayStyle;
}

void SystemChrome::setSystemUiOverlayStyle(SystemUiOverlayStyle style)
{
    g_overlayStyle = style;
}

} // namespace vantor_ui
