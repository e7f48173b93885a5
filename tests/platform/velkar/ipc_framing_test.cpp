// The frame decoder over a byte stream cut at every kind of place, large frames (which it reads
// into a buffer of their own) among small ones.
#include "platform/velkar/ipc_framing.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kolven::velkar::FrameDecoder;
using kolven::velkar::writeFrameHeader;

namespace {

std::string framed(const std::string& payload)
{
    char head[4];
    writeFrameHeader(std::uint32_t(payload.size()), head);
    return std::string(head, 4) + payload;
}

std::string filled(std::size_t n, char seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char(seed + char(i % 251));
    return s;
}

// Feeds the stream in reads of at most `read` bytes, as the socket gives them.
std::vector<std::string> decode(const std::string& stream, std::size_t read)
{
    FrameDecoder decoder;
    std::vector<std::string> out;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(read, stream.size() - at);
        std::memcpy(decoder.reserveTail(read), stream.data() + at, n);
        decoder.commit(n);
        at += n;
        while (auto frame = decoder.next())
            out.emplace_back(frame->constData(), std::size_t(frame->size()));
        EXPECT_FALSE(decoder.failed()) << decoder.error();
    }
    return out;
}

} // namespace

namespace {

struct ReadSize {
    const char* name;
    std::size_t bytes;
    friend void PrintTo(const ReadSize& c, std::ostream* os) { *os << c.name; }
};

class FrameDecoderReads : public ::testing::TestWithParam<ReadSize> { };

} // namespace

TEST_P(FrameDecoderReads, LargeAndSmallFramesComeOutWholeAndInOrder)
{
    const std::vector<std::string> payloads{
        "{\"a\":1}", filled(3 * 1024 * 1024 + 17, 'a'), "x", filled(1024 * 1024 + 1, 'k'), filled(1024 * 1024, 'q'), "{}",
    };
    std::string stream;
    for (const auto& p : payloads)
        stream += framed(p);
    const auto got = decode(stream, GetParam().bytes);
    ASSERT_EQ(got.size(), payloads.size());
    for (std::size_t i = 0; i < payloads.size(); ++i)
        EXPECT_TRUE(got[i] == payloads[i]) << "frame " << i;
}

// Reads that cut inside a header, inside a frame, and hold several frames at once.
INSTANTIATE_TEST_SUITE_P(FrameDecoderTest, FrameDecoderReads,
                         ::testing::Values(ReadSize{"3 bytes", 3}, ReadSize{"4093 bytes", 4093},
                                           ReadSize{"256 KiB", 256 * 1024}, ReadSize{"5 MiB", 5 * 1024 * 1024}),
                         kolven::case_tables::CaseName());

TEST(FrameDecoderTest, ALengthPastTheLimitFailsBeforeAnyOfItIsHeld)
{
    FrameDecoder decoder;
    char head[4];
    writeFrameHeader(kolven::velkar::kMaxFrameBytes + 1, head);
    std::memcpy(decoder.reserveTail(8), head, 4);
    decoder.commit(4);
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.failed());
    (void)decoder.reserveTail(1024);
    decoder.commit(1024);
    EXPECT_FALSE(decoder.next()) << "a failed decoder drops what it is given";
}
