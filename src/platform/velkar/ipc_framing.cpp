#include "platform/velkar/ipc_framing.h"

#include <utility>

namespace kolven::velkar {

void writeFrameHeader(std::uint32_t n, char out[4])
{
    out[0] = static_cast<char>((n >> 24) & 0xff);
    out[1] = static_cast<char>((n >> 16) & 0xff);
    out[2] = static_cast<char>((n >> 8) & 0xff);
    out[3] = static_cast<char>(n & 0xff);
}

namespace {
// A buffer up to this size is kept between reads; a larger one (a large frame's) is given back.
constexpr qsizetype kKeptBufferBytes = 512 * 1024;
// Frames past this size get a buffer of their own.
constexpr std::uint32_t kOwnBufferBytes = 1024 * 1024;
} // namespace

std::uint32_t FrameDecoder::headLength() const
{
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.constData() + m_offset);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

char* FrameDecoder::reserveTail(std::size_t size)
{
    // A large frame at the head moves to its own buffer once its length is known; the few bytes
    // of it already read are the only ones copied.
    if (m_frameSize == 0 && !failed() && buffered() >= 4) {
        const std::uint32_t n = headLength();
        if (n > kOwnBufferBytes && n <= kMaxFrameBytes && buffered() < 4 + static_cast<std::size_t>(n)) {
            const qsizetype have = static_cast<qsizetype>(buffered()) - 4;
            m_frame = QByteArray();
            m_frame.reserve(static_cast<qsizetype>(n) + static_cast<qsizetype>(size));
            m_frame.append(m_buffer.constData() + m_offset + 4, have);
            m_frameSize = static_cast<qsizetype>(n);
            if (m_buffer.capacity() <= kKeptBufferBytes)
                m_buffer.resize(0);
            else
                m_buffer.clear();
            m_offset = 0;
        }
    }
    m_intoFrame = m_frameSize > 0 && !m_frameReady; // a finished frame waits for next(); later bytes are the next frames'
    if (m_intoFrame) {
        m_committed = m_frame.size();
        m_frame.resize(m_committed + static_cast<qsizetype>(size));
        return m_frame.data() + m_committed;
    }
    // Compact once the consumed prefix dominates, so long sessions do not grow the buffer.
    if (m_offset > 0 && m_offset * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_committed = m_buffer.size();
    m_buffer.resize(m_committed + static_cast<qsizetype>(size));
    return m_buffer.data() + m_committed;
}

void FrameDecoder::commit(std::size_t size)
{
    if (m_intoFrame) {
        m_intoFrame = false;
        const qsizetype filled = m_committed + (failed() ? 0 : static_cast<qsizetype>(size));
        if (filled >= m_frameSize) {
            // What came past the frame starts the next ones.
            m_buffer.append(m_frame.constData() + m_frameSize, filled - m_frameSize);
            m_frame.resize(m_frameSize);
            m_frameReady = true;
        } else {
            m_frame.resize(filled);
        }
        return;
    }
    m_buffer.resize(m_committed + (failed() ? 0 : static_cast<qsizetype>(size)));
}

std::optional<QByteArray> FrameDecoder::next()
{
    if (m_frameReady) {
        m_frameReady = false;
        m_frameSize = 0;
        return std::exchange(m_frame, QByteArray());
    }
    if (failed() || m_frameSize > 0 || buffered() < 4)
        return std::nullopt;
    const std::uint32_t n = headLength();
    if (n == 0) {
        m_error = "Empty frame";
        return std::nullopt;
    }
    if (n > kMaxFrameBytes) {
        m_error = "Frame of " + std::to_string(n) + " bytes exceeds the limit of " + std::to_string(kMaxFrameBytes);
        return std::nullopt;
    }
    if (buffered() < 4 + static_cast<std::size_t>(n))
        return std::nullopt;
    QByteArray payload(m_buffer.constData() + m_offset + 4, static_cast<qsizetype>(n));
    m_offset += 4 + static_cast<qsizetype>(n);
    if (m_offset == m_buffer.size()) {
        // A small block is kept for the next read; a large frame's is given back.
        if (m_buffer.capacity() <= kKeptBufferBytes)
            m_buffer.resize(0);
        else
            m_buffer.clear();
        m_offset = 0;
    }
    return payload;
}

} // namespace kolven::velkar
