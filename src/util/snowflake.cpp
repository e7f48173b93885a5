/*
 * Issues increasing identifiers by pairing a millisecond with a sequence number, both kept under
 * one mutex. The last millisecond used never moves back, whatever the clock says. uniqueId() is
 * independent of that state and joins the current time with random letters.
 */
#include "util/snowflake.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <chrono>

namespace kolven::util {

Snowflake::Snowflake(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

std::int64_t Snowflake::id()
{
    std::lock_guard lock(m_mutex);
    const std::int64_t now = m_clock();
    std::int64_t ms = now;
    if (now > m_lastTimestamp) {
        m_sequence = 0;
    } else {
        // Same millisecond, or the clock moved back: stay on the last millisecond.
        ms = m_lastTimestamp;
        // Twelve bits allow 4096 identifiers per millisecond; after 4095 the sequence wraps to 0,
        // which signals that a new millisecond is needed.
        m_sequence = (m_sequence + 1) & 0xfff;
        if (m_sequence == 0) {
            if (now < m_lastTimestamp) {
                // Waiting for a clock that was set back could take hours; carry into the next
                // millisecond instead.
                ms = m_lastTimestamp + 1;
            } else {
                // Spins, with the mutex held, until the clock passes the last millisecond.
                std::int64_t t = m_clock();
                while (t <= m_lastTimestamp)
                    t = m_clock();
                ms = t;
            }
        }
    }
    m_lastTimestamp = ms;
    // One millisecond after the epoch with sequence 0 gives 4194304 + 4096 = 4198400.
    return ((ms - kEpochMs) << 22) | (kNode << 12) | m_sequence;
}

std::int64_t Snowflake::buildId(std::optional<std::int64_t> given)
{
    return given ? *given : id();
}

Snowflake& snowflake()
{
    static Snowflake instance;
    return instance;
}

QString uniqueId()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    QString out = QString::number(qint64(micros));
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < 8; ++i)
        out += QChar(char16_t(u'a' + rng->bounded(26)));
    return out;
}

} // namespace kolven::util
