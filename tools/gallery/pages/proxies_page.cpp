/*
 * Registers the gallery's pictures of the proxies screens: list and tab layouts in several styles,
 * keyboard focus, provider cards and a provider's file. Each widget class here builds its own
 * ProviderContainer, fills it or the view with fixed sample data, and then creates the view over
 * that container. The registrar at the end describes the pictures to gallery::add; its make
 * callbacks build the widgets, and the keyboard pictures add an applyState callback that drives
 * the finished widget. The views work on a container they do not own, so the destructors delete
 * the view before the container goes.
 */
#include "gallery.h"
#include "platform/runtime/wall_clock.h"
#include "screen_samples.h"

#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/proxies/external_providers_view.h"
#include "views/proxies/provider_text_page.h"
#include "views/editor/open_editor.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "views/proxies/proxies_canvas.h"
#include "views/proxies/proxies_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

using namespace kolven;
using models::GroupType;

// The proxies screen over its own state container with a fixed set of groups and delays.
class ProxiesShot final : public QWidget {
public:
    ProxiesShot(models::ProxiesStyleProps style, bool byDelay, QSize size)
    {
        // Installed before the container and the view, so both are created with the shot's size
        // already in place.
        gallery::installViewScope(this, size);
        const gallery::ProxiesSample sample = gallery::proxiesSample(byDelay);
        // The overrides come from the same sample that prepareProxiesSample receives next. Keep
        // the two calls on one sample object, or the container's fixed values and its prepared
        // state would describe different groups.
        m_container = std::make_unique<reactive::ProviderContainer>(gallery::proxiesSampleOverrides(sample));
        // The byDelay flag goes in here as well as into proxiesSample, and both must get the same
        // value. This has to run before the view is made, so that the view finds the style and the
        // sample ready on its first read.
        gallery::prepareProxiesSample(*m_container, sample, style, byDelay);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new views::proxies::ProxiesView(*m_container, std::nullopt, std::nullopt, false, this);
        layout->addWidget(m_view);
    }
    // The view is also a child widget, but ~QWidget deletes children only after the members are
    // gone, which would leave it over a destroyed container. Deleting it here keeps the container
    // alive until the view has finished, and takes it off the child list so that it is not deleted
    // twice.
    ~ProxiesShot() override { delete m_view; }

private:
    std::unique_ptr<reactive::ProviderContainer> m_container;
    QWidget* m_view = nullptr;
};

// Shows three hand-made providers side by side in one list: a subscription with usage figures, a
// remote rule set and a local file. Unlike its neighbours it takes no size and installs no view
// scope.
class ProvidersShot final : public QWidget {
public:
    ProvidersShot()
    {
        // No overrides are needed, because the view gets its providers through the constructor
        // argument below.
        m_container = std::make_unique<reactive::ProviderContainer>();
        std::vector<models::ExternalProvider> list;
        models::ExternalProvider sub;
        sub.name = QStringLiteral("Subscription 🌐");
        sub.type = QStringLiteral("Proxy");
        sub.count = 1284;
        sub.vehicleType = QStringLiteral("HTTP");
        // The first three figures are whole multiples of 1024 cubed, namely 12, 39 and 200, so
        // dividing by 1024 three times leaves no fraction.
        sub.subscriptionInfo = models::SubscriptionInfo{12'884'901'888, 41'875'931'136, 214'748'364'800, 0};
        // Counted back from the current time, so the provider is three hours old (10,800 seconds)
        // whenever the picture is made. A fixed date would make its age grow from run to run.
        sub.updateAt = kolven::runtime::currentDateTimeUtc().addSecs(-3 * 3600);
        list.push_back(sub);
        models::ExternalProvider rules;
        rules.name = QStringLiteral("reject-list");
        rules.type = QStringLiteral("Rule");
        rules.count = 98213;
        rules.vehicleType = QStringLiteral("HTTP");
        rules.updateAt = kolven::runtime::currentDateTimeUtc().addDays(-2);
        list.push_back(rules);
        // Leaves updateAt and subscriptionInfo at their defaults, so the list also covers a
        // provider without an update time or usage. Its count of 1 sits beside the five-digit
        // count above.
        models::ExternalProvider local;
        local.name = QStringLiteral("local-nodes");
        local.type = QStringLiteral("Proxy");
        local.count = 1;
        local.vehicleType = QStringLiteral("File");
        list.push_back(local);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 16, 0, 0);
        m_view = new views::proxies::ExternalProvidersView(*m_container, list, this);
        layout->addWidget(m_view);
        // Takes up the height left over, so the cards keep to the top instead of being spread over
        // the whole widget.
        layout->addStretch(1);
    }
    ~ProvidersShot() override { delete m_view; }

private:
    std::unique_ptr<reactive::ProviderContainer> m_container;
    QWidget* m_view = nullptr;
};

// A provider's file on its own page: edited as text, or previewed read-only.
class ProviderTextShot final : public QWidget {
public:
    ProviderTextShot(bool edit, QSize size)
    {
        gallery::installViewScope(this, size);
        m_container = std::make_unique<reactive::ProviderContainer>();
        // The library's state is shared by the whole process, and this class is built for several
        // pictures, hence the check before initialising. blockOn waits for the asynchronous init
        // to finish, so the library is ready before the page below is created.
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        models::ExternalProvider provider;
        provider.name = QStringLiteral("local-nodes");
        provider.type = QStringLiteral("Proxy");
        provider.vehicleType = QStringLiteral("File");
        // Just fills in the provider's description here: the text itself is supplied by the loader
        // passed to the page.
        provider.path = QStringLiteral("/tmp/local-nodes.yaml");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        using Mode = views::proxies::ProviderTextPage::Mode;
        // Both modes receive the same fixed text, so the edit and preview pictures differ in the
        // mode alone. The fourth constructor argument is a loader, not a string, which is why the
        // literal is wrapped in textLoader.
        m_page = new views::proxies::ProviderTextPage(*m_container, provider, edit ? Mode::edit : Mode::preview,
                                                      views::editor::textLoader(QStringLiteral("proxies:\n"
                                       "  - name: \"Tokyo 01\"\n"
                                       "    type: ss\n"
                                       "    server: tokyo.example.net\n"
                                       "    port: 8388\n"
                                       "    cipher: aes-128-gcm\n"
                                       "    password: \"••••••\"\n"
                                       "  - name: \"Osaka 02\"\n"
                                       "    type: trojan\n"
                                       "    server: osaka.example.net\n"
                                       "    port: 443\n"
                                       "    sni: osaka.example.net\n"
                                       "  - name: \"Seoul 03\"\n"
                                       "    type: vmess\n"
                                       "    server: seoul.example.net\n"
                                       "    port: 443\n"
                                       "    uuid: \"••••••\"\n"
                                       "    network: ws\n"
                                       "  - name: \"Taipei 04\"\n"
                                       "    type: hysteria2\n"
                                       "    server: taipei.example.net\n"
                                       "    port: 8443\n")), this);
        layout->addWidget(m_page);
    }
    ~ProviderTextShot() override { delete m_page; }

private:
    std::unique_ptr<reactive::ProviderContainer> m_container;
    views::proxies::ProviderTextPage* m_page = nullptr;
};

// The object exists for its constructor, which is handed this lambda during static initialisation.
// The lambda itself creates no widgets; that is left to the make callbacks.
const gallery::Registrar proxiesRegistrar([] {
    struct Entry {
        const char* id;
        const char* title;
        models::ProxiesType type;
        bool byDelay;
        models::ProxyCardType card;
        models::ProxiesIconStyle icons;
    };
    // One row for each picture. The ids must stay unique, and the first one is also compared by
    // text further down, so renaming it there and here has to go together.
    const Entry entries[] = {
        {"proxies-list-name", "Proxies: list, sorted by name, filled icons", models::ProxiesType::list, false,
         models::ProxyCardType::standard, models::ProxiesIconStyle::filled},
        {"proxies-list-delay", "Proxies: list, sorted by delay, plain icons, loose cards", models::ProxiesType::list, true,
         models::ProxyCardType::loose, models::ProxiesIconStyle::plain},
        {"proxies-list-compact", "Proxies: list, compact cards, no icons", models::ProxiesType::list, false,
         models::ProxyCardType::compact, models::ProxiesIconStyle::hidden},
        {"proxies-tabs-name", "Proxies: tabs, sorted by name", models::ProxiesType::tab, false,
         models::ProxyCardType::standard, models::ProxiesIconStyle::filled},
        {"proxies-tabs-delay", "Proxies: tabs, sorted by delay, loose cards", models::ProxiesType::tab, true,
         models::ProxyCardType::loose, models::ProxiesIconStyle::filled},
    };
    // The array is local and ends with this function, while the callbacks live on in the gallery.
    // So each callback captures copies, and the strings are turned into QString here.
    for (const Entry& e : entries) {
        models::ProxiesStyleProps style;
        style.type = e.type;
        style.cardType = e.card;
        style.iconStyle = e.icons;
        // A simple capture takes a variable, not a member, and capturing the entry by reference
        // would leave the callback with a dangling one.
        const bool byDelay = e.byDelay;
        // The condition on textScales picks just the first row: the second fails on byDelay, the
        // third on its compact card, and the last two on their type. everyLanguage picks the same
        // row by its id, which keeps the costly repetitions to a single picture.
        gallery::add({.page = QStringLiteral("Proxies"),
                      .id = QString::fromLatin1(e.id),
                      .title = QString::fromLatin1(e.title),
                      .size = {1280, 800},
                      .make = [style, byDelay](const gallery::Shot& shot) { return new ProxiesShot(style, byDelay, shot.size); },
                      .variants = {{QStringLiteral("narrow"), {390, 780}}},
                      .fullBleed = true,
                      .textScales = e.type == models::ProxiesType::list && !e.byDelay && e.card == models::ProxyCardType::standard
                                        ? gallery::kTextScaleEnds
                                        : std::vector<double>{},
                      .everyLanguage = qstrcmp(e.id, "proxies-list-name") == 0});
    }
    // The keyboard on the list: the focused card with its ring, then its delay display with its own.
    for (const bool delay : {false, true}) {
        // Card type and icon style stay at their defaults, and both keyboard pictures use the same
        // style, so the position of the focus is the only difference.
        models::ProxiesStyleProps style;
        style.type = models::ProxiesType::list;
        gallery::add({.page = QStringLiteral("Proxies"),
                      .id = delay ? QStringLiteral("proxies-keyboard-delay") : QStringLiteral("proxies-keyboard-card"),
                      .title = delay ? QStringLiteral("Proxies: keyboard focus on a card's delay")
                                     : QStringLiteral("Proxies: keyboard focus on a card"),
                      .size = {1280, 800},
                      .make = [style](const gallery::Shot& shot) { return new ProxiesShot(style, false, shot.size); },
                      .applyState =
                          [delay](QWidget* w, const gallery::Shot&) {
                              // The canvas sits somewhere below the view, so it is searched for by
                              // type through the whole tree. If there is none, the picture is
                              // taken without any focus.
                              auto* canvas = w->findChild<views::proxies::ProxiesCanvas*>();
                              if (!canvas)
                                  return;
                              // A widget gets real keyboard focus only while its window is the
                              // active one, so the window is activated first.
                              QApplication::setActiveWindow(w->window());
                              // The Tab reason tells the canvas that the focus arrived by keyboard
                              // and not by a click.
                              canvas->setFocus(Qt::TabFocusReason);
                              // One step right, then into the delay display of the second card.
                              QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
                              // sendEvent delivers at once and does not take ownership, so the one
                              // event on the stack can be sent again, and each press is handled
                              // before the next is sent.
                              QApplication::sendEvent(canvas, &right);
                              QApplication::sendEvent(canvas, &right);
                              // Both pictures get two presses, and only the delay picture gets
                              // this third one. That keeps them on the same card, with the focus
                              // on the card after two and on its delay after three.
                              if (delay)
                                  QApplication::sendEvent(canvas, &right);
                          },
                      .variants = {{QStringLiteral("narrow"), {390, 780}}},
                      .fullBleed = true});
    }
    // The shot's size is ignored by this make callback, since ProvidersShot takes no arguments.
    gallery::add({.page = QStringLiteral("Proxies"),
                  .id = QStringLiteral("proxies-external-providers"),
                  .title = QStringLiteral("External providers"),
                  .size = {420, 360},
                  .make = [](const gallery::Shot&) { return new ProvidersShot(); }});
    // Registers the edit picture first and then the preview. The flag is captured by value,
    // because the loop variable is gone by the time make runs.
    for (const bool edit : {true, false})
        gallery::add({.page = QStringLiteral("Proxies"),
                      .id = edit ? QStringLiteral("proxies-provider-edit") : QStringLiteral("proxies-provider-preview"),
                      .title = edit ? QStringLiteral("Provider file: edit") : QStringLiteral("Provider file: preview"),
                      .size = {720, 520},
                      .make = [edit](const gallery::Shot& shot) { return new ProviderTextShot(edit, shot.size); },
                      .variants = {{QStringLiteral("narrow"), {390, 640}}},
                      .fullBleed = true});
});

} // namespace
