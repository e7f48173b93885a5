#pragma once

#include "platform/engine/channel_registry.h"
#include "platform/engine/method_channel.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace kolven::engine {

// A stand-in host for tests: installs its own registry as the process registry while alive,
// answers scripted methods, records every call and sends events. Answers still arrive on a
// later turn, so tests drive them with the scheduler (FakeScheduler::flush()). Main thread only.
class FakeHost final {
public:
    struct RecordedCall {
        QString channel;
        MethodCall call;
    };
    using Answer = std::function<MethodOutcome(const Value& arguments)>;

    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    [[nodiscard]] ChannelRegistry& registry() { return m_registry; }

    // Answers method on channel; other methods of that channel answer not implemented.
    void onMethod(const QString& channel, const QString& method, Answer answer);
    void onMethod(const QString& channel, const QString& method, Value fixedResult);
    // Full control: the handler answers whenever it likes through its MethodResult.
    void setHandler(const QString& channel, MethodHandler handler);

    void sendEvent(const QString& channel, const QString& method, Value arguments = {});

    [[nodiscard]] const std::vector<RecordedCall>& calls() const { return m_calls; }
    [[nodiscard]] int callCount(const QString& channel, const QString& method) const;

private:
    void ensureScripted(const QString& channel);

    ChannelRegistry m_registry;
    ChannelRegistry* m_previous = nullptr;
    QHash<QString, QHash<QString, Answer>> m_answers;
    std::vector<RecordedCall> m_calls;
};

} // namespace kolven::engine
