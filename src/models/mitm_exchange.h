/*
 * Models captured MITM exchanges at two depths: short summaries gathered in a list, and a single
 * exchange with its headers and rewrite actions. Bodies are in neither and have a record of their
 * own. All are plain value types with the same conversion functions and memberwise equality.
 */
#pragma once

#include "models/json_fields.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kolven::models {

// One element of a connection's captured exchanges.
struct MitmExchangeSummary {
    qint64 id = 0;
    QDateTime start;
    bool pending = false;
    qint64 duration = 0;
    QString method;
    QString url;
    // HTTP status codes start at 100, so the initial 0 cannot be mistaken for a real response.
    qint64 status = 0;
    qint64 requestSize = 0;
    qint64 responseSize = 0;
    QString error;

    [[nodiscard]] static MitmExchangeSummary fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    // Compares every member, so an exchange that goes from pending to finished is unequal to its
    // earlier summary.
    friend bool operator==(const MitmExchangeSummary&, const MitmExchangeSummary&) = default;
};

// The answer of "mitm.exchanges".
struct MitmExchangeList {
    bool capturing = false;
    // Kept optional so that an absent time is distinct from any real one.
    std::optional<QDateTime> since;
    std::vector<MitmExchangeSummary> exchanges;
    bool closed = false;

    [[nodiscard]] static MitmExchangeList fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const MitmExchangeList&, const MitmExchangeList&) = default;
};

// One rewrite a MITM module applied.
struct MitmAction {
    QString kind; // "url-rewrite", "header-rewrite", "body-rewrite", "map-local", "script" or other
    QString phase;
    QString detail;

    [[nodiscard]] static MitmAction fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const MitmAction&, const MitmAction&) = default;
};

using MitmHeaders = std::map<QString, QStringList>;

// The answer of "mitm.exchange".
struct MitmExchange {
    qint64 id = 0;
    QDateTime start;
    bool pending = false;
    qint64 duration = 0;
    qint64 ttfb = 0;
    QString method;
    QString url;
    QString originalUrl;
    QString proto;
    qint64 status = 0;
    qint64 requestSize = 0;
    qint64 responseSize = 0;
    QString error;
    QString connection;
    // Each name maps to a list, so a repeated header such as Set-Cookie keeps all its values. Keys
    // compare with case, which makes "Host" and "host" separate entries.
    MitmHeaders requestHeader;
    MitmHeaders responseHeader;
    std::vector<MitmAction> actions;

    [[nodiscard]] static MitmExchange fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const MitmExchange&, const MitmExchange&) = default;
};

// The answer of "mitm.body": Base64 bytes.
struct MitmBody {
    // Base64 spends four characters on three bytes, so the length here is not the body size: 3000
    // bytes take 4000 characters.
    QString data;
    bool truncated = false;
    QString encoding;

    [[nodiscard]] static MitmBody fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const MitmBody&, const MitmBody&) = default;
};

} // namespace kolven::models
