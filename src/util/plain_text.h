#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kolven::util {

// The text of a plain value, held as UTF-8: documents come from YAML and JSON as UTF-8 and go out
// as UTF-8, so most texts are never turned into UTF-16. Short texts (names, types, addresses,
// identifiers) sit inline; a longer one sits in one shared, immutable block, so copies are cheap.
// A lone surrogate of a UTF-16 text is kept in its three-byte form (ED A0..BF xx), which no valid
// UTF-8 holds, so the text converts back to the same UTF-16; hasLoneSurrogates() marks such a text.
// Immutable: const use is safe from any thread.
class PlainText final {
public:
    PlainText() noexcept { m_bytes[kMeta] = 0; }
    explicit PlainText(QStringView text);
    // Bytes known to be valid UTF-8, taken as they are (a YAML parser's scalars).
    [[nodiscard]] static PlainText fromValidUtf8(std::string_view utf8);
    // Takes over a buffer from malloc that holds size bytes of valid UTF-8, and frees it when done.
    // A parser's scalars come in such buffers; taking one spares a copy and a free.
    [[nodiscard]] static PlainText adoptValidUtf8(char* data, std::size_t size) noexcept;
    // Any bytes, read as QString::fromUtf8 reads them: invalid sequences become U+FFFD and a
    // leading byte-order mark is dropped.
    [[nodiscard]] static PlainText fromUtf8(std::string_view bytes);
    // Well-formed UTF-8: no overlong form, surrogate or code point beyond U+10FFFF.
    [[nodiscard]] static bool isValidUtf8(std::string_view bytes);

    PlainText(const PlainText& other);
    PlainText(PlainText&& other) noexcept
    {
        std::memcpy(m_bytes, other.m_bytes, kSize);
        other.m_bytes[kMeta] = 0;
    }
    PlainText& operator=(const PlainText& other);
    PlainText& operator=(PlainText&& other) noexcept;
    ~PlainText()
    {
        if (isHeap())
            release();
    }

    // The UTF-8 bytes; with lone surrogates, their three-byte forms.
    [[nodiscard]] std::string_view utf8() const noexcept
    {
        const char meta = m_bytes[kMeta];
        if (!(meta & kHeap))
            return {m_bytes, std::size_t(meta & kSizeMask)};
        if (meta & kOwned) {
            const char* data;
            std::size_t size;
            std::memcpy(&data, m_bytes, sizeof data);
            std::memcpy(&size, m_bytes + sizeof data, sizeof size);
            return {data, size};
        }
        const Block* b = block();
        return {b->data(), b->size};
    }
    [[nodiscard]] bool hasLoneSurrogates() const noexcept { return m_bytes[kMeta] & kSurrogates; }
    [[nodiscard]] bool isEmpty() const noexcept { return utf8().empty(); }
    [[nodiscard]] QString toString() const;

    bool operator==(const PlainText& other) const noexcept { return utf8() == other.utf8(); }

private:
    struct Block {
        std::atomic<int> refs;
        std::size_t size;
        [[nodiscard]] char* data() { return reinterpret_cast<char*>(this + 1); }
        [[nodiscard]] const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    };

    static constexpr std::size_t kSize = 40;
    static constexpr std::size_t kMeta = kSize - 1;
    static constexpr std::size_t kInline = kSize - 1;
    // The last byte: the inline size, or kHeap with kOwned for an adopted buffer (pointer, size)
    // or without for a shared block (pointer); kSurrogates in any case.
    static constexpr char kHeap = char(0x80);
    static constexpr char kSurrogates = 0x40;
    static constexpr char kOwned = 0x20;
    static constexpr char kSizeMask = 0x3F;

    [[nodiscard]] bool isHeap() const noexcept { return m_bytes[kMeta] & kHeap; }
    [[nodiscard]] bool isShared() const noexcept { return (m_bytes[kMeta] & (kHeap | kOwned)) == kHeap; }
    [[nodiscard]] Block* block() const noexcept
    {
        Block* b;
        std::memcpy(&b, m_bytes, sizeof b);
        return b;
    }
    // Room for size bytes, inline or in a new block; the caller fills it.
    char* allocate(std::size_t size);
    // Makes this a copy of other, which this does not hold.
    void copyFrom(const PlainText& other);
    void release() noexcept;

    alignas(8) char m_bytes[kSize];
};

} // namespace kolven::util
