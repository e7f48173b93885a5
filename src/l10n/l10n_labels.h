#pragma once

#include "l10n/locale.h"

#include <QString>

#include <optional>

// Labels of the application's enumerations. They take no widget: they read
// currentAppLocalizations(), so they may be used once the first locale load has completed.
// The enumerations mirror those of the application records member for member; the
// records' own types map onto them by name.
namespace kolven::l10n {

enum class RecordFacetKind { app, cache, initiator, level, mitm, network, proxy, rcode, rule, type };
enum class DnsQueryInitiator { app, rule, direct, proxy, other };
enum class ProxyCardType { loose, standard, compact };
enum class ProxiesType { tab, list };
enum class HotAction { start, view, mode, proxy, tun, ruleMode, globalMode, directMode, delayTest, updateProfiles,
                       copyEnv, exit };
enum class PageLabel { dashboard, proxies, profiles, tools, logs, requests, resources, dns, xboardShop,
                       xboardAccount, xboardOrders, xboardNotices, xboardInvite, xboardSupport };
enum class ColorStyle { vivid, tinted, soft, monochrome };

// The heading of a facet's section in the record filter menus; none for most kinds.
[[nodiscard]] std::optional<QString> recordFacetKindTitle(RecordFacetKind kind);
[[nodiscard]] QString dnsQueryInitiatorLabel(DnsQueryInitiator initiator);
[[nodiscard]] QString proxyCardTypeLabel(ProxyCardType type);
[[nodiscard]] QString proxiesTypeLabel(ProxiesType type);
[[nodiscard]] QString hotActionLabel(HotAction action);
// By position in the page declaration; a position outside it gives an empty text.
[[nodiscard]] QString pageLabel(PageLabel page);
[[nodiscard]] QString colorStyleLabel(ColorStyle style);
// The language's own name for a supported locale, else the locale's text form.
[[nodiscard]] QString localeLabel(const Locale& locale);

// The text of a delay test that gave no time: -1 is a time-out.
[[nodiscard]] QString delayFailureText(int delay);
// A time in milliseconds as every screen writes it: the number in the interface language's
// digits, no grouping, a blank and "ms" ("120 ms").
[[nodiscard]] QString millisText(qint64 ms);
// A delay test's result: its time when above 0, else the failure's text; none without a result.
[[nodiscard]] std::optional<QString> delayText(std::optional<qint64> delay);

} // namespace kolven::l10n
