#pragma once

#include "config/mitm_body.h"
#include "models/mitm_exchange.h"
#include "platform/reactive/providers.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kolven::providers {

// Which body of an exchange, with the side's "Content-Type" value.
struct MitmBodyKey {
    qint64 id = 0;
    QString contentType;
    bool response = false;
    bool operator==(const MitmBodyKey&) const = default;
    [[nodiscard]] std::size_t hash() const { return qHash(id) ^ qHash(contentType) ^ (response ? 0x9e37u : 0u); }
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("(%1, %2, %3)").arg(id).arg(contentType, response ? QStringLiteral("true") : QStringLiteral("false"));
    }
};

// How long a changing capture waits before it is read again.
inline constexpr std::chrono::milliseconds kMitmRefreshInterval{2000};

// Converts body bytes of a charset to UTF-8: none when the charset is not supported. The native
// transcoder by default; tests put their own in.
using MitmCharsetTranscoder = std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray bytes, QString label, bool lossy)>;
void setMitmCharsetTranscoder(MitmCharsetTranscoder transcoder);

[[nodiscard]] QCoro::Task<models::MitmExchangeList> mitmExchanges(reactive::Ref& ref, QString connectionId);
[[nodiscard]] QCoro::Task<std::optional<models::MitmExchange>> mitmExchange(reactive::Ref& ref, qint64 id);
[[nodiscard]] QCoro::Task<std::optional<config::MitmBodyContent>> mitmBody(reactive::Ref& ref, MitmBodyKey key);

// The exchanges captured on one connection, read again every 2 s while the capture can change.
inline const reactive::FutureFamily<models::MitmExchangeList, QString> mitmExchangesProvider{"mitmExchangesProvider",
                                                                                          mitmExchanges};
// One exchange; a pending one is read again every 2 s.
inline const reactive::FutureFamily<std::optional<models::MitmExchange>, qint64> mitmExchangeProvider{
    "mitmExchangeProvider", mitmExchange};
// One decoded body, read once; decoding runs on a worker.
inline const reactive::FutureFamily<std::optional<config::MitmBodyContent>, MitmBodyKey> mitmBodyProvider{
    "mitmBodyProvider", mitmBody};

// Whether the user has accepted, in this run, that exported exchanges may hold private data.
class MitmExportWarned final : public reactive::Notifier<bool> {
public:
    bool build(reactive::Ref&) override { return false; }
    bool accept()
    {
        setState(true);
        return true;
    }
};
inline const reactive::NotifierProvider<MitmExportWarned> mitmExportWarnedProvider{"mitmExportWarnedProvider",
                                                                                  reactive::Lifetime::keepAlive};

} // namespace kolven::providers
