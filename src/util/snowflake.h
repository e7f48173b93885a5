#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace kolven::util {

// Time-ordered 64-bit identifiers for new rows: milliseconds since 2024-01-01 UTC in bits 22 and
// up, the node number (1) in bits 12-21, a per-millisecond sequence in bits 0-11.
// Thread-safe: workers (migration, import) may make identifiers too.
class Snowflake final {
public:
    using Clock = std::function<std::int64_t()>; // Unix milliseconds

    static constexpr std::int64_t kEpochMs = 1704067200000;
    static constexpr std::int64_t kNode = 1;

    // The clock defaults to the system wall clock.
    explicit Snowflake(Clock clock = {});

    // The next identifier. A clock that was set back does not fail: identifiers continue from the
    // last millisecond handed out, so they stay unique and increasing until the clock catches up.
    [[nodiscard]] std::int64_t id();
    // The given identifier, or a new one when absent.
    [[nodiscard]] std::int64_t buildId(std::optional<std::int64_t> given);

    [[nodiscard]] static std::int64_t timestampOf(std::int64_t id) { return (id >> 22) + kEpochMs; }
    [[nodiscard]] static int sequenceOf(std::int64_t id) { return int(id & 0xfff); }

private:
    Clock m_clock;
    std::mutex m_mutex;
    std::int64_t m_lastTimestamp = -1;
    int m_sequence = 0;
};

// The process-wide generator.
[[nodiscard]] Snowflake& snowflake();

// Current time in microseconds since the Unix epoch followed by 8 random lowercase letters;
// for temporary file names and editor sessions, not for secrets.
[[nodiscard]] QString uniqueId();

} // namespace kolven::util
