#pragma once

#include "core/completer.h"
#include "core/core_protocol.h"
#include "core/ipc_core_transport.h"
#include "core/prepared_frame.h"
#include "platform/runtime/lifetime_scope.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <vector>
#include <optional>

namespace kolven::core {

inline constexpr runtime::Millis kDefaultCoreTimeout{180'000};
inline constexpr runtime::Millis kConnectWaitLimit{10'000};

// Speaks the request/response protocol over the transport binding: ids, deadlines, spill files
// and callbacks. Frames large enough to stall the UI thread are parsed on a worker, in order.
// UI thread only.
class CoreRpcClient final : public QObject {
public:
    explicit CoreRpcClient(DesktopCoreTransportBinding& binding);
    ~CoreRpcClient() override;
    CoreRpcClient(const CoreRpcClient&) = delete;
    CoreRpcClient& operator=(const CoreRpcClient&) = delete;

    // Sends one call and completes with its "result" (possibly null).
    // Large arguments are encoded on a worker; requests still leave in the order of the calls.
    QCoro::Task<Json> invoke(Json arguments, CoreMethod method, std::optional<runtime::Millis> timeout = std::nullopt);
    QCoro::Task<void> close();

    [[nodiscard]] std::size_t pendingCount() const { return m_pending.size(); }
    // Frames at or above this size are parsed off the UI thread.
    static constexpr qsizetype kWorkerParseBytes = kPrepareFrameLimit;

private:
    struct Pending {
        Completer<Json> completer;
        CoreMethod method;
        // Set once the request is on the wire: from then on its deadline runs.
        bool waiting = false;
        runtime::Millis start{0};
        runtime::Millis timeout{0};
        runtime::Millis cap{0};
    };
    // The calls awaiting an answer, in id order. Ids only grow and answers mostly come in
    // order, so a vector whose front moves on serves them without a node per call.
    class PendingCalls {
    public:
        // id is greater than every id added before.
        void add(std::uint64_t id, Pending p)
        {
            m_slots.push_back(Slot{id, std::move(p)});
            ++m_live;
        }
        [[nodiscard]] Pending* find(std::uint64_t id)
        {
            Slot* s = slotOf(id);
            return s ? &*s->call : nullptr;
        }
        std::optional<Pending> take(std::uint64_t id)
        {
            Slot* s = slotOf(id);
            if (!s)
                return std::nullopt;
            std::optional<Pending> out = std::move(s->call);
            s->call.reset();
            --m_live;
            trim();
            return out;
        }
        void erase(std::uint64_t id) { (void)take(id); }
        // Takes out every call that want() picks, in id order.
        template<typename Want>
        std::vector<Pending> takeIf(Want want)
        {
            std::vector<Pending> out;
            for (std::size_t i = m_head; i < m_slots.size(); ++i) {
                auto& call = m_slots[i].call;
                if (call && want(*call)) {
                    out.push_back(std::move(*call));
                    call.reset();
                    --m_live;
                }
            }
            trim();
            return out;
        }
        [[nodiscard]] std::size_t size() const { return m_live; }

    private:
        struct Slot {
            std::uint64_t id;
            std::optional<Pending> call;
        };
        Slot* slotOf(std::uint64_t id)
        {
            auto it = std::lower_bound(m_slots.begin() + std::ptrdiff_t(m_head), m_slots.end(), id,
                [](const Slot& s, std::uint64_t v) { return s.id < v; });
            return it != m_slots.end() && it->id == id && it->call ? &*it : nullptr;
        }
        void trim()
        {
            while (m_head < m_slots.size() && !m_slots[m_head].call)
                ++m_head;
            while (m_slots.size() > m_head && !m_slots.back().call)
                m_slots.pop_back();
            if (m_head == m_slots.size()) {
                m_slots.clear(); // keeps its capacity
                m_head = 0;
            } else if (m_head >= 64 && m_head * 2 >= m_slots.size()) {
                m_slots.erase(m_slots.begin(), m_slots.begin() + std::ptrdiff_t(m_head));
                m_head = 0;
            }
        }
        std::vector<Slot> m_slots;
        std::size_t m_head = 0;
        std::size_t m_live = 0;
    };
    struct QueuedFrame {
        QByteArray bytes;
        std::shared_ptr<PreparedFrame> prepared;
    };
    // A request waiting for the ones before it to be encoded.
    struct Outgoing {
        std::optional<QByteArray> frame;
        bool dropped = false;
        Signal sent;
    };

    QCoro::Task<void> sendInOrder(std::string id, CoreMethod method, Json arguments);
    void flushOutgoing();
    void handleFrame(const TransportFrame& frame);
    void pumpFrames();
    void handlePrepared(PreparedFrame& frame);
    void handleParsed(ParsedFrame&& frame);
    void handleResponse(CoreMethodResponse&& response);
    void handleCallback(CoreMethodCall& call);
    void handleTransportEvent(const DesktopTransportEvent& e);
    void failAll(const CoreMethodException& e);
    void removeEntry(std::uint64_t id);
    void startWaiting(std::uint64_t id, runtime::Millis timeout, runtime::Millis start);
    [[nodiscard]] runtime::Millis dueOf(const Pending& p) const;
    void armDeadlineTimer(runtime::Millis deadline);
    void expireDeadlines();

    DesktopCoreTransportBinding& m_binding;
    std::uint64_t m_counter = 0;
    PendingCalls m_pending;
    runtime::Millis m_lastActivity;
    std::optional<Completer<Unit>> m_closeFuture;
    std::deque<QueuedFrame> m_frames;
    std::deque<std::shared_ptr<Outgoing>> m_outgoing;
    bool m_parsing = false;
    // The deadlines of the waiting calls are served by one timer armed for the earliest. A call
    // that is answered leaves the timer as it is, so a stream of quick calls makes no timer per call.
    runtime::TimerId m_deadlineTimer = 0;
    runtime::Millis m_deadlineTimerAt{0};
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::core
