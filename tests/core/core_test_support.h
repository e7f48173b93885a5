#pragma once

#include "core/core_event_manager.h"
#include "core/core_ipc_server.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kolven::core::testing {

// The outcome of a task started and left to run on its own.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
std::shared_ptr<Outcome<T>> spawn(QCoro::Task<T> task)
{
    auto o = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        try {
            out->value = co_await std::move(t);
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), o);
    return o;
}


// A server the test drives by hand: it records what is sent and pushes the events it is told to.
class HandServer final : public CoreIpcServer {
public:
    std::vector<QByteArray> sent;
    int closes = 0;
    bool failClose = false;

    void send(const QByteArray& bytes) override { sent.push_back(bytes); }
    QCoro::Task<void> close() override
    {
        ++closes;
        if (failClose)
            throw std::runtime_error("native close failed");
        co_return;
    }
    void allowPeerPid(std::int64_t) override { }

    void push(velkar::IpcEventKind kind, std::optional<QString> error = std::nullopt, QByteArray data = {})
    {
        emit received(velkar::IpcEvent{kind, std::nullopt, std::move(data), std::move(error), nullptr});
    }
};

// The simulating core built beside the test executables.
inline QString simCorePath()
{
    return QCoreApplication::applicationDirPath() + QString::fromUtf8("/../bin/KOLVENCore");
}

// Seals bytes in the KOLVEN-CONFIG format with a 32-byte key.
QByteArray sealConfig(const QByteArray& plain, const QByteArray& key);

// Records every event the manager delivers.
class RecordingListener final : public CoreEventListener {
public:
    RecordingListener() { CoreEventManager::instance().listen(this); }

    std::vector<QString> crashes;
    std::vector<models::Delay> delays;
    std::vector<models::Log> logs;
    std::vector<QString> loaded;
    int routeChanges = 0;
    std::vector<models::TrackerInfo> requests;
    std::vector<models::DnsQuery> dnsQueries;
    std::vector<models::RequestTraffic> traffic;
    std::vector<models::GeoUpdate> geoUpdates;
    std::vector<QString> dialerLoops;

    void onCrash(const QString& m) override { crashes.push_back(m); }
    void onDelay(const models::Delay& d) override { delays.push_back(d); }
    void onLog(const models::Log& l) override { logs.push_back(l); }
    void onLoaded(const QString& n) override { loaded.push_back(n); }
    void onRouteChanged(const models::RouteSnapshot&) override { ++routeChanges; }
    void onRequest(const models::TrackerInfo& t) override { requests.push_back(t); }
    void onDns(const models::DnsQuery& q) override { dnsQueries.push_back(q); }
    void onGeoUpdate(const models::GeoUpdate& g) override { geoUpdates.push_back(g); }
    void onDialerLoop(const QString& m) override { dialerLoops.push_back(m); }
    void onRequestTraffic(const std::vector<models::RequestTraffic>& t) override { traffic.insert(traffic.end(), t.begin(), t.end()); }
};

// Runs the real event loop until pred holds or the time runs out.
template<typename P>
bool pumpUntil(P pred, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!pred() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

} // namespace kolven::core::testing
