#pragma once

#include "platform/runtime/error.h"

#include "config/http_client.h"
#include "models/ip_quality.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kolven::config {

enum class IpQualitySourceStatus { noType, timeout, rateLimited, failed, ipMismatch };
enum class IpQualityLevel { good, normal, risky };
inline constexpr models::EnumNames<IpQualitySourceStatus, 5> kIpQualitySourceStatusNames {{"noType", "timeout",
    "rateLimited", "failed", "ipMismatch"}};
inline constexpr models::EnumNames<IpQualityLevel, 3> kIpQualityLevelNames {{"good", "normal", "risky"}};
// "IpQualitySourceStatus.timeout", "IpQualityLevel.good".
[[nodiscard]] QString toString(IpQualitySourceStatus status);
[[nodiscard]] QString toString(IpQualityLevel level);

[[nodiscard]] QString ipQualitySourceDisplayName(models::IpQualitySource source);
[[nodiscard]] std::optional<IpQualityLevel> ipQualityLevel(const models::IpQuality& quality);

// Every source failed; the failures in source order.
class IpQualityLookupException final : public runtime::Error {
public:
    using Failure = std::pair<models::IpQualitySource, IpQualitySourceStatus>;
    explicit IpQualityLookupException(std::vector<Failure> failures);
    [[nodiscard]] const std::vector<Failure>& failures() const { return m_failures; }

private:
    std::vector<Failure> m_failures;
};

// One source that gave no usable answer.
class IpQualitySourceFailure final : public runtime::Error {
public:
    explicit IpQualitySourceFailure(IpQualitySourceStatus status)
        : runtime::Error(QStringLiteral("ip_quality_source"), QStringLiteral("ip quality source failed"))
        , m_status(status)
    {
    }
    [[nodiscard]] IpQualitySourceStatus status() const { return m_status; }

private:
    IpQualitySourceStatus m_status;
};

struct IpQualityReading {
    bool assumed = false; // the type was only assumed, not stated
    models::IpQuality quality;
};

[[nodiscard]] QUrl ipQualitySourceUrl(models::IpQualitySource source, const QString& ip);
// Reads one source's answer object; throws IpQualitySourceFailure.
[[nodiscard]] IpQualityReading readIpQualitySource(models::IpQualitySource source, const QString& ip,
                                                   const nlohmann::ordered_json& answer);

inline constexpr qint64 kIpQualitySourceTimeoutMs = 8000;
inline constexpr qint64 kIpQualityWaveMs = 1000;

// Asks the sources in waves; the first stated type wins, else the first assumed one.
// urlFor replaces the services' addresses (tests).
using IpQualityUrlFor = std::function<QUrl(models::IpQualitySource, const QString& ip)>;
[[nodiscard]] QCoro::Task<models::IpQuality> lookupIpQuality(HttpClient& client, QString ip,
                                                             std::shared_ptr<CancelToken> cancel,
                                                             IpQualityUrlFor urlFor = {});

} // namespace kolven::config

namespace kolven::models {
// "IpQualitySource.identMe".
[[nodiscard]] QString toString(IpQualitySource source);
} // namespace kolven::models
