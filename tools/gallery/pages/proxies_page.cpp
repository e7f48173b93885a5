#include "gallery.h"

#include "providers/delay_state.h"
#include "providers/patch_setting.h"
#include "providers/profile_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "views/proxies/external_providers_view.h"
#include "views/proxies/provider_text_page.h"
#include "views/proxies/proxies_view.h"

#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

using namespace kolven;
using models::GroupType;

// Two small inline icons, as subscriptions ship them.
QString proxiesPageIcon(const char* colour, const char* shape)
{
    const QByteArray svg = QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>") + shape
        + "' fill='" + colour + "'/></svg>";
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
}

struct ProxiesFixture {
    std::vector<models::Group> groups;
    models::DelayMap delays;
    models::Profile profile;
};

ProxiesFixture proxiesFixture(bool byDelay)
{
    static const char* flags[] = {"🇭🇰", "🇯🇵", "🇸🇬", "🇺🇸", "🇹🇼", "🇰🇷"};
    static const char* regions[] = {"Hong Kong", "Tokyo", "Singapore", "Los Angeles", "Taipei", "Seoul"};
    static const char* types[] = {"Shadowsocks", "VMess", "Trojan", "Hysteria2", "VLESS"};
    const QString url = models::PatchClashConfig{}.testUrl;
    ProxiesFixture f;
    std::vector<models::Proxy> nodes;
    for (int i = 0; i < 18; ++i) {
        const QString name = QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(flags[i % 6]), QString::fromLatin1(regions[i % 6]))
                                 .arg(i + 1, 2, 10, QLatin1Char('0'))
            + (i == 4 ? QStringLiteral(" IPLC Premium Dedicated Line") : QString());
        nodes.push_back(models::Proxy{name, QString::fromLatin1(types[i % 5]), std::nullopt, std::nullopt});
        // Most tested, a few slow, one timed out, one failed, one untested.
        if (i != 7)
            f.delays[url][name] = i == 3 ? -1 : i == 11 ? -2 : i == 5 ? 812 : 40 + (i * 37) % 260;
    }
    auto sorted = nodes;
    if (byDelay) {
        auto key = [&](const models::Proxy& p) {
            const auto it = f.delays[url].find(p.name);
            const qint64 d = it == f.delays[url].end() || !it->second ? 0 : *it->second;
            return d > 0 ? d : d == 0 ? 1'000'000 : 2'000'000 - d;
        };
        std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    } else {
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    }
    auto group = [](QString name, GroupType type, std::vector<models::Proxy> all, QString now, QString icon) {
        models::Group g;
        g.name = std::move(name);
        g.type = type;
        g.all = std::move(all);
        g.now = std::move(now);
        g.hidden = false;
        g.icon = std::move(icon);
        return g;
    };
    const QString globe = proxiesPageIcon("#3b82f6", "<circle cx='12' cy='12' r='9");
    const QString bolt = proxiesPageIcon("#f59e0b", "<path d='M13 2 4 14h7l-1 8 9-12h-7z");
    f.groups.push_back(group(QStringLiteral("Proxy"), GroupType::Selector,
                             {models::Proxy{"Auto", "URLTest", std::nullopt, std::nullopt},
                              models::Proxy{"DIRECT", "Direct", std::nullopt, std::nullopt}},
                             QStringLiteral("Auto"), globe));
    f.groups.back().all.insert(f.groups.back().all.end(), sorted.begin(), sorted.begin() + 10);
    f.groups.push_back(group(QStringLiteral("Auto"), GroupType::URLTest, sorted, sorted[2].name, bolt));
    f.groups.push_back(group(QStringLiteral("Streaming 🎬"), GroupType::Selector, sorted, sorted[0].name, QString()));
    f.groups.push_back(group(QStringLiteral("Fallback"), GroupType::Fallback, sorted, sorted[1].name, QString()));
    f.groups.push_back(group(QStringLiteral("Balance"), GroupType::LoadBalance, sorted, QString(), QString()));
    f.profile = models::Profile::normal(QStringLiteral("Gallery"));
    f.profile.id = 1;
    f.profile.currentGroupName = QStringLiteral("Proxy");
    f.profile.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("Auto"));
    f.profile.selectedMap.insert(QStringLiteral("Auto"), sorted[5].name);
    f.profile.unfoldSet.insert(QStringLiteral("Proxy"));
    f.profile.unfoldSet.insert(QStringLiteral("Auto"));
    return f;
}

// The proxies screen over its own state container with a fixed set of groups and delays.
class ProxiesShot final : public QWidget {
public:
    ProxiesShot(models::ProxiesStyleProps style, bool byDelay)
    {
        ProxiesFixture f = proxiesFixture(byDelay);
        m_container = std::make_unique<reactive::ProviderContainer>(std::vector<reactive::Override>{
            providers::currentProfileProvider.overrideWithValue(std::optional<models::Profile>(f.profile))});
        auto& c = *m_container;
        style.sortType = byDelay ? models::ProxiesSortType::delay : models::ProxiesSortType::name;
        c.read(providers::proxiesStyleSettingProvider.notifier())->setState(style);
        c.read(providers::groupsProvider.notifier())
            ->setState(std::make_shared<const std::vector<models::Group>>(f.groups));
        c.read(providers::delayDataSourceProvider.notifier())->setState(providers::DelayTable(f.delays));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new views::proxies::ProxiesView(c, std::nullopt, std::nullopt, false, this);
        layout->addWidget(m_view);
    }
    ~ProxiesShot() override { delete m_view; }

private:
    std::unique_ptr<reactive::ProviderContainer> m_container;
    QWidget* m_view = nullptr;
};

class ProvidersShot final : public QWidget {
public:
    ProvidersShot()
    {
        m_container = std::make_unique<reactive::ProviderContainer>();
        std::vector<models::ExternalProvider> list;
        models::ExternalProvider sub;
        sub.name = QStringLiteral("Subscription 🌐");
        sub.type = QStringLiteral("Proxy");
        sub.count = 1284;
        sub.vehicleType = QStringLiteral("HTTP");
        sub.subscriptionInfo = models::SubscriptionInfo{12'884'901'888, 41'875'931'136, 214'748'364'800, 0};
        sub.updateAt = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
        list.push_back(sub);
        models::ExternalProvider rules;
        rules.name = QStringLiteral("reject-list");
        rules.type = QStringLiteral("Rule");
        rules.count = 98213;
        rules.vehicleType = QStringLiteral("HTTP");
        rules.updateAt = QDateTime::currentDateTimeUtc().addDays(-2);
        list.push_back(rules);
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
    explicit ProviderTextShot(bool edit)
    {
        m_container = std::make_unique<reactive::ProviderContainer>();
        models::ExternalProvider provider;
        provider.name = QStringLiteral("local-nodes");
        provider.type = QStringLiteral("Proxy");
        provider.vehicleType = QStringLiteral("File");
        provider.path = QStringLiteral("/tmp/local-nodes.yaml");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        using Mode = views::proxies::ProviderTextPage::Mode;
        m_page = new views::proxies::ProviderTextPage(*m_container, provider, edit ? Mode::edit : Mode::preview, this);
        m_page->setText(QStringLiteral("proxies:\n"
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
                                       "    port: 8443\n"));
        layout->addWidget(m_page);
    }
    ~ProviderTextShot() override { delete m_page; }

private:
    std::unique_ptr<reactive::ProviderContainer> m_container;
    views::proxies::ProviderTextPage* m_page = nullptr;
};

const gallery::Registrar proxiesRegistrar([] {
    struct Entry {
        const char* id;
        const char* title;
        models::ProxiesType type;
        bool byDelay;
        models::ProxyCardType card;
        models::ProxiesIconStyle icons;
    };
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
    for (const Entry& e : entries) {
        models::ProxiesStyleProps style;
        style.type = e.type;
        style.cardType = e.card;
        style.iconStyle = e.icons;
        const bool byDelay = e.byDelay;
        gallery::add({.page = QStringLiteral("Proxies"),
                      .id = QString::fromLatin1(e.id),
                      .title = QString::fromLatin1(e.title),
                      .size = {1280, 800},
                      .make = [style, byDelay](const gallery::Shot&) { return new ProxiesShot(style, byDelay); },
                      .variants = {{QStringLiteral("narrow"), {390, 780}}},
                      .fullBleed = true});
    }
    gallery::add({.page = QStringLiteral("Proxies"),
                  .id = QStringLiteral("proxies-external-providers"),
                  .title = QStringLiteral("External providers"),
                  .size = {420, 360},
                  .make = [](const gallery::Shot&) { return new ProvidersShot(); }});
    for (const bool edit : {true, false})
        gallery::add({.page = QStringLiteral("Proxies"),
                      .id = edit ? QStringLiteral("proxies-provider-edit") : QStringLiteral("proxies-provider-preview"),
                      .title = edit ? QStringLiteral("Provider file: edit") : QStringLiteral("Provider file: preview"),
                      .size = {720, 520},
                      .make = [edit](const gallery::Shot&) { return new ProviderTextShot(edit); },
                      .variants = {{QStringLiteral("narrow"), {390, 640}}},
                      .fullBleed = true});
});

} // namespace
