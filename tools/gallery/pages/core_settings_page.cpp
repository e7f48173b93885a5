// Settings: "System settings" fresh and with the controller and authentication on (in English,
// Japanese and Spanish), and the port form at rest and with conflicting ports.
#include "gallery.h"

#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "providers/ip_quality_state.h"
#include "providers/patch_setting.h"
#include "providers/settings_state.h"
#include "views/settings/general_view.h"
#include "views/settings/inbound_settings.h"
#include "views/settings/on_demand_view.h"
#include "views/settings/port_form.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"

#include <QResizeEvent>
#include <QTimer>

#include <functional>

namespace {

using namespace kolven;

// A settings page as the root of its own navigator, over its own settings.
class SettingsStage final : public QWidget {
public:
    SettingsStage(std::function<QWidget*(SettingsStage*)> make, QSize size) : m_make(std::move(make))
    {
        gallery::installViewScope(this, size);
        navigator = new vantor_ui::Navigator(this);
    }
    void start()
    {
        navigator->setGeometry(rect());
        QWidget* page = m_make(this);
        navigator->addRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
    }
    reactive::ProviderContainer container;
    vantor_ui::Navigator* navigator = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }

private:
    std::function<QWidget*(SettingsStage*)> m_make;
};

void switchEverythingOn(reactive::ProviderContainer& c)
{
    c.read(providers::patchClashConfigProvider.notifier())->update([](models::PatchClashConfig p) {
        p.allowLan = true;
        p.mixedPort = 7893;
        return views::settings::withExternalController(std::move(p), true);
    });
    c.read(providers::networkSettingProvider.notifier())->update([](models::NetworkProps p) {
        return views::settings::withAuthenticationEnabled(std::move(p), true);
    });
    c.read(providers::appSettingProvider.notifier())->update([](models::AppSettingProps p) {
        p.autoRun = true;
        return p;
    });
}

void addSettingsStage(const char* id, const char* title, const char* locale, QSize size,
                      std::function<QWidget*(SettingsStage*)> make)
{
    gallery::add({.page = QStringLiteral("Settings"),
                  .id = QString::fromLatin1(id),
                  .title = QString::fromLatin1(title),
                  .size = size,
                  .make = [make](const gallery::Shot& shot) { return new SettingsStage(make, shot.size); },
                  .applyState =
                      [locale](QWidget* w, const gallery::Shot&) {
                          // The texts are read while the page is made.
                          l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QString::fromLatin1(locale)));
                          static_cast<SettingsStage*>(w)->start();
                          l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
                      },
                  .variants = {{QStringLiteral("narrow"), {390, size.height()}}},
                  .settleFrames = 90,
                  .fullBleed = true});
}

QWidget* generalView(SettingsStage* s, bool on)
{
    if (on)
        switchEverythingOn(s->container);
    return new views::settings::GeneralView(s->container);
}

const gallery::Registrar settingsRegistrar([] {
    const QSize wide{720, 1180};
    addSettingsStage("settings-general", "System settings on a fresh settings document", "en", wide,
                     [](SettingsStage* s) { return generalView(s, false); });
    addSettingsStage("settings-general-inbound", "System settings with the controller and authentication on", "en",
                     wide, [](SettingsStage* s) { return generalView(s, true); });
    addSettingsStage("settings-general-ja", "System settings in Japanese", "ja", wide,
                     [](SettingsStage* s) { return generalView(s, true); });
    addSettingsStage("settings-general-es", "System settings in Spanish", "es", wide,
                     [](SettingsStage* s) { return generalView(s, true); });
    addSettingsStage("settings-port-form", "Port form with the current ports", "en", {720, 620},
                     [](SettingsStage* s) { return new views::settings::PortForm(s->container); });
    addSettingsStage("settings-port-form-errors", "Port form: a shared port and one out of range", "en", {720, 620},
                     [](SettingsStage* s) {
                         auto* form = new views::settings::PortForm(s->container);
                         form->controller(views::settings::PortField::http)->setText(QStringLiteral("7890"));
                         form->controller(views::settings::PortField::redir)->setText(QStringLiteral("80"));
                         return form;
                     });
    addSettingsStage("settings-port-form-sheet", "Port form in its form sheet over System settings", "en", {900, 760},
                     [](SettingsStage* s) {
                         auto* view = new views::settings::GeneralView(s->container);
                         QTimer::singleShot(0, view, [view] { view->openPortForm(); });
                         return view;
                     });
    addSettingsStage("settings-on-demand-empty", "On demand: no excluded Wi-Fi names yet", "en", {720, 760},
                     [](SettingsStage* s) { return new views::settings::OnDemandView(s->container); });
    addSettingsStage("settings-on-demand", "On demand: excluded Wi-Fi names, one selected, permission granted", "en",
                     {720, 760}, [](SettingsStage* s) {
                         auto& c = s->container;
                         c.read(providers::excludeSSIDsProvider.notifier())->update([](QStringList) {
                             return QStringList{QStringLiteral("Home-WiFi"), QStringLiteral("Office 5G"),
                                                QStringLiteral("A very long network name that wraps")};
                         });
                         c.read(providers::locationPermissionsProvider.notifier())
                             ->setState(providers::WifiSsidPermission::granted);
                         auto* view = new views::settings::OnDemandView(c);
                         view->toggleSelected(QStringLiteral("Office 5G"));
                         return view;
                     });
});

} // namespace
