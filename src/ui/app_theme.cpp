/*
 * Builds the application's themes from settings and locales, and republishes the media data with a
 * guarded top inset. A theme request gathers its inputs first, compares them with the cached entry
 * of that brightness and builds only on a difference. The media widget listens to the nearest
 * media scope above it and writes the adjusted copy into a scope of its own, so changes above pass
 * through it to its child.
 */
#include "ui/app_theme.h"

#include "l10n/app_localizations.h"
#include "manager/integration/theme_manager.h"
#include "models/theme_props.h"
#include "providers/settings_state.h"
#include "manager/desktop/color_schemes.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/font_fallback.h"
#include "vantor_ui/theme/media.h"

#include <QPointer>

#include <array>

namespace kolven::ui {

namespace {

// What a cached theme was built from; a theme is rebuilt only when one of these differs.
struct AppThemeInputs {
    // Held and compared by value, so a newly generated scheme with the same colours still matches
    // the cached entry.
    vantor_ui::ColorScheme scheme;
    std::optional<QString> fontFamily;
    QString locales;
    bool operator==(const AppThemeInputs&) const = default;
};

struct AppThemeEntry {
    AppThemeInputs inputs;
    vantor_ui::ThemeDataRef theme;
};

// One entry per brightness, for the life of the process.
std::array<std::optional<AppThemeEntry>, 2>& appThemeCache()
{
    static std::array<std::optional<AppThemeEntry>, 2> cache;
    return cache;
}

QList<QLocale> appThemePlatformLocales()
{
    QList<QLocale> locales = vantor_ui::PlatformDispatcher::instance().locales();
    // The system's interface languages stand in only while the dispatcher reports no locales.
    if (!locales.isEmpty())
        return locales;
    for (const QString& name : QLocale::system().uiLanguages())
        locales.append(QLocale(name));
    return locales;
}

} // namespace

QList<QLocale> appThemeLocales(const std::optional<QString>& setting, const QList<QLocale>& platform)
{
    QList<QLocale> locales;
    // The chosen locale goes first and repeats are kept: a setting of zh_CN on a platform with
    // zh_CN and en_US gives zh_CN, zh_CN, en_US. Without a usable setting the platform's list
    // stands alone.
    if (auto chosen = l10n::getLocaleForString(setting))
        locales.append(QLocale(chosen->toString()));
    locales.append(platform);
    return locales;
}

vantor_ui::ThemeDataRef watchAppTheme(reactive::ProviderContainer& container, vantor_ui::Brightness brightness,
                                      const QList<QLocale>& platformLocales)
{
    const auto setting = container.read(providers::appSettingProvider).locale;
    const auto fontFamily = container.read(providers::themeSettingProvider).fontFamily;
    const auto scheme = container.read(
        manager::desktop::genColorSchemeProvider(manager::desktop::ColorSchemeRequest{brightness, std::nullopt, std::nullopt}));
    const QList<QLocale> locales = appThemeLocales(setting, platformLocales);
    QStringList names;
    for (const QLocale& locale : locales)
        names << locale.name();
    // The order of the names counts: "zh_CN,en_US" and "en_US,zh_CN" are different inputs, as the
    // order also goes into the font fallback.
    AppThemeInputs inputs{scheme, fontFamily, names.join(QLatin1Char(','))};

    // Light uses slot 0 and dark slot 1, so switching between them does not evict the other. A
    // change of inputs replaces the entry in its slot.
    auto& entry = appThemeCache()[brightness == vantor_ui::Brightness::dark ? 1 : 0];
    if (entry && entry->inputs == inputs)
        return entry->theme;

    auto schemeRef = std::make_shared<const vantor_ui::ColorScheme>(scheme);
    vantor_ui::ThemeData::Args args;
    args.brightness = brightness;
    args.fontFamily = fontFamily;
    // Han text takes the face of the interface's locale: fontconfig alone would draw Chinese
    // with the Japanese face.
    args.fontFamilyFallback = vantor_ui::appFontFamilyFallback(fontFamily, locales);
    // This has to read schemeRef before it is moved into the arguments below.
    if (brightness == vantor_ui::Brightness::dark)
        args.elevatedColorScheme = vantor_ui::elevated(schemeRef);
    args.colorScheme = std::move(schemeRef);
    entry = AppThemeEntry{std::move(inputs), vantor_ui::ThemeData::create(std::move(args))};
    return entry->theme;
}

vantor_ui::ThemeDataRef watchAppTheme(reactive::ProviderContainer& container, vantor_ui::Brightness brightness)
{
    return watchAppTheme(container, brightness, appThemePlatformLocales());
}

AppMediaQuery::AppMediaQuery(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("AppMediaQuery"));
    if (m_child)
        m_child->setParent(this);
    republish();
}

void AppMediaQuery::republish()
{
    // The media above, never this widget's own scope.
    auto* above = parentWidget() ? vantor_ui::MediaQuery::ScopeType::nearestOf(parentWidget()) : nullptr;
    vantor_ui::MediaData data = above ? above->value() : vantor_ui::MediaData::fromPlatform();
    // With no media above, this widget's own size serves as the view size. It must be set before
    // the inset is guarded, since the guard takes the height.
    if (!above)
        data.size = QSizeF(size());
    // The link to the old scope is dropped when the widget lands under another one, so only the
    // current scope above causes a republish.
    if (above != m_above) {
        if (m_above)
            disconnect(m_above, nullptr, this, nullptr);
        m_above = above;
        if (above)
            connect(above, &vantor_ui::ScopeBase::changed, this, &AppMediaQuery::republish);
    }
    data.padding.setTop(manager::integration::guardedTopInset(data.padding.top(), data.size.height()));
    // The search may return an ancestor's scope, which must not be overwritten; hence the host
    // check. An own scope is updated in place, and one is installed only the first time.
    if (auto* own = vantor_ui::MediaQuery::ScopeType::nearestOf(this); own && own->host() == this)
        own->setValue(data);
    else
        vantor_ui::MediaQuery::install(this, data);
}

bool AppMediaQuery::event(QEvent* e)
{
    // A new parent can mean a different media scope above, so the search has to run again.
    if (e->type() == QEvent::ParentChange)
        republish();
    return QWidget::event(e);
}

void AppMediaQuery::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    // The size matters only when there is no media above, where it is the published view size.
    republish();
}

} // namespace kolven::ui
