/*
 * Turns the running byte counters of successive polls into speeds and an order that stays steady.
 * Each rank() call works out one sample per connection from the sample the previous call stored,
 * sorts by speed band, writes the new places into the samples and then replaces the stored set.
 */
#include "views/records/tracker_speed_ranker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kolven::views::records {

namespace {
constexpr qint64 kMinSampleMicros = 500'000;
}

// Band 0 is everything below 1 B/s, which also keeps zero out of the logarithm. Above that each
// doubling is one band: 1 gives 1, 1000 gives 10, 3000 gives 12.
int TrackerSpeedRanker::bucketOf(double smoothedSpeed)
{
    if (smoothedSpeed < 1.0)
        return 0;
    return int(std::floor(std::log(smoothedSpeed) / std::numbers::ln2)) + 1;
}

TrackerSpeedRanker::Sample TrackerSpeedRanker::sampleOf(const models::TrackerInfo& info, qint64 nowMicros) const
{
    const auto stored = m_samples.constFind(info.id);
    // A first sighting only sets the baseline, as its totals cover an unknown time; speeds start
    // at 0.
    if (stored == m_samples.cend())
        return Sample{info.upload, info.download, nowMicros, 0, 0, 0.0, info.start.toMSecsSinceEpoch(), -1};
    const qint64 elapsed = nowMicros - stored->timeMicros;
    // A read too soon after the last sample measures over the whole interval next time.
    if (elapsed < kMinSampleMicros)
        return *stored;
    const double seconds = double(elapsed) / 1'000'000.0;
    // A counter that went down counts as no traffic, not as a negative speed.
    const double up = double(std::max<qint64>(0, info.upload - stored->upload)) / seconds;
    const double down = double(std::max<qint64>(0, info.download - stored->download)) / seconds;
    // Moves halfway to the new reading: a steady 1000 B/s from rest gives 500, then 750.
    double smoothed = stored->smoothedSpeed + (up + down - stored->smoothedSpeed) * 0.5;
    if (smoothed < 1.0)
        smoothed = 0.0;
    return Sample{info.upload,  info.download,    nowMicros,      qint64(std::llround(up)), qint64(std::llround(down)),
                  smoothed,     stored->startMs, stored->rank};
}

models::TrackerInfoList TrackerSpeedRanker::rank(std::vector<models::TrackerInfo> connections, const QDateTime& readAt)
{
    const qint64 now = readAt.toMSecsSinceEpoch() * 1000;
    const int unranked = int(connections.size());
    QHash<QString, Sample> samples;
    samples.reserve(qsizetype(connections.size()));
    struct Entry {
        std::size_t index = 0;
        int band = 0;
        int rank = 0;
        qint64 total = 0;
        qint64 start = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(connections.size());
    QHash<QString, std::size_t> entryOf;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        models::TrackerInfo& c = connections[i];
        const Sample s = sampleOf(c, now);
        c.uploadSpeed = s.uploadSpeed;
        c.downloadSpeed = s.downloadSpeed;
        const Entry e{i, bucketOf(s.smoothedSpeed), s.rank < 0 ? unranked : s.rank, c.upload + c.download, s.startMs};
        samples.insert(c.id, s);
        // A repeated id counts once: its last record wins (the order below is total, so the
        // entry's place does not matter).
        if (const auto it = entryOf.constFind(c.id); it != entryOf.cend()) {
            entries[*it] = e;
        } else {
            entryOf.insert(c.id, entries.size());
            entries.push_back(e);
        }
    }
    // Bands come first. Within a moving band the previous place decides, so small speed changes
    // swap nobody; band 0 goes by total bytes, then the newer start, then id.
    std::sort(entries.begin(), entries.end(), [&connections](const Entry& a, const Entry& b) {
        if (a.band != b.band)
            return a.band > b.band;
        if (a.band > 0 && a.rank != b.rank)
            return a.rank < b.rank;
        if (a.total != b.total)
            return a.total > b.total;
        if (a.start != b.start)
            return a.start > b.start;
        return connections[a.index].id < connections[b.index].id;
    });
    auto out = std::make_shared<std::vector<models::TrackerInfo>>();
    out->reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        models::TrackerInfo& c = connections[entries[i].index];
        // The id is read here before the record is moved out below.
        samples[c.id].rank = int(i);
        out->push_back(std::move(c));
    }
    // Replacing the whole set forgets connections absent from this poll.
    m_samples = std::move(samples);
    return out;
}

} // namespace kolven::views::records
