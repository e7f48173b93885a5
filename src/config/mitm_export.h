#pragma once

#include "models/mitm_exchange.h"

#include <QString>

#include <optional>

namespace kolven::config {

// A HAR 1.2 document of one exchange. Timings always add up to "time"; text that is not UTF-8 is
// carried as Base64.
[[nodiscard]] QString mitmHar(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& request,
                              const std::optional<models::MitmBody>& response, const QString& appVersion);
// HTTP/1-style texts; HTTP/2 pseudo-headers are left out, as they are of the cURL command.
[[nodiscard]] QString mitmRawRequest(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& request);
[[nodiscard]] QString mitmRawResponse(const models::MitmExchange& exchange,
                                      const std::optional<models::MitmBody>& response);
[[nodiscard]] QString mitmCurl(const models::MitmExchange& exchange, const std::optional<models::MitmBody>& request);

} // namespace kolven::config
