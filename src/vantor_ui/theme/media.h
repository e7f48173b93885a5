#pragma once

#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/runtime/scope.h"

#include <QLocale>
#include <QMarginsF>
#include <QObject>
#include <QSizeF>

namespace vantor_ui {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// What the platform tells the kit about the running application: brightness, text scale,
// lifecycle and preferred locales. The host or start-up code feeds it; tests set it. UI thread only.
class PlatformDispatcher final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static PlatformDispatcher& instance();

    [[nodiscard]] Brightness platformBrightness() const { return m_brightness; }
    void setPlatformBrightness(Brightness b);
    [[nodiscard]] double textScaleFactor() const { return m_textScale; }
    void setTextScaleFactor(double scale);
    [[nodiscard]] AppLifecycleState lifecycleState() const { return m_lifecycle; }
    void setLifecycleState(AppLifecycleState s);
    [[nodiscard]] QList<QLocale> locales() const { return m_locales; }
    void setLocales(QList<QLocale> locales);

    // Back to what the system reports (brightness guessed from the application palette).
    void resetToSystem();

signals:
    void changed();

private:
    PlatformDispatcher();
    Brightness m_brightness = Brightness::light;
    double m_textScale = 1.0;
    AppLifecycleState m_lifecycle = AppLifecycleState::resumed;
    QList<QLocale> m_locales;
};

// The media facts a subtree sees: view size, device pixel ratio, text scale, safe-area padding,
// the platform's brightness and whether animations are off.
struct MediaData {
    QSizeF size;
    double devicePixelRatio = 1.0;
    double textScale = 1.0;
    QMarginsF padding;
    Brightness platformBrightness = Brightness::light;
    bool disableAnimations = false;

    // From the platform dispatcher and the motion policy.
    [[nodiscard]] static MediaData fromPlatform();
    // What the text scaler makes of a font size.
    [[nodiscard]] double scale(double fontSize) const { return fontSize * textScale; }
    bool operator==(const MediaData&) const = default;
};

class MediaQuery final {
public:
    using ScopeType = Scope<MediaData>;
    static ScopeType* install(QWidget* host, const MediaData& data);
    // The nearest media data; the platform's without a scope.
    [[nodiscard]] static MediaData of(QWidget* context, bool listen = true);
    [[nodiscard]] static std::optional<MediaData> maybeOf(QWidget* context, bool listen = true);
};

} // namespace vantor_ui

namespace vantor_ui {

// The style of the system's own bars over the application: light content on dark themes.
enum class SystemUiOverlayStyle { light, dark };

class SystemChrome final {
public:
    [[nodiscard]] static SystemUiOverlayStyle overlayStyle();
    static void setSystemUiOverlayStyle(SystemUiOverlayStyle style);
};

} // namespace vantor_ui
