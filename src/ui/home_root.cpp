#include "ui/home_root.h"

#include "l10n/app_localizations.h"
#include "models/theme_props.h"
#include "platform/runtime/coalesced_call.h"
#include "providers/global_state.h"
#include "providers/settings_state.h"
#include "manager/desktop/color_schemes.h"
#include "ui/app_theme.h"
#include "ui/home_page.h"
#include "ui/kit_labels.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme_data.h"

#include <QGuiApplication>

#include <cmath>
#include <memory>

namespace kolven::ui {

namespace {

// The glass setting: none is no glass, standard and ultra their quality.
std::optional<vantor_ui::LiquidGlassQuality> homeRootGlass(models::LiquidGlassMode mode)
{
    switch (mode) {
    case models::LiquidGlassMode::none: return std::nullopt;
    case models::LiquidGlassMode::standard: return vantor_ui::LiquidGlassQuality::standard;
    case models::LiquidGlassMode::ultra: return vantor_ui::LiquidGlassQuality::ultra;
    }
    return std::nullopt;
}

vantor_ui::ThemeMode homeRootThemeMode(models::ThemeMode mode)
{
    switch (mode) {
    case models::ThemeMode::light: return vantor_ui::ThemeMode::light;
    case models::ThemeMode::dark: return vantor_ui::ThemeMode::dark;
    case models::ThemeMode::system: break;
    }
    return vantor_ui::ThemeMode::system;
}

// The user's text scale while custom, else the system's (none); the root clamps either.
std::optional<double> homeRootTextScale(const models::TextScale& scale)
{
    if (!scale.enable || std::isnan(scale.scale))
        return std::nullopt;
    return scale.scale;
}

vantor_ui::AppLifecycleState lifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return vantor_ui::AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return vantor_ui::AppLifecycleState::inactive;
    case Qt::ApplicationHidden: return vantor_ui::AppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return vantor_ui::AppLifecycleState::paused;
    }
    return vantor_ui::AppLifecycleState::resumed;
}

} // namespace

void followMeasure(providers::GlobalState& global, QWidget* context)
{
    auto* scope = context ? vantor_ui::MeasureScope::ScopeType::nearestOf(context) : nullptr;
    if (!scope)
        return;
    for (const auto& link : global.measureLinks)
        QObject::disconnect(link);
    global.measure = scope->value();
    global.measureLinks = {
        QObject::connect(scope, &vantor_ui::ScopeBase::changed, scope, [&global, scope] { global.measure = scope->value(); }),
        QObject::connect(scope, &QObject::destroyed, [&global] {
            global.measure.reset();
            global.measureLinks.clear();
        }),
    };
}

void followApplicationLifecycle()
{
    static bool connected = false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (connected || !app)
        return;
    connected = true;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
        vantor_ui::PlatformDispatcher::instance().setLifecycleState(lifecycleOf(state));
    });
}

QWidget* buildHomeRoot(reactive::ProviderContainer& container, QWidget* parent, HomeFront front)
{
    followApplicationLifecycle();
    vantor_ui::VantorAppOptions options;
    options.title = QStringLiteral("KOLVEN");
    options.theme = watchAppTheme(container, vantor_ui::Brightness::light);
    options.darkTheme = watchAppTheme(container, vantor_ui::Brightness::dark);
    options.themeMode = homeRootThemeMode(container.read(providers::themeSettingProvider).themeMode);
    options.glassQuality = homeRootGlass(container.read(providers::themeSettingProvider).liquidGlass);
    options.textScale = homeRootTextScale(container.read(providers::themeSettingProvider).textScale);
    options.minTextScale = 0.8;
    options.maxTextScale = 1.4;
    options.uiLocalizations = kitLabels();
    vantor_ui::UiLocalizations::setFallback(kitLabels());
    auto* navigator = new vantor_ui::Navigator;
    vantor_ui::setRootNavigator(navigator);
    QObject::connect(navigator, &QObject::destroyed, [](QObject* gone) { vantor_ui::forgetRootNavigator(gone); });
    // The guard against an implausible top inset sits below the app's own media.
    options.home = new AppMediaQuery(navigator);
    auto* root = new vantor_ui::VantorApp(std::move(options));
    followMeasure(providers::globalState(), root->textScaleLayer());
    // Listeners hear of a change while it is still being published: the colour scheme derived
    // from the theme setting is read once that is over, or the root keeps the scheme of the
    // colour before.
    auto apply = std::make_shared<runtime::CoalescedCall>([root, &container] {
        const models::ThemeProps theme = container.read(providers::themeSettingProvider);
        root->setThemes(watchAppTheme(container, vantor_ui::Brightness::light),
                        watchAppTheme(container, vantor_ui::Brightness::dark), homeRootThemeMode(theme.themeMode));
        root->setGlassQuality(homeRootGlass(theme.liquidGlass));
        if (const auto scale = homeRootTextScale(theme.textScale); scale != root->options().textScale)
            root->setTextScale(scale);
    });
    container.listen(root, providers::themeSettingProvider, [apply](const models::ThemeProps&) { apply->request(); });
    container.listen(root, providers::appSettingProvider.select([](const models::AppSettingProps& s) { return s.locale; }),
                     [apply](const std::optional<QString>&) { apply->request(); });
    for (const auto brightness : {vantor_ui::Brightness::light, vantor_ui::Brightness::dark})
        container.listen(root,
                         manager::desktop::genColorSchemeProvider(
                             manager::desktop::ColorSchemeRequest{brightness, std::nullopt, std::nullopt}),
                         [apply](const vantor_ui::ColorScheme&) { apply->request(); });
    // The home page is built only once the root sits in its place, and inside its route: its
    // pages read the scopes above (the view scope) while they are built. It is the root
    // navigator's first route, so dialogs and pushed pages have a place to open.
    if (parent)
        root->setParent(parent);
    navigator->addRoute(new vantor_ui::HomeRoute([&container, front](QWidget* context) -> QWidget* {
        auto home = [&container](QWidget* parent) { return homeBackScopeContainer(new HomePage(container, parent)); };
        return front ? front(home, context) : home(context);
    }));
    return root;
}

} // namespace kolven::ui
