#include "providers/mitm_exchange_providers.h"

#include "platform/runtime/error.h"
#include "platform/runtime/scheduler.h"
#include "platform/runtime/task.h"
#include "platform/velkar/charset.h"
#include "providers/runtime_state.h"
#include "platform/runtime/common_print.h"

#include <algorithm>
#include <memory>

namespace kolven::providers {

namespace {

MitmCharsetTranscoder& transcoderSlot()
{
    static MitmCharsetTranscoder slot = [](QByteArray bytes, QString label, bool lossy) {
        return velkar::transcodeCharset(std::move(bytes), std::move(label), lossy);
    };
    return slot;
}

// Reads the member again after the interval, unless it is rebuilt or disposed first.
void refreshMitmLater(reactive::Ref& ref)
{
    if (!ref.mounted())
        return;
    auto& scheduler = runtime::Scheduler::instance();
    std::weak_ptr<reactive::ElementBase> element = ref.element().shared_from_this();
    // Cancelled with the build, so it never fires into a rebuilt or disposed member.
    const auto timer = scheduler.singleShot(kMitmRefreshInterval, [element] {
        const auto e = element.lock();
        if (e && e->mounted())
            e->ref().invalidateSelf();
    });
    ref.onDispose([timer] { runtime::Scheduler::instance().cancel(timer); });
}

} // namespace

void setMitmCharsetTranscoder(MitmCharsetTranscoder transcoder)
{
    transcoderSlot() = std::move(transcoder);
}

QCoro::Task<models::MitmExchangeList> mitmExchanges(reactive::Ref& ref, QString connectionId)
{
    auto core = ref.read(coreHandlerProvider);
    auto list = co_await core->getMitmExchanges(connectionId);
    const bool pending = std::any_of(list.exchanges.begin(), list.exchanges.end(), [](const auto& e) { return e.pending; });
    if (!list.closed || pending)
        refreshMitmLater(ref);
    co_return list;
}

QCoro::Task<std::optional<models::MitmExchange>> mitmExchange(reactive::Ref& ref, qint64 id)
{
    auto core = ref.read(coreHandlerProvider);
    auto exchange = co_await core->getMitmExchange(id);
    if (exchange && exchange->pending)
        refreshMitmLater(ref);
    co_return exchange;
}

QCoro::Task<std::optional<config::MitmBodyContent>> mitmBody(reactive::Ref& ref, MitmBodyKey key)
{
    auto core = ref.read(coreHandlerProvider);
    auto body = co_await core->getMitmBody(key.id, key.response);
    if (!body)
        co_return std::nullopt;
    auto content = co_await runtime::runInWorker(
        [body = *body, type = key.contentType] { return config::readMitmBody(body, type); });
    if (content.charset.isEmpty())
        co_return content;
    std::optional<QByteArray> utf8;
    try {
        utf8 = co_await transcoderSlot()(content.bytes, content.charset, content.truncated);
    } catch (...) {
        runtime::logInfo(QStringLiteral("Reading %1 failed: %2")
                          .arg(content.charset, runtime::errorText(std::current_exception())));
        co_return content;
    }
    if (!utf8)
        co_return content;
    co_return co_await runtime::runInWorker([content, bytes = *utf8, type = key.contentType] {
        return config::readMitmCharsetText(content, bytes, type);
    });
}

} // namespace kolven::providers
