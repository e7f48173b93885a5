#include "views/records/tracker_speed_ranker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kolven::views {

namespace {
constexpr qint64 kMinSampleMicros = 500'000;
}

int TrackerSpeedRanker::bucketOf(double smoothedSpeed)
{
    if (smoothedSpeed < 1.0)
        return 0;
    return int(std::floor(std::log(smoothedSpeed) / std::numbers::ln2)) + 1;
}

TrackerSpeedRanker::Sample TrackerSpeedRanker::sampleOf(const models::TrackerInfo& info, qint64 nowMicros) const
{
    const auto stored = m_samples.constFind(info.id);
    if (stored == m_samples.cend())
        return Sample{info.upload, info.download, nowMicros, 0, 0, 0.0};
    const qint64 elapsed = nowMicros - stored->timeMicros;
    // A read too soon after the last sample measures over the whole interval next time.
    if (elapsed < kMinSampleMicros)
        return *stored;
    const double seconds = double(elapsed) / 1'000'000.0;
    const double up = double(std::max<qint64>(0, info.upload - stored->upload)) / seconds;
    const double down = double(std::max<qint64>(0, info.download - stored->download)) / seconds;
    double smoothed = stored->smoothedSpeed + (up + down - stored->smoothedSpeed) * 0.5;
    if (smoothed < 1.0)
        smoothed = 0.0;
    return Sample{info.upload, info.download, nowMicros, qint64(std::llround(up)), qint64(std::llround(down)), smoothed};
}

models::TrackerInfoList TrackerSpeedRanker::rank(const std::vector<models::TrackerInfo>& connections,
                                                 const QDateTime& readAt)
{
    const qint64 now = readAt.toMSecsSinceEpoch() * 1000;
    // The last record of a repeated id stands for it, at that record's place.
    QHash<QString, std::size_t> lastOf;
    lastOf.reserve(qsizetype(connections.size()));
    for (std::size_t i = 0; i < connections.size(); ++i)
        lastOf.insert(connections[i].id, i);

    QHash<QString, Sample> samples;
    samples.reserve(lastOf.size());
    struct Entry {
        models::TrackerInfo info;
        int band = 0;
        int rank = 0;
        qint64 total = 0;
        qint64 start = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(lastOf.size()));
    const int unranked = int(connections.size());
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const models::TrackerInfo& c = connections[i];
        if (lastOf.value(c.id) != i)
            continue;
        const Sample s = sampleOf(c, now);
        samples.insert(c.id, s);
        models::TrackerInfo next = c;
        next.uploadSpeed = s.uploadSpeed;
        next.downloadSpeed = s.downloadSpeed;
        const int band = bucketOf(s.smoothedSpeed);
        entries.push_back({std::move(next), band, m_ranks.value(c.id, unranked), c.upload + c.download,
                           c.start.toMSecsSinceEpoch()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.band != b.band)
            return a.band > b.band;
        if (a.band > 0 && a.rank != b.rank)
            return a.rank < b.rank;
        if (a.total != b.total)
            return a.total > b.total;
        if (a.start != b.start)
            return a.start > b.start;
        return a.info.id < b.info.id;
    });
    auto out = std::make_shared<std::vector<models::TrackerInfo>>();
    out->reserve(entries.size());
    m_ranks.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_ranks.insert(entries[i].info.id, int(i));
        out->push_back(std::move(entries[i].info));
    }
    m_samples = std::move(samples);
    return out;
}

} // namespace kolven::views
