/*
 * Plays the host in tests by installing its own registry and answering calls from a table keyed by
 * channel and method. A scripted channel has a single handler that consults the table on each
 * call, so answers added later take effect without registering again. setHandler() swaps the table
 * for a custom handler but still records the calls.
 */
#include "platform/engine/fake_host.h"

namespace kolven::engine {

FakeHost::FakeHost()
{
    m_previous = ChannelRegistry::setInstance(&m_registry);
}

FakeHost::~FakeHost()
{
    // Puts back what the constructor found, so hosts that overlap must be destroyed in reverse
    // order of creation.
    ChannelRegistry::setInstance(m_previous);
}

void FakeHost::ensureScripted(const QString& channel)
{
    if (m_answers.contains(channel))
        return;
    // The entry also marks the scripted handler as installed, even while it has no methods.
    m_answers.insert(channel, {});
    MethodChannel(channel, &m_registry).setMethodCallHandler([this, channel](const MethodCall& call, MethodResult result) {
        // Recorded before the lookup, so callCount() includes methods that have no script.
        m_calls.push_back({channel, call});
        const auto& methods = m_answers[channel];
        auto it = methods.constFind(call.method);
        if (it == methods.constEnd()) {
            result.notImplemented();
            return;
        }
        result.answer(it.value()(call.arguments));
    });
}

void FakeHost::onMethod(const QString& channel, const QString& method, Answer answer)
{
    ensureScripted(channel);
    m_answers[channel].insert(method, std::move(answer));
}

void FakeHost::onMethod(const QString& channel, const QString& method, Value fixedResult)
{
    onMethod(channel, method, [fixedResult](const Value&) { return MethodOutcome::success(fixedResult); });
}

void FakeHost::setHandler(const QString& channel, MethodHandler handler)
{
    // Clears the mark, so a later onMethod() on this channel installs the scripted handler again.
    m_answers.remove(channel);
    MethodChannel(channel, &m_registry).setMethodCallHandler([this, channel, handler = std::move(handler)](const MethodCall& call, MethodResult result) {
        m_calls.push_back({channel, call});
        handler(call, std::move(result));
    });
}

void FakeHost::sendEvent(const QString& channel, const QString& method, Value arguments)
{
    MethodChannel(channel, &m_registry).sendEvent(method, std::move(arguments));
}

int FakeHost::callCount(const QString& channel, const QString& method) const
{
    int n = 0;
    for (const RecordedCall& c : m_calls) {
        if (c.channel == channel && c.call.method == method)
            ++n;
    }
    return n;
}

} // namespace kolven::engine
