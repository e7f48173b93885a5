#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

namespace kolven::velkar {

// Frames on the core socket: a 4-byte big-endian payload length, then the payload.
inline constexpr std::uint32_t kMaxFrameBytes = 64u * 1024u * 1024u;

// Writes the 4-byte header for a payload of length n into out.
void writeFrameHeader(std::uint32_t n, char out[4]);

// Splits a byte stream into frames. Not thread-safe; one per connection.
class FrameDecoder final {
public:
    // Room for up to size received bytes at the end of the buffer, read straight into it;
    // commit() then keeps the bytes that arrived. After a protocol error the decoder stays failed
    // and drops what it is given.
    [[nodiscard]] char* reserveTail(std::size_t size);
    void commit(std::size_t size);
    // The next whole payload, if one is complete.
    [[nodiscard]] std::optional<QByteArray> next();
    [[nodiscard]] bool failed() const { return !m_error.empty(); }
    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] std::size_t buffered() const { return static_cast<std::size_t>(m_buffer.size()) - m_offset; }

private:
    [[nodiscard]] std::uint32_t headLength() const;

    QByteArray m_buffer;
    qsizetype m_offset = 0;
    qsizetype m_committed = 0;
    // A large frame is read into a buffer of its own and handed out as it is: copying tens of
    // megabytes out of the shared buffer (and faulting in fresh pages for it) held the reader.
    QByteArray m_frame;
    qsizetype m_frameSize = 0; // the large frame's payload length; 0 when none is being read
    bool m_intoFrame = false;  // the last reserve was room in m_frame
    bool m_frameReady = false;
    std::string m_error;
};

} // namespace kolven::velkar
