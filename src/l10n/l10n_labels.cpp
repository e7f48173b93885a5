#include "l10n/l10n_labels.h"

#include "l10n/app_localizations.h"

#include <QLocale>

#include <limits>

namespace kolven::l10n {

std::optional<QString> recordFacetKindTitle(RecordFacetKind kind)
{
    const AppLocalizations l10n = currentAppLocalizations();
    switch (kind) {
    case RecordFacetKind::network: return l10n.protocol();
    case RecordFacetKind::rule: return AppLocalizations::message(u"rule", QStringLiteral("Rule"));
    case RecordFacetKind::level: return l10n.logLevel();
    default: return std::nullopt;
    }
}

QString dnsQueryInitiatorLabel(DnsQueryInitiator initiator)
{
    switch (initiator) {
    case DnsQueryInitiator::app: return AppLocalizations::message(u"app", QStringLiteral("App"));
    case DnsQueryInitiator::rule: return AppLocalizations::message(u"rule", QStringLiteral("Rule"));
    case DnsQueryInitiator::direct: return AppLocalizations::message(u"direct", QStringLiteral("Direct"));
    case DnsQueryInitiator::proxy: return AppLocalizations::message(u"proxies", QStringLiteral("Proxies"));
    case DnsQueryInitiator::other: return AppLocalizations::message(u"other", QStringLiteral("Other"));
    }
    return QString();
}

QString proxyCardTypeLabel(ProxyCardType type)
{
    const AppLocalizations l10n = currentAppLocalizations();
    switch (type) {
    case ProxyCardType::loose: return l10n.loose();
    case ProxyCardType::standard: return AppLocalizations::message(u"standard", QStringLiteral("Standard"));
    case ProxyCardType::compact: return l10n.compact();
    }
    return QString();
}

QString proxiesTypeLabel(ProxiesType type)
{
    const AppLocalizations l10n = currentAppLocalizations();
    return type == ProxiesType::tab ? l10n.tab() : l10n.list();
}

QString hotActionLabel(HotAction action)
{
    const AppLocalizations l10n = currentAppLocalizations();
    switch (action) {
    case HotAction::start: return l10n.actionStart();
    case HotAction::view: return l10n.actionView();
    case HotAction::mode: return l10n.actionMode();
    case HotAction::proxy: return l10n.actionProxy();
    case HotAction::tun: return l10n.actionTun();
    case HotAction::ruleMode: return l10n.actionRuleMode();
    case HotAction::globalMode: return l10n.actionGlobalMode();
    case HotAction::directMode: return l10n.actionDirectMode();
    case HotAction::delayTest: return l10n.actionDelayTest();
    case HotAction::updateProfiles: return l10n.actionUpdateProfiles();
    case HotAction::copyEnv: return l10n.copyEnvVar();
    case HotAction::exit: return l10n.exit();
    }
    return QString();
}

QString pageLabel(PageLabel page)
{
    const AppLocalizations l10n = currentAppLocalizations();
    switch (page) {
    case PageLabel::dashboard: return l10n.dashboard();
    case PageLabel::proxies: return l10n.nodeList();
    case PageLabel::profiles: return l10n.profiles();
    case PageLabel::tools: return l10n.tools();
    case PageLabel::logs: return l10n.logs();
    case PageLabel::requests: return l10n.requests();
    case PageLabel::resources: return l10n.resources();
    case PageLabel::dns: return l10n.dnsQueries();
    case PageLabel::xboardShop: return l10n.xboardShop();
    case PageLabel::xboardAccount: return l10n.xboardGeneralSettings();
    case PageLabel::xboardOrders: return l10n.xboardOrders();
    case PageLabel::xboardNotices: return l10n.xboardNotices();
    case PageLabel::xboardInvite: return l10n.xboardInvite();
    case PageLabel::xboardSupport: return l10n.xboardSupport();
    }
    return QString();
}

QString colorStyleLabel(ColorStyle style)
{
    const AppLocalizations l10n = currentAppLocalizations();
    switch (style) {
    case ColorStyle::vivid: return l10n.vividStyle();
    case ColorStyle::tinted: return l10n.tintedStyle();
    case ColorStyle::soft: return l10n.softStyle();
    case ColorStyle::monochrome: return l10n.monochromeScheme();
    }
    return QString();
}

QString localeLabel(const Locale& locale)
{
    const AppLocalizations l10n = currentAppLocalizations();
    const QString form = locale.toString();
    if (form == u"en")
        return l10n.en();
    if (form == u"es")
        return l10n.es();
    if (form == u"fr")
        return l10n.fr();
    if (form == u"ja")
        return l10n.ja();
    if (form == u"ko")
        return l10n.ko();
    if (form == u"ru")
        return l10n.ru();
    if (form == u"zh_CN")
        return l10n.zhCN();
    return form;
}

QString delayFailureText(int delay)
{
    const AppLocalizations l10n = currentAppLocalizations();
    return delay == -1 ? l10n.timeout() : l10n.delayFailed();
}

QString millisText(qint64 ms)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(ms) + QStringLiteral(" ms");
}

std::optional<QString> delayText(std::optional<qint64> delay)
{
    if (!delay)
        return std::nullopt;
    if (*delay > 0)
        return millisText(*delay);
    return delayFailureText(*delay < std::numeric_limits<int>::min() ? 0 : int(*delay));
}

} // namespace kolven::l10n
