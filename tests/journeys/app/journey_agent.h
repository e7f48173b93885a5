#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace kolven::journeys {

// The journey test's eyes and hands inside the application process. It connects to the
// driver's socket and answers one request at a time: it finds what the window shows by its
// visible text or accessible name, clicks it and types into the focused field the way the
// window system delivers a user's input, and reports shown texts, pictures and the window's
// place. It never reaches behind the widgets. UI thread only.
class JourneyAgent final : public QObject {
    Q_OBJECT
public:
    // Connects to the socket named by KOLVEN_JOURNEY_AGENT, when set.
    static void installFromEnvironment();

private:
    explicit JourneyAgent(const QString& socketName);
    void readRequests();
    void begin(const QJsonObject& request);
    void poll();
    void reply(QJsonObject answer);

    // One try of the request in progress: an answer ends it, none tries again shortly.
    using Attempt = std::function<std::optional<QJsonObject>()>;

    QLocalSocket m_socket;
    QByteArray m_pending;
    QTimer m_poll;
    Attempt m_attempt;
    qint64 m_deadline = 0;
    QString m_waitingFor;
    bool m_busy = false;
};

} // namespace kolven::journeys
