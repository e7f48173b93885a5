#pragma once

#include "models/enum_names.h"
#include "models/json_fields.h"
#include "models/record_facets.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::models {

// One sample of the upload and download rate (bytes per second) or a total (bytes).
struct Traffic {
    double up = 0;
    double down = 0;

    [[nodiscard]] static Traffic fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    // Two lines for the status bar: "<up>/s\n<down>/s" in the short form.
    [[nodiscard]] QString trayTitle() const;
    friend bool operator==(const Traffic&, const Traffic&) = default;
};

enum class DnsQueryInitiator { app, rule, direct, proxy, other };
inline constexpr EnumNames<DnsQueryInitiator, 5> kDnsQueryInitiatorNames {{"app", "rule", "direct", "proxy", "other"}};

// Display texts of DNS-query labels, looked up by message key ("app", "rule", "direct",
// "proxies", "other", "cache"). The localisation layer installs its catalogue; English otherwise.
using DnsLabelLookup = std::function<QString(const QString& key)>;
void setDnsLabelLookup(DnsLabelLookup lookup);
[[nodiscard]] QString dnsQueryInitiatorLabel(DnsQueryInitiator initiator);
[[nodiscard]] QString dnsCacheLabel();

// One DNS query the core resolved.
struct DnsQuery {
    QString domain;
    QString type;
    std::optional<DnsQueryInitiator> initiator; // none also for a text that names no member
    QString upstream;
    bool cached = false;
    QStringList answers;
    QString rcode;
    QString error;
    qint64 delay = 0;
    QDateTime time;

    [[nodiscard]] static DnsQuery fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const DnsQuery&, const DnsQuery&) = default;

    [[nodiscard]] bool hasFailureRcode() const;
    [[nodiscard]] bool isFailed() const;
    [[nodiscard]] QString summary() const;
    [[nodiscard]] std::vector<RecordFilter> resultFilters() const;
    [[nodiscard]] QStringList tags() const;
    [[nodiscard]] QStringList searchFields() const;
};

using DnsQueryList = std::shared_ptr<const std::vector<DnsQuery>>;

// The view state of the DNS queries list.
struct DnsQueriesState {
    DnsQueryList dnsQueries = std::make_shared<const std::vector<DnsQuery>>();
    QString query;
    bool autoScrollToEnd = true;

    [[nodiscard]] DnsQueryList list() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const DnsQueriesState& a, const DnsQueriesState& b);
};

[[nodiscard]] const std::vector<RecordFacet<DnsQuery>>& dnsQueryFacets();

} // namespace kolven::models
