/*
 * Turns enumeration values, locales and delay results into text in the current interface language.
 * Most enumeration labels go through catalogueText(), which picks an AppLocalizations accessor
 * from the calling function's table and runs it on currentAppLocalizations(). The tables hold
 * accessors and not texts, so a widget has to ask again after a language change. Delay results go
 * from delayText() to millisText() or delayFailureText().
 */
#include "l10n/l10n_labels.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/enum_table.h"

#include <QLocale>

#include <array>
#include <utility>

#include <limits>

namespace kolven::l10n {

std::optional<QString> recordFacetKindTitle(RecordFacetKind kind)
{
    const AppLocalizations l10n = currentAppLocalizations();
    switch (kind) {
    case RecordFacetKind::network: return l10n.protocol();
    case RecordFacetKind::rule: return AppLocalizations::message(u"rule", QStringLiteral("Rule"));
    case RecordFacetKind::level: return l10n.logLevel();
    // Kinds without a heading give nullopt, so a caller can tell "no heading" from an empty text.
    default: return std::nullopt;
    }
}

namespace {

// A member's text: its catalogue accessor in a table indexed by the member's value; no text for a
// value outside the enumeration.
using CatalogueText = QString (AppLocalizations::*)() const;

template<typename E, std::size_t N>
QString catalogueText(const std::array<CatalogueText, N>& texts, E e)
{
    // The empty default is a null member pointer. It has to be tested before the call, since
    // calling through it is undefined.
    const CatalogueText text = runtime::enumEntry(texts, e, CatalogueText {});
    return text ? (currentAppLocalizations().*text)() : QString();
}

using L = AppLocalizations;

} // namespace

QString dnsQueryInitiatorLabel(DnsQueryInitiator initiator)
{
    // The order must follow the enumerators, not the accessor names: DnsQueryInitiator::proxy has
    // the value 3 and so takes L::proxies. A new enumerator needs its entry at the same position.
    static constexpr std::array<CatalogueText, 5> texts {&L::app, &L::rule, &L::direct, &L::proxies, &L::other};
    return catalogueText(texts, initiator);
}

QString proxyCardTypeLabel(ProxyCardType type)
{
    static constexpr std::array<CatalogueText, 3> texts {&L::loose, &L::standard, &L::compact};
    return catalogueText(texts, type);
}

QString proxiesTypeLabel(ProxiesType type)
{
    const AppLocalizations l10n = currentAppLocalizations();
    return type == ProxiesType::tab ? l10n.tab() : l10n.list();
}

QString hotActionLabel(HotAction action)
{
    static constexpr std::array<CatalogueText, 12> texts {&L::actionStart, &L::actionView, &L::actionMode, &L::actionProxy,
        &L::actionTun, &L::actionRuleMode, &L::actionGlobalMode, &L::actionDirectMode, &L::actionDelayTest,
        &L::actionUpdateProfiles, &L::copyEnvVar, &L::exit};
    return catalogueText(texts, action);
}

QString pageLabel(PageLabel page)
{
    // Names and accessors differ in places: PageLabel::proxies (1) reads nodeList and
    // xboardAccount (9) reads xboardGeneralSettings. Only the position ties them together.
    static constexpr std::array<CatalogueText, 14> texts {&L::dashboard, &L::nodeList, &L::profiles, &L::tools, &L::logs,
        &L::requests, &L::resources, &L::dnsQueries, &L::xboardShop, &L::xboardGeneralSettings, &L::xboardOrders,
        &L::xboardNotices, &L::xboardInvite, &L::xboardSupport};
    return catalogueText(texts, page);
}

QString colorStyleLabel(ColorStyle style)
{
    static constexpr std::array<CatalogueText, 4> texts {&L::vividStyle, &L::tintedStyle, &L::softStyle, &L::monochromeScheme};
    return catalogueText(texts, style);
}

QString localeLabel(const Locale& locale)
{
    static constexpr std::array<std::pair<const char16_t*, CatalogueText>, 7> texts {{{u"en", &L::en}, {u"es", &L::es},
        {u"fr", &L::fr}, {u"ja", &L::ja}, {u"ko", &L::ko}, {u"ru", &L::ru}, {u"zh_CN", &L::zhCN}}};
    const QString form = locale.toString();
    for (const auto& [name, text] : texts) {
        // The whole text form has to match: zh_CN finds its name, while zh_Hans_CN or en_US is
        // returned as it stands.
        if (form == QStringView(name))
            return (currentAppLocalizations().*text)();
    }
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
    // The value is 0 or less here, so only the lower bound of int needs a check. A plain cast
    // could land on the time-out code: -4294967297 would become -1. Such values are passed as 0
    // and read as a general failure.
    return delayFailureText(*delay < std::numeric_limits<int>::min() ? 0 : int(*delay));
}

} // namespace kolven::l10n
