#pragma once

#include "models/dns.h"
#include "models/json_fields.h"
#include "models/record_facets.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kolven::models {

// What the core knows about a connection's endpoints and process; ports are texts.
struct Metadata {
    qint64 uid = 0;
    QString network;
    QString sourceIP;
    QString sourcePort;
    QString destinationIP;
    QString destinationPort;
    QString host;
    std::optional<DnsMode> dnsMode;
    QString process;
    QString processPath;
    QString remoteDestination;
    QStringList sourceGeoIP;
    QStringList destinationGeoIP;
    QString destinationIPASN;
    QString sourceIPASN;
    QString specialRules;
    QString specialProxy;
    bool mitm = false;
    bool mitmRefused = false;

    // A "dnsMode" outside the four stored texts reads as none, so one odd value from the core
    // does not cost the whole connection list.
    [[nodiscard]] static Metadata fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const Metadata&, const Metadata&) = default;
};

// One connection of the core, live or finished.
struct TrackerInfo {
    QString id;
    qint64 upload = 0;
    qint64 download = 0;
    QDateTime start;
    Metadata metadata;
    QStringList chains;
    QString rule;
    QString rulePayload;
    std::optional<qint64> downloadSpeed;
    std::optional<qint64> uploadSpeed;

    [[nodiscard]] static TrackerInfo fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TrackerInfo&, const TrackerInfo&) = default;

    // Host, else destination IP.
    [[nodiscard]] QString title() const;
    // "RULE" or "RULE(payload)".
    [[nodiscard]] QString ruleText() const;
    // "process(uid)", trimmed; the uid only when not 0.
    [[nodiscard]] QString progressText() const;
    [[nodiscard]] QStringList searchFields() const;
};

// The connection list answer: objects under "connections"; anything else gives an empty list.
[[nodiscard]] std::vector<TrackerInfo> trackerInfosOf(const json::Json& value);

using TrackerInfoList = std::shared_ptr<const std::vector<TrackerInfo>>;

// The view state of one connection list.
struct TrackerInfosState {
    TrackerInfoList trackerInfos = std::make_shared<const std::vector<TrackerInfo>>();
    QString query;
    bool autoScrollToEnd = true;

    [[nodiscard]] bool isSearching() const;
    // The stored list itself without search terms, else the matching records in order. The
    // search text of each record is remembered per list instance.
    [[nodiscard]] TrackerInfoList list() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TrackerInfosState& a, const TrackerInfosState& b);
};

[[nodiscard]] const std::vector<RecordFacet<TrackerInfo>>& trackerInfoFacets();
[[nodiscard]] const std::vector<RecordGrouper<TrackerInfo>>& trackerInfoGroupers();

} // namespace kolven::models
