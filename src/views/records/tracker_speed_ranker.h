#pragma once

#include "models/tracker_info.h"

#include <QDateTime>
#include <QHash>

#include <vector>

namespace kolven::views::records {

// Speeds of the live connections from two successive polls, ranked in power-of-two bands of
// smoothed throughput so that a connection keeps its place within its band from poll to poll.
// Not tied to any screen; one per live feed. Used by one thread at a time (the live feed ranks on
// its worker, one poll after the other).
class TrackerSpeedRanker final {
public:
    struct Sample {
        qint64 upload = 0;
        qint64 download = 0;
        qint64 timeMicros = 0;
        qint64 uploadSpeed = 0;
        qint64 downloadSpeed = 0;
        double smoothedSpeed = 0.0;
        // The connection's start in milliseconds, worked out once: converting a local time
        // costs a time-zone lookup, and a poll would pay it for every connection.
        qint64 startMs = 0;
        int rank = -1; // place in the last ranking
    };

    // The connections with their speeds, fastest band first. A repeated id counts once: its
    // last record wins.
    [[nodiscard]] models::TrackerInfoList rank(std::vector<models::TrackerInfo> connections, const QDateTime& readAt);

    [[nodiscard]] static int bucketOf(double smoothedSpeed);
    [[nodiscard]] const QHash<QString, Sample>& samples() const { return m_samples; }

private:
    [[nodiscard]] Sample sampleOf(const models::TrackerInfo& info, qint64 nowMicros) const;

    QHash<QString, Sample> m_samples;
};

} // namespace kolven::views::records
